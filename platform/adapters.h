// The computer's network adapters that are up, have a link and have an IPv4 address, loopback
// left out, in a stable order (the system's interface order), one per interface with its
// first address, each with a description a user recognises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/translation.h"

// The kinds of link a description names after the interface, in parentheses.
inline constexpr char kWirelessLinkText[] = USER_TEXT("VQ7310", "Wireless network adapter");
inline constexpr char kBridgeLinkText[] = USER_TEXT("VQ7310", "Network bridge");
inline constexpr char kTunnelAdapterLinkText[] = USER_TEXT("VQ7310", "Virtual tunnel adapter");
inline constexpr char kEthernetLinkText[] = USER_TEXT("VQ7310", "Ethernet adapter");
inline constexpr char kVirtualEthernetLinkText[] = USER_TEXT("VQ7310", "Virtual Ethernet adapter");
inline constexpr char kPointToPointLinkText[] = USER_TEXT("VQ7310", "Point-to-point link");
inline constexpr char kIpTunnelLinkText[] = USER_TEXT("VQ7310", "IP tunnel");
inline constexpr char kOtherLinkText[] = USER_TEXT("VQ7310", "Network adapter");
inline constexpr const char* kLinkKindTexts[] = {
    kWirelessLinkText,        kBridgeLinkText,       kTunnelAdapterLinkText, kEthernetLinkText,
    kVirtualEthernetLinkText, kPointToPointLinkText, kIpTunnelLinkText,      kOtherLinkText};

struct AdapterInfo {
  char description[132];  // at most 131 characters: the interface name and its kind of link
  char address[16];       // the adapter's first IPv4 address, dotted
  char name[16];          // the interface's name: "eth0"
  char netmask[16];       // the netmask of that address, dotted
};

// 0 with the adapters filled in; -1 when the system could not be asked (adapters left empty).
[[nodiscard]] int EnumerateAdapters(std::vector<AdapterInfo>* adapters);

// The adapter a datagram or a connection to `destination` (IPv4, host byte order) goes out
// through: 0 with *index the first listed adapter whose network (its address and netmask) holds
// the destination, else the listed adapter whose address the system's routes would use to reach
// it (a UDP socket connected to it, nothing sent, its local address read). -1 when neither names
// a listed adapter (*index untouched).
[[nodiscard]] int AdapterForAddress(const std::vector<AdapterInfo>& adapters,
                                    std::uint32_t destination, std::size_t* index);

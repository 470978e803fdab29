// The computer's network adapters that are up, have a link and have an IPv4 address, loopback
// left out, in a stable order (the system's interface order), one per interface with its
// first address, each with a description a user recognises.
#pragma once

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
};

// 0 with the adapters filled in; -1 when the system could not be asked (adapters left empty).
[[nodiscard]] int EnumerateAdapters(std::vector<AdapterInfo>* adapters);

// The emulated devices' side of VoIP discovery: each device has a UDP socket on port 4444
// joined to 224.0.1.149 on its own address, hears every query once, and answers to the address
// and port that the query names, from its own address.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/emulator/emulator.h"

namespace vq7310emu {

inline constexpr std::uint16_t kDiscoveryPort = 4444;
inline constexpr const char* kDiscoveryGroup = "224.0.1.149";
inline constexpr std::size_t kAnswerLength = 24;
// The shortest datagram read as a query: its answer address ends at byte 16.
inline constexpr std::size_t kShortestQuery = 16;

// Bound to UDP 4444 and joined to the group on `address`; -1 when that fails.
[[nodiscard]] int OpenDeviceDiscoverySocket(in_addr address);
// Joins or leaves the group on `address` (a device that moves); 0 or -1.
[[nodiscard]] int SetMembership(int fd, in_addr address, bool join);

// Where the answer to this query goes: the address and port inside the query (never the
// datagram's source); nullopt for a datagram too short to name them.
[[nodiscard]] std::optional<sockaddr_in> AnswerDestination(const std::uint8_t* query,
                                                           std::size_t length);

// The 24-byte answer of a device at `address`: its address at byte 12, its MAC at 16, with
// the Internet checksum at 4 as the queries carry one; answerOverride replaces it whole.
[[nodiscard]] std::vector<std::uint8_t> DiscoveryAnswer(const DeviceScenario& scenario,
                                                        in_addr address);

// Sends a datagram whose source address is `source`, whichever the route would pick.
void SendFrom(int fd, in_addr source, const std::vector<std::uint8_t>& bytes, sockaddr_in to);

}  // namespace vq7310emu

// The VoIP discovery protocol: a 16-byte query to 224.0.1.149 port 4444 that names the
// computer's address and port 5200, and the devices' answers, collected over a listening
// window with a re-query every 6 seconds.
#pragma once

#include <cstdint>

#include "discovery/device_record.h"
#include "platform/socket.h"
#include "platform/window_ops.h"

inline constexpr char kDiscoveryGroupAddress[] = "224.0.1.149";
inline constexpr std::uint16_t kDiscoveryQueryPort = 4444;
inline constexpr std::uint16_t kDiscoveryLocalPort = 5200;
inline constexpr int kDiscoveryBufferSize = 540;
inline constexpr int kMinReplyLength = 24;
inline constexpr std::int64_t kSearchWindowSeconds = 10;
inline constexpr std::int64_t kTargetWindowSeconds = 30;
inline constexpr std::int64_t kRequerySeconds = 6;
inline constexpr int kQueryLength = 16;

extern SocketHandle g_discoverySocket;
extern std::int64_t g_searchStart;
extern std::int32_t g_searchAttempt;
extern std::int32_t g_searchAttempts;

[[nodiscard]] int OpenDiscoverySocket();
int CloseDiscoverySocket();
void SendDiscoveryQuery();
// The checksum in network byte order, ready to be stored into the query as it is.
[[nodiscard]] std::uint16_t InternetChecksum(const void* bytes, std::uint16_t length);

// Search mode (target null): the number of devices that passed the probe, in rows 0 .. n-1.
// Targeted mode (target: 6 MAC bytes, capacity 1): 1 when that device answered, else 0.
// -1 when the discovery socket is closed.
[[nodiscard]] int DiscoverDevices(WindowOps& window, DeviceRecord* table,
                                  const unsigned char* target, std::int32_t capacity);
[[nodiscard]] int CollectDiscoveryReplies(WindowOps& window, DeviceRecord* table,
                                          const unsigned char* target, std::int32_t capacity);

// The checks that turn a discovery answer into a listed device: the device's own status page
// must name the model, show the same MAC address, and carry a firmware banner.
#pragma once

#include <cstdint>

#include "discovery/device_record.h"

inline constexpr int kMacPrefixLength = 3;
inline constexpr int kMacPrefixCount = 4;
inline constexpr unsigned char kMacPrefixes[kMacPrefixCount][kMacPrefixLength] = {
    {0x00, 0x16, 0xE3},
    {0x00, 0x11, 0xF5},
    {0x00, 0x90, 0x96},
    {0x00, 0x1B, 0x9E},
};

[[nodiscard]] int ProbeDevice(DeviceRecord* record);
// destination: a 16-byte text field.
[[nodiscard]] int ExtractBannerVersion(const char* banner, char* destination);
[[nodiscard]] int HasKnownMacPrefix(const unsigned char* mac);
[[nodiscard]] int IsSupportedDevice(const DeviceRecord* record);
[[nodiscard]] int IsNewDevice(const DeviceRecord* candidate, const DeviceRecord* table,
                              std::int32_t count);

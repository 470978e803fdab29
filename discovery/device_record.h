// One device as the wizard knows it, the table of the devices a search found, and the verdict
// on a device's firmware version against the carried image.
#pragma once

#include <cstdint>

#include "platform/window_ops.h"

enum VersionStatus : std::int32_t {
  VersionUnknown = 0,
  VersionSame = 1,
  VersionDeviceNewer = 2,
  VersionDeviceOlder = 3,
};

inline constexpr int kMacLength = 6;
inline constexpr int kRecordTextSize = 16;

// A plain value, copied whole and cleared by setting every byte to zero.
struct DeviceRecord {
  std::uint32_t address;  // IPv4, host byte order
  unsigned char mac[kMacLength];
  char versionText[kRecordTextSize];
  char secondaryText[kRecordTextSize];
  VersionStatus versionStatus;
  std::int32_t passwordRequired;
  std::int32_t addressIsDynamic;
  std::int32_t needsUpgradeMode;
};

inline constexpr std::int32_t kMaxDevices = 256;

// The devices of the last search; row i of the device list shows row i of the table.
extern DeviceRecord g_devices[kMaxDevices];
extern std::int32_t g_deviceCount;

// Classifies the record's version against the carried image's and, unless row is -1, writes
// the row's MAC, address and version cells and its status picture.
void ClassifyDevice(WindowOps& window, DeviceRecord* record, std::int32_t row);

#include "discovery/device_record.h"

DeviceRecord g_devices[kMaxDevices] = {};
std::int32_t g_deviceCount = 0;

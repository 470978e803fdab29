// The device list of the locate page: the table of the devices the last search found, row i of
// the list showing row i of the table, and how a record is drawn in its row.
#pragma once

#include <cstdint>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
#include "wizard/window_ops.h"

inline constexpr std::int32_t kMaxDevices = 256;

// The pictures of the device list's status images. They are not the status values: a newer
// device shows picture 3 and an older one picture 1.
inline constexpr int kPictureUnknown = 0;
inline constexpr int kPictureOlder = 1;
inline constexpr int kPictureSame = 2;
inline constexpr int kPictureNewer = 3;

// The device list's columns.
inline constexpr int kMacColumn = 0;
inline constexpr int kAddressColumn = 1;
inline constexpr int kVersionColumn = 2;
// Where the device was heard: each adapter's name and address, "eth0 (10.0.0.2)", joined
// with ", " when several heard it.
inline constexpr int kAdapterColumn = 3;
// While several devices are upgraded at once, each row's run: its step and progress, then how
// it ended.
inline constexpr int kStatusColumn = 4;

// The devices of the last search, the window's own; written on the window's thread or by the
// search worker while the page is held still.
extern DeviceRecord g_devices[kMaxDevices];
extern std::int32_t g_deviceCount;

// The adapters that heard the record, as the adapter column shows them; "" for none.
void FormatHeardOn(const DeviceRecord& record, char* text, int capacity);
// Writes the row's MAC, address, version and adapter cells and its status picture from the record
// as it is classified. The version cell of a record with a twinAddress names that address too.
void ShowDeviceRow(WindowOps& window, const DeviceRecord& record, std::int32_t row);
// Classifies the record (ClassifyVersion) and, unless row is -1, shows it in that row.
void ClassifyDevice(WindowOps& window, DeviceRecord* record, std::int32_t row);
// The rows whose device needs the upgrade: read, and older than the carried image (the rows
// with the "older" picture), in row order.
[[nodiscard]] std::vector<int> RowsNeedingUpgrade();
// The first `capacity` devices found into table rows 0 .. n-1 and list rows of the same index;
// n is returned. The rows behind them are left as they are.
std::int32_t ListFindings(WindowOps& window, const SearchFindings& findings, DeviceRecord* table,
                          std::int32_t capacity);

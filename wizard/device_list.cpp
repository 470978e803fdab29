#include "wizard/device_list.h"

#include <algorithm>
#include <cstdio>

#include "platform/translation.h"
#include "wizard/device_list_texts.h"
#include "wizard/wizard_pages.h"

DeviceRecord g_devices[kMaxDevices] = {};
std::int32_t g_deviceCount = 0;

namespace {

int PictureOf(VersionStatus status) {
  switch (status) {
    case VersionSame:
      return kPictureSame;
    case VersionDeviceNewer:
      return kPictureNewer;
    case VersionDeviceOlder:
      return kPictureOlder;
    case VersionUnknown:
      break;
  }
  return kPictureUnknown;
}

}  // namespace

void FormatHeardOn(const DeviceRecord& record, char* text, int capacity) {
  if (capacity <= 0) {
    return;
  }
  text[0] = '\0';
  std::size_t used = 0;
  for (int i = 0; i < kMaxHeardOn && record.heardOn[i] != 0; ++i) {
    char adapter[kAdapterTextCapacity] = {};
    FormatAdapter(record.heardOn[i], adapter, sizeof adapter);
    const int written = std::snprintf(text + used, static_cast<std::size_t>(capacity) - used,
                                      "%s%s", i == 0 ? "" : ", ", adapter);
    if (written < 0 ||
        used + static_cast<std::size_t>(written) >= static_cast<std::size_t>(capacity)) {
      return;
    }
    used += static_cast<std::size_t>(written);
  }
}

void ShowDeviceRow(WindowOps& window, const DeviceRecord& record, std::int32_t row) {
  char cell[80];
  FormatMac(record.mac, cell, sizeof cell);
  window.ListSetCellText(Control::DeviceList, row, kMacColumn, cell);
  FormatDottedAddress(record.address, cell, sizeof cell);
  window.ListSetCellText(Control::DeviceList, row, kAddressColumn, cell);
  char heardOn[kMaxHeardOn * kAdapterTextCapacity] = {};
  FormatHeardOn(record, heardOn, sizeof heardOn);
  window.ListSetCellText(Control::DeviceList, row, kAdapterColumn, heardOn);

  // Nothing came from its page to show.
  if (record.pageNotRead != 0) {
    if (record.twinAddress != 0) {
      char other[kDottedAddressCapacity] = {};
      FormatDottedAddress(record.twinAddress, other, sizeof other);
      std::snprintf(cell, sizeof cell, Translate(kSameMacPageNotReadCellFormat), other);
      window.ListSetCellText(Control::DeviceList, row, kVersionColumn, cell);
    } else {
      window.ListSetCellText(Control::DeviceList, row, kVersionColumn, kPageNotReadCell);
    }
    window.ListSetRowPicture(Control::DeviceList, row, kPictureUnknown);
    return;
  }

  const bool unknown = IsUnknownRecordVersion(record);
  char version[48] = {};
  FormatVersion(ReadVersion(record.versionText, 1), version, sizeof version);
  if (record.twinAddress != 0) {
    char other[kDottedAddressCapacity] = {};
    FormatDottedAddress(record.twinAddress, other, sizeof other);
    std::snprintf(cell, sizeof cell, Translate(kSameMacCellFormat), other,
                  unknown ? Translate(kUnknownVersionWord) : version);
  } else if (unknown) {
    std::snprintf(cell, sizeof cell, "%s", kUnknownVersionCell);
  } else {
    std::snprintf(cell, sizeof cell, Translate(kVersionCellFormat), version);
  }
  window.ListSetCellText(Control::DeviceList, row, kVersionColumn, cell);
  window.ListSetRowPicture(Control::DeviceList, row, PictureOf(record.versionStatus));
}

void ClassifyDevice(WindowOps& window, DeviceRecord* record, std::int32_t row) {
  ClassifyVersion(record);
  if (row != -1) {
    ShowDeviceRow(window, *record, row);
  }
}

std::vector<int> RowsNeedingUpgrade() {
  std::vector<int> rows;
  for (std::int32_t row = 0; row < g_deviceCount && row < kMaxDevices; ++row) {
    if (g_devices[row].pageNotRead == 0 && g_devices[row].versionStatus == VersionDeviceOlder) {
      rows.push_back(row);
    }
  }
  return rows;
}

std::int32_t ListFindings(WindowOps& window, const SearchFindings& findings, DeviceRecord* table,
                          std::int32_t capacity) {
  const std::int32_t count = static_cast<std::int32_t>(
      std::min<std::size_t>(findings.devices.size(), static_cast<std::size_t>(capacity)));
  for (std::int32_t row = 0; row < count; ++row) {
    table[row] = findings.devices[static_cast<std::size_t>(row)];
    window.ListInsertRow(Control::DeviceList, row, "", kPictureUnknown);
    ClassifyDevice(window, &table[row], row);
  }
  if (count > 0) {
    window.RepaintNow();
  }
  return count;
}

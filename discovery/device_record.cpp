#include "discovery/device_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "discovery/discovery_texts.h"
#include "link/device_requests.h"
#include "link/firmware_images.h"

DeviceRecord g_devices[kMaxDevices] = {};
std::int32_t g_deviceCount = 0;

namespace {

constexpr int kMaxVersionParts = 4;
constexpr int kSixDigitPartWidth = 2;
constexpr std::int64_t kLargestPart = 2147483647;
constexpr std::int64_t kLargestNegativePart = 2147483648;

// A version text, read from left to right the way scanf reads it, never past the field.
struct VersionScanner {
  std::string_view text;
  std::size_t position = 0;
};

bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// One "%d" (width 0) or "%<width>d": white space skipped, an optional sign, one or more digits,
// at most `width` characters after the white space. False when no number stands there.
bool ReadNumber(VersionScanner& scanner, std::size_t width, std::int32_t* value) {
  const std::string_view text = scanner.text;
  std::size_t at = scanner.position;
  while (at < text.size() && IsScanSpace(text[at])) {
    ++at;
  }
  const std::size_t end = width == 0 ? text.size() : std::min(text.size(), at + width);
  bool negative = false;
  if (at < end && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  if (at >= end || !IsDigit(text[at])) {
    return false;
  }
  // A number beyond the signed 32-bit range reads as the range's end.
  std::int64_t magnitude = 0;
  while (at < end && IsDigit(text[at])) {
    if (magnitude <= kLargestNegativePart) {
      magnitude = magnitude * 10 + (text[at] - '0');
    }
    ++at;
  }
  if (negative) {
    *value = static_cast<std::int32_t>(-std::min(magnitude, kLargestNegativePart));
  } else {
    *value = static_cast<std::int32_t>(std::min(magnitude, kLargestPart));
  }
  scanner.position = at;
  return true;
}

// How many of `count` numbers the text holds in a row, with a '.' between two of them when
// `dotted`; the scan stops at the first mismatch.
int ScanParts(std::string_view text, int count, bool dotted, std::size_t width,
              std::int32_t* parts) {
  VersionScanner scanner{text};
  for (int i = 0; i < count; ++i) {
    if (dotted && i > 0) {
      if (scanner.position >= text.size() || text[scanner.position] != '.') {
        return i;
      }
      ++scanner.position;
    }
    if (!ReadNumber(scanner, width, &parts[i])) {
      return i;
    }
  }
  return count;
}

// Each part shifted in from the bottom and OR-ed, not limited to 8 bits.
std::uint32_t CombineParts(const std::int32_t* parts, int count) {
  std::uint32_t number = 0;
  for (int i = 0; i < kMaxVersionParts; ++i) {
    const std::uint32_t part = i < count ? static_cast<std::uint32_t>(parts[i]) : 0;
    number = (number << 8) | part;
  }
  return number;
}

std::string_view FieldText(const char* field) {
  return std::string_view(field, strnlen(field, kRecordTextSize));
}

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

void ClearDeviceRecord(DeviceRecord* record) {
  std::memset(record, 0, sizeof *record);
}

void FormatDottedAddress(std::uint32_t address, char* text, int capacity) {
  std::snprintf(text, static_cast<std::size_t>(capacity), kAddressCellFormat,
                static_cast<long>(address >> 24), static_cast<long>((address >> 16) & 0xFF),
                static_cast<long>((address >> 8) & 0xFF), static_cast<long>(address & 0xFF));
}

std::uint32_t VersionNumber(const char* text, int deviceText, int* sixDigit) {
  if (sixDigit != nullptr) {
    *sixDigit = 0;
  }
  if (text == nullptr) {
    return 0;
  }
  const std::string_view field = FieldText(text);
  std::int32_t parts[kMaxVersionParts] = {};
  if (ScanParts(field, 4, true, 0, parts) == 4) {
    return CombineParts(parts, 4);
  }
  if (ScanParts(field, 3, true, 0, parts) == 3) {
    return CombineParts(parts, 3);
  }
  if (deviceText != 0 && ScanParts(field, 3, false, kSixDigitPartWidth, parts) == 3) {
    if (sixDigit != nullptr) {
      *sixDigit = 1;
    }
    return CombineParts(parts, 3);
  }
  return 0;
}

void ClassifyDevice(WindowOps& window, DeviceRecord* record, std::int32_t row) {
  char cell[64];
  if (row != -1) {
    const unsigned char* mac = record->mac;
    std::snprintf(cell, sizeof cell, kMacCellFormat, mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    window.ListSetCellText(Control::DeviceList, row, kMacColumn, cell);
    FormatDottedAddress(record->address, cell, sizeof cell);
    window.ListSetCellText(Control::DeviceList, row, kAddressColumn, cell);
  }

  int sixDigit = 0;
  const std::uint32_t deviceNumber = VersionNumber(record->versionText, 1, &sixDigit);
  if (sixDigit != 0) {
    record->needsUpgradeMode = 1;
  }
  const std::uint32_t imageNumber = VersionNumber(g_primaryImageVersion, 0, nullptr);
  // The difference in 32-bit two's complement, taken as signed.
  const auto difference = static_cast<std::int32_t>(deviceNumber - imageNumber);

  if (deviceNumber == 0 || FieldText(record->versionText) == kUnknownVersionText) {
    record->versionStatus = VersionUnknown;
    record->needsUpgradeMode = 1;
  } else if (difference == 0) {
    record->versionStatus = VersionSame;
  } else if (difference < 0) {
    record->versionStatus = VersionDeviceOlder;
  } else {
    record->versionStatus = VersionDeviceNewer;
  }
  if (row == -1) {
    return;
  }

  // The fourth part of a version is not shown.
  std::snprintf(cell, sizeof cell, kVersionCellFormat, static_cast<int>(deviceNumber >> 24),
                static_cast<int>((deviceNumber >> 16) & 0xFF),
                static_cast<int>((deviceNumber >> 8) & 0xFF));
  window.ListSetCellText(Control::DeviceList, row, kVersionColumn, cell);
  window.ListSetRowPicture(Control::DeviceList, row, PictureOf(record->versionStatus));
}

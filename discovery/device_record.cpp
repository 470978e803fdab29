#include "discovery/device_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "link/device_requests.h"
#include "link/firmware_images.h"
#include "platform/translation.h"

namespace {

// Six MAC bytes, in order, without separators: 0016E30A0B0C.
constexpr char kMacCellFormat[] = "%02X%02X%02X%02X%02X%02X";
// The address bytes from the most significant down: 192.168.1.20.
constexpr char kAddressCellFormat[] = "%ld.%ld.%ld.%ld";
constexpr int kMaxVersionParts = 4;
constexpr int kSixDigitPartWidth = 2;
constexpr std::int64_t kLargestPart = 2147483647;
// The negative range reaches one further than the positive one, so each sign has its own limit.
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
  // The width counts from after the white space and includes the sign: with width 2, "-12" reads
  // as -1 and leaves the "2" for the next number.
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
    // Digits are still consumed once the value is out of range, but no longer added. The largest
    // value reached is 2147483648 * 10 + 9, far inside 64 bits, so a digit string of any length
    // cannot overflow.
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
  // The position moves only on success; a failed read leaves both it and *value as they were.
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

// A field filled to its last byte has no NUL, so the length is bounded by the field's size.
std::string_view FieldText(const char* field) {
  return std::string_view(field, strnlen(field, kRecordTextSize));
}

}  // namespace

void ClearDeviceRecord(DeviceRecord* record) {
  std::memset(record, 0, sizeof *record);
}

// Each shift brings one byte down to the low end: 0xC0A80114 gives 192, 168, 1 and 20.
void FormatDottedAddress(std::uint32_t address, char* text, int capacity) {
  std::snprintf(text, static_cast<std::size_t>(capacity), kAddressCellFormat,
                static_cast<long>(address >> 24), static_cast<long>((address >> 16) & 0xFF),
                static_cast<long>((address >> 8) & 0xFF), static_cast<long>(address & 0xFF));
}

void FormatMac(const unsigned char* mac, char* text, int capacity) {
  std::snprintf(text, static_cast<std::size_t>(capacity), kMacCellFormat, mac[0], mac[1], mac[2],
                mac[3], mac[4], mac[5]);
}

VersionParts ReadVersion(const char* text, int deviceText) {
  VersionParts version{};
  if (text == nullptr) {
    return version;
  }
  const std::string_view field = FieldText(text);
  // The scans write here and not into the result, so a text that breaks off, such as "1.2", leaves
  // the returned parts all zero.
  std::int32_t parts[kMaxVersionParts] = {};
  if (ScanParts(field, 4, true, 0, parts) == 4) {
    version.count = 4;
  } else if (ScanParts(field, 3, true, 0, parts) == 3) {
    // "000318" fails both dotted scans, since its first number swallows all six digits and no '.'
    // follows. Two characters at a time it reads as 0, 3 and 18. Only a device's text is tried
    // this way.
    version.count = 3;
  } else if (deviceText != 0 && ScanParts(field, 3, false, kSixDigitPartWidth, parts) == 3) {
    version.count = 3;
    version.sixDigit = 1;
  } else {
    return version;
  }
  for (int i = 0; i < version.count; ++i) {
    version.parts[i] = parts[i];
  }
  return version;
}

bool IsUnknownVersion(const VersionParts& version) {
  for (std::int32_t part : version.parts) {
    if (part != 0) {
      return false;
    }
  }
  return true;
}

// The first part that differs decides, so 0.2.300 is older than 0.3.1, and 0.3.19 equals 0.3.19.0.
int CompareVersions(const VersionParts& a, const VersionParts& b) {
  for (int i = 0; i < kMaxVersionParts; ++i) {
    if (a.parts[i] != b.parts[i]) {
      return a.parts[i] < b.parts[i] ? -1 : 1;
    }
  }
  return 0;
}

void FormatVersion(const VersionParts& version, char* text, int capacity) {
  if (text == nullptr || capacity <= 0) {
    return;
  }
  text[0] = '\0';
  int used = 0;
  for (int i = 0; i < version.count && used < capacity; ++i) {
    const int written = std::snprintf(text + used, static_cast<std::size_t>(capacity - used),
                                      i == 0 ? "%ld" : ".%ld", static_cast<long>(version.parts[i]));
    if (written < 0) {
      break;
    }
    // snprintf returns the length it needed, not what it wrote, so after a cut text used can reach
    // or pass the capacity. The loop condition then stops before capacity - used turns zero or
    // negative.
    used += written;
  }
}

void ClassifyVersion(DeviceRecord* record) {
  // Nothing came from its page to classify.
  if (record->pageNotRead != 0) {
    record->versionStatus = VersionUnknown;
    return;
  }

  const VersionParts device = ReadVersion(record->versionText, 1);
  if (device.sixDigit != 0) {
    record->needsUpgradeMode = 1;
  }
  const VersionParts image = ReadVersion(g_carriedImage.primaryVersion, 0);
  // The parts are compared one after the other as numbers, so no part spills into the next
  // and a high first part is never taken for a low one.
  if (IsUnknownRecordVersion(*record)) {
    record->versionStatus = VersionUnknown;
    record->needsUpgradeMode = 1;
  } else {
    const int order = CompareVersions(device, image);
    record->versionStatus =
        order == 0 ? VersionSame : (order < 0 ? VersionDeviceOlder : VersionDeviceNewer);
  }
}

bool IsUnknownRecordVersion(const DeviceRecord& record) {
  return IsUnknownVersion(ReadVersion(record.versionText, 1)) ||
         FieldText(record.versionText) == kUnknownVersionText;
}

// One device as a search or a run knows it, and the verdict on its firmware version against the
// carried image: a function of the record alone.
#pragma once

#include <cstdint>

enum VersionStatus : std::int32_t {
  VersionUnknown = 0,
  VersionSame = 1,
  VersionDeviceNewer = 2,
  VersionDeviceOlder = 3,
};

inline constexpr int kMacLength = 6;
inline constexpr int kRecordTextSize = 16;
// The most adapters a record names as having heard the device.
inline constexpr int kMaxHeardOn = 4;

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
  // Another address that answered with this MAC address in the same discovery run (host byte
  // order); 0 when none did. Two devices with one MAC address cannot be told apart: a search
  // lists both and marks them, neither is upgraded, and a device found again after its
  // upgrade at two addresses is not called upgraded.
  std::uint32_t twinAddress;
  // 1 when the device answered a search but no status page of it could be read: nothing but
  // its address and MAC address is known, and it is never upgraded.
  std::int32_t pageNotRead;
  // The adapters (their IPv4 addresses, host byte order) whose searches heard the device, the
  // first to hear it first; all 0 for a device no search heard (a typed address). A device's
  // run, probe and targeted searches go out through heardOn[0]'s adapter.
  std::uint32_t heardOn[kMaxHeardOn];
};

// Every byte to zero, padding included, as a cleared record is compared.
void ClearDeviceRecord(DeviceRecord* record);
// An address (host byte order) in dotted decimal, most significant byte first: 192.168.1.20.
inline constexpr int kDottedAddressCapacity = 16;
void FormatDottedAddress(std::uint32_t address, char* text, int capacity);
// Six MAC bytes as twelve upper-case hexadecimal digits, as the device list shows them.
inline constexpr int kMacTextCapacity = 13;
void FormatMac(const unsigned char* mac, char* text, int capacity);

// A version as its text gives it, read the way scanf reads "%d.%d.%d.%d", then "%d.%d.%d", and
// for a device's text (deviceText 1) the six-digit form "%02d%02d%02d" ("000318" is 0.3.18 and
// sets sixDigit). The text is read up to its NUL or the 16-byte field's end, whichever comes
// first; whatever follows the last number read is ignored. Any other text is no version
// (count 0, every part 0).
//
// Each number reads as scanf's %d would (leading white space, an optional sign, decimal
// digits; "%02d" at most two characters, sign included), except that a number beyond the
// range of a signed 32-bit value reads as the nearest end of that range instead of being
// undefined.
struct VersionParts {
  std::int32_t parts[4];  // a missing fourth part is 0
  int count;              // how many parts the text gave: 0, 3 or 4
  int sixDigit;           // 1 for the six-digit form
};
[[nodiscard]] VersionParts ReadVersion(const char* text, int deviceText);
// No version, or one whose parts are all 0.
[[nodiscard]] bool IsUnknownVersion(const VersionParts& version);
// -1, 0 or 1 as a is older than, the same as, or newer than b: the parts are compared as
// numbers, the first part first, a missing fourth part counting as 0.
[[nodiscard]] int CompareVersions(const VersionParts& a, const VersionParts& b);
// The parts as the text gave them, dotted ("0.2.300", "0.3.19.1"); "" for no version.
void FormatVersion(const VersionParts& version, char* text, int capacity);

// Classifies the record's version against the carried image's: versionStatus, and
// needsUpgradeMode for a six-digit or unknown version. A record whose page was not read is
// unknown.
void ClassifyVersion(DeviceRecord* record);
// Whether the record's version text names no version ("Unknown", or no parts).
[[nodiscard]] bool IsUnknownRecordVersion(const DeviceRecord& record);

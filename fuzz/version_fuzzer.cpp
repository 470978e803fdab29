// Arbitrary bytes as a device's and the image's version texts, read and classified by the
// code the program ships.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "discovery/device_record.h"
#include "link/firmware_images.h"
#include "platform/testing/recording_window.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The device's text fills a 16-byte field, without a NUL when the input is that long; the
  // rest of the input is the image's version text.
  const std::size_t deviceLength = size < kRecordTextSize ? size : kRecordTextSize;
  std::vector<char> field(kRecordTextSize, '\0');
  if (deviceLength > 0) std::memcpy(field.data(), data, deviceLength);

  const VersionParts version = ReadVersion(field.data(), 1);
  const VersionParts asImage = ReadVersion(field.data(), 0);
  // The image's text never reads in the six-digit form; otherwise both readings agree.
  if ((version.count != 0 && version.count != 3 && version.count != 4) || asImage.sixDigit != 0 ||
      (version.sixDigit == 0 && CompareVersions(version, asImage) != 0) ||
      (version.sixDigit == 1 && asImage.count != 0)) {
    __builtin_trap();
  }
  char shown[64];
  FormatVersion(version, shown, sizeof shown);
  if (std::memchr(shown, '\0', sizeof shown) == nullptr) {
    __builtin_trap();
  }

  std::memset(g_primaryImageVersion, 0, sizeof g_primaryImageVersion);
  const std::size_t imageLength = size - deviceLength < sizeof g_primaryImageVersion
                                      ? size - deviceLength
                                      : sizeof g_primaryImageVersion;
  if (imageLength > 0) std::memcpy(g_primaryImageVersion, data + deviceLength, imageLength);

  DeviceRecord record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.versionText, field.data(), kRecordTextSize);
  RecordingWindow window;
  window.ListInsertRow(Control::DeviceList, 0, "", 0);
  ClassifyDevice(window, &record, 0);
  // The verdict is one of the four, a text that reads as no number is unknown, and both the
  // unknown and the six-digit forms ask for upgrade mode.
  const int picture = window.RowPicture(Control::DeviceList, 0);
  if (record.versionStatus < VersionUnknown || record.versionStatus > VersionDeviceOlder ||
      picture < 0 || picture > 3 ||
      (IsUnknownVersion(version) && record.versionStatus != VersionUnknown) ||
      ((IsUnknownVersion(version) || version.sixDigit == 1) && record.needsUpgradeMode != 1) ||
      (!IsUnknownVersion(version) && version.sixDigit == 0 && record.needsUpgradeMode != 0 &&
       record.versionStatus != VersionUnknown)) {
    __builtin_trap();
  }
  return 0;
}

#include "discovery/device_probe.h"

#include <cstring>
#include <string_view>

#include "link/device_requests.h"
#include "link/text_field.h"
#include "platform/socket.h"

namespace {

constexpr char kVersionWord[] = "version";
// The version begins behind "version" and its blank.
constexpr std::size_t kVersionOffset = 8;
constexpr char kFirstFormEnd[] = " (";
constexpr char kFirstFormMarker[] = "US";
// The maker's name and two blanks stand before the version in the second form.
constexpr char kSecondFormStart[] = "Zel  ";
constexpr char kSecondFormEnd[] = ")";

constexpr std::size_t kNotFound = std::string_view::npos;

std::size_t Find(std::string_view text, std::string_view marker, std::size_t from) {
  return from > text.size() ? kNotFound : text.find(marker, from);
}

}  // namespace

ProbeOutcome ProbeCandidate(const DeviceLink& link, DeviceRecord* record) {
  char banner[kBannerBufferSize] = {};
  unsigned char mac[kMacLength] = {};
  StatusPageReport report;
  if (QueryDeviceStatus(link, HostToNet32(record->address), banner, kBannerBufferSize, mac,
                        &record->passwordRequired, &record->addressIsDynamic, &report) != 0) {
    // A whole page that fails the checks rejects the device; no whole page says nothing of it.
    return report.end == StatusPageEnd::kRead ? ProbeOutcome::kRejected
                                              : ProbeOutcome::kPageNotRead;
  }
  // A page without a banner row leaves the version empty: the device is listed as unknown.
  if (banner[0] != '\0' && ExtractBannerVersion(banner, record->versionText) != 0) {
    return ProbeOutcome::kRejected;
  }
  // A page without a MAC address leaves the buffer zero, which no supported device has.
  if (std::memcmp(mac, record->mac, kMacLength) != 0) {
    return ProbeOutcome::kRejected;
  }
  if (HasKnownMacPrefix(mac) == 0) {
    return ProbeOutcome::kRejected;
  }
  return ProbeOutcome::kPassed;
}

int ProbeDevice(const DeviceLink& link, DeviceRecord* record) {
  return ProbeCandidate(link, record) == ProbeOutcome::kPassed ? 0 : -1;
}

int ExtractBannerVersion(const char* banner, char* destination) {
  if (banner == nullptr || destination == nullptr) {
    return -1;
  }
  const std::string_view text(banner, strnlen(banner, kBannerBufferSize));
  if (text.substr(0, sizeof kBannerModelPrefix - 1) != kBannerModelPrefix) {
    return -1;
  }
  const std::size_t word = Find(text, kVersionWord, 0);
  if (word == kNotFound) {
    return -1;
  }
  const std::size_t begin = word + kVersionOffset;
  // A banner that ends right after "version" puts begin one past its end, and making a view or
  // pointer from there would be out of range.
  if (begin > text.size()) {
    return -1;
  }
  const std::size_t firstEnd = Find(text, kFirstFormEnd, begin);
  const std::size_t marker = Find(text, kFirstFormMarker, begin);
  // Without " (" neither form gives the version an end.
  if (firstEnd == kNotFound) {
    return -1;
  }
  std::size_t versionBegin = begin;
  std::size_t versionEnd = firstEnd;
  // "US" behind the first " (" means the version stands directly after "version". In "RVQN430
  // version 0.3.19 (US)" begin is 16, " (" is at 22 and "US" at 24, so characters 16 to 21 are
  // taken. In "RVQN430 version 2.1 (Zel  0.3.19)" there is no "US", so the version runs from 26,
  // behind the marker, up to the ")" at 32.
  if (marker == kNotFound || marker < firstEnd) {
    const std::size_t start = Find(text, kSecondFormStart, begin);
    if (start == kNotFound) {
      return -1;
    }
    versionBegin = start + sizeof kSecondFormStart - 1;
    versionEnd = Find(text, kSecondFormEnd, versionBegin);
    if (versionEnd == kNotFound) {
      return -1;
    }
  }
  CopyTextField(destination, kRecordTextSize, text.data() + versionBegin,
                static_cast<int>(versionEnd - versionBegin));
  return 0;
}

int HasKnownMacPrefix(const unsigned char* mac) {
  if (mac == nullptr) {
    return 0;
  }
  for (const auto& prefix : kMacPrefixes) {
    if (std::memcmp(mac, prefix, kMacPrefixLength) == 0) {
      return 1;
    }
  }
  return 0;
}

int IsSupportedDevice(const DeviceRecord* record) {
  return record == nullptr ? 0 : HasKnownMacPrefix(record->mac);
}

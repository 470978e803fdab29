// The checks that turn a discovery answer into a listed device: the device's own status page
// must name the model, show the same MAC address, and carry a firmware banner.
#pragma once

#include <cstdint>

#include "discovery/device_record.h"
#include "link/device_link.h"

// A firmware banner of the supported model begins with this.
inline constexpr char kBannerModelPrefix[] = "RVQN";

inline constexpr int kMacPrefixLength = 3;
inline constexpr int kMacPrefixCount = 4;
inline constexpr unsigned char kMacPrefixes[kMacPrefixCount][kMacPrefixLength] = {
    {0x00, 0x16, 0xE3},
    {0x00, 0x11, 0xF5},
    {0x00, 0x90, 0x96},
    {0x00, 0x1B, 0x9E},
};

// The banner buffer the probe hands to the status page reader; a banner is at most 99
// characters and its NUL.
inline constexpr int kBannerBufferSize = 100;

// How the probe of a device went.
enum class ProbeOutcome {
  kPassed,       // the page names the model, has a readable banner (or none) and the MAC
  kPageNotRead,  // no complete status page came: no connection, no answer within the limits,
                 // a reset, an answer cut short
  kRejected,     // a page came, but not of the model, or with another MAC address, an
                 // unaccepted prefix or a banner without a version
};

// The probe: kPassed when the device's status page names the model, carries a readable banner
// (or none) and shows the record's MAC address with an accepted prefix. The page is asked for
// over `link`. Fills versionText,
// passwordRequired and addressIsDynamic from a page that came; never changes address or mac.
[[nodiscard]] ProbeOutcome ProbeCandidate(const DeviceLink& link, DeviceRecord* record);
// The same as 0 (kPassed) or -1 (either of the others).
[[nodiscard]] int ProbeDevice(const DeviceLink& link, DeviceRecord* record);
// The version text of a firmware banner ("RVQN430 version 0.3.19 (US)" gives 0.3.19, "RVQN430
// version 2.1 (Zel  0.3.19)" too), at most 15 characters, into a 16-byte text field. -1 (the
// field untouched) when the banner holds no version in either form, also when no " (" follows
// the version's start. The banner is read up to its NUL, at most kBannerBufferSize bytes.
[[nodiscard]] int ExtractBannerVersion(const char* banner, char* destination);
[[nodiscard]] int HasKnownMacPrefix(const unsigned char* mac);
[[nodiscard]] int IsSupportedDevice(const DeviceRecord* record);

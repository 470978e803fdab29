// The device's web requests: status page, login, reset, upload status.
#pragma once

#include <cstdint>

#include "link/device_link.h"

enum ResetMode : int {
  ResetToUpgradeMode = 1,
  ResetToNormalMode = 2,
};

// A password has at most this many characters. The login sends it as typed: its UTF-8 bytes,
// at most four a character.
inline constexpr int kPasswordMaxLength = 100;
inline constexpr int kPasswordMaxBytes = 4 * kPasswordMaxLength;
// What QueryDeviceStatus writes as the banner when the page's banner value is too short.
inline constexpr char kUnknownVersionText[] = "Unknown";
inline constexpr std::uint32_t kLoginPauseMs = 200;
inline constexpr std::uint32_t kResetPauseMs = 1000;

// How a status page query ended, as the exchange observed it.
enum class StatusPageEnd {
  kNotAsked,
  kRead,          // a page came; the model check says whether it is a VQ7310's
  kNoAnswer,      // nothing answered at the address within the connect limit
  kRefused,       // the connection was refused
  kPageTimedOut,  // connected, but the page did not come within its limit
  kPageBroken,    // connected, but no whole page came (closed early, reset, or not sent)
};

// The model the page names in its "Model:" cell, at most this many characters kept.
inline constexpr int kModelNameCapacity = 40;

// What a status page query saw beside the page's values.
struct StatusPageReport {
  StatusPageEnd end = StatusPageEnd::kNotAsked;
  // The page's "Model:" cell, NUL-terminated; empty when the page has none.
  char model[kModelNameCapacity] = {};
};

// All addresses: IPv4, network byte order. Each request leaves from link's adapter, goes into
// its journal, and a failure the user must hear of goes to its sink. *report (when given) says
// how the exchange ended and which model the page names.
[[nodiscard]] int QueryDeviceStatus(const DeviceLink& link, std::uint32_t addressNet,
                                    char* versionText, int capacity, unsigned char mac[6],
                                    int* passwordRequired, int* addressIsDynamic,
                                    StatusPageReport* report = nullptr);
// The login with the password given: NUL-terminated, at most kPasswordMaxBytes bytes read.
[[nodiscard]] int SendDevicePassword(const DeviceLink& link, std::uint32_t addressNet,
                                     const char* password);
[[nodiscard]] int ResetDevice(const DeviceLink& link, int mode, std::uint32_t addressNet);
// 0 when the device's answer holds a success marker; -1 otherwise. *noAnswer (when given) is
// true when the device could not be asked (no connection, a failed exchange, or an answer that
// is not complete in the sense of IsCompleteResponse), false when a complete page was read that
// does not report success (and false on success).
[[nodiscard]] int CheckUploadStatus(const DeviceLink& link, std::uint32_t addressNet,
                                    bool* noAnswer = nullptr);

// The reading of a status page, on its own so that it can be tested and fuzzed without a
// device: steps of QueryDeviceStatus after the exchange. `page` is NUL-terminated, `length`
// its length. Returns the model check (0 / -1).
[[nodiscard]] int ReadDeviceStatusPage(const char* page, int length, char* versionText,
                                       int capacity, unsigned char mac[6], int* passwordRequired,
                                       int* addressIsDynamic);
// The text of the page's "Model:" cell (up to the cell's end, bounded by `length`) into `model`
// of `capacity` bytes, each byte that is not printable ASCII as '?'; empty when the page has no
// such cell.
void ReadModelName(const char* page, int length, char* model, int capacity);

// The device's web requests: status page, login, reset, upload status.
#pragma once

#include <cstdint>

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

// The password the prompt fills, as UTF-8 bytes, NUL-terminated.
extern char g_password[kPasswordMaxBytes + 1];

// All addresses: IPv4, network byte order.
//
// The status page: 0 when it was read and names the model. *pageRead (when given) tells the
// two kinds of -1 apart: true when a complete page came (in the sense of IsCompleteResponse)
// whatever it names, false when none did (no connection, no answer within the limits, a reset,
// an answer cut short).
[[nodiscard]] int QueryDeviceStatus(std::uint32_t addressNet, char* versionText, int capacity,
                                    unsigned char mac[6], int* passwordRequired,
                                    int* addressIsDynamic, bool* pageRead = nullptr);
[[nodiscard]] int SendDevicePassword(std::uint32_t addressNet);
[[nodiscard]] int ResetDevice(int mode, std::uint32_t addressNet);
// 0 when the device's answer holds a success marker; -1 otherwise. *noAnswer (when given) is
// true when the device could not be asked (no connection, a failed exchange, or an answer that
// is not complete in the sense of IsCompleteResponse), false when a complete page was read that
// does not report success (and false on success).
[[nodiscard]] int CheckUploadStatus(std::uint32_t addressNet, bool* noAnswer = nullptr);

// The reading of a status page, on its own so that it can be tested and fuzzed without a
// device: steps of QueryDeviceStatus after the exchange. `page` is NUL-terminated, `length`
// its length. Returns the model check (0 / -1).
[[nodiscard]] int ReadDeviceStatusPage(const char* page, int length, char* versionText,
                                       int capacity, unsigned char mac[6], int* passwordRequired,
                                       int* addressIsDynamic);

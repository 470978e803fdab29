// The checks before an upgrade, for one device reached at a known address: a row of the
// search's table, or a typed address that must first show itself to be a VQ7310. Whoever starts
// the upgrade (the wizard's Upgrade > press, the command-line tool) asks the user in between and
// takes the answers in this order: the refusal, the question, then, right before the password
// or the firmware goes out, the check that the device is still the one that was meant.
#pragma once

#include <cstdint>
#include <string>

#include "discovery/device_record.h"
#include "platform/window_ops.h"

inline constexpr int kDeviceLabelCapacity = 30;
inline constexpr int kStatusVersionCapacity = 100;

// Why a listed device is not upgraded, before anything is sent to it: a status page that could
// not be read in the search, a version that could not be read, or an upgrade-mode image that is
// not carried. Null when nothing stands against it.
[[nodiscard]] const char* ListedDeviceRefusal(const DeviceRecord& record);

// Why a device is not upgraded, as its check observed it.
enum class RefusalReason {
  kNone,
  kNoAnswer,             // nothing answers at the address
  kConnectionRefused,    // the connection to its web page was refused
  kPageTimedOut,         // its status page did not come within its limit
  kPageBroken,           // the connection broke off before a whole page came
  kOtherModel,           // the page names another model, or no VQ7310
  kForeignMac,           // the page names a VQ7310, but the MAC is none of one
  kVersionUnread,        // a VQ7310 whose firmware version could not be read
  kUpgradeModeImage,     // it would need the upgrade-mode image, which is not carried
  kNotTheDeviceChecked,  // the device at the address is no longer the one checked there
  kTwoAddresses,         // its MAC address answered from two addresses: they cannot be told apart
};

// The reason's name for machine-read output: "no_answer", "connection_refused" ...
[[nodiscard]] const char* RefusalReasonName(RefusalReason reason);

struct CheckRefusal {
  RefusalReason reason = RefusalReason::kNone;
  std::string message;  // in the user's language; empty when nothing stands against it
  [[nodiscard]] explicit operator bool() const { return reason != RefusalReason::kNone; }
};

// Two devices with one MAC address cannot be told apart: the firmware could reach the other
// one, and the version read afterwards could be the other's. The refusal naming both addresses
// (kTwoAddresses), before anything is sent, or none. The other address is the record's
// twinAddress, else that of a row of the last search with the record's MAC address at another
// address than `address` (a typed device that the search heard elsewhere).
[[nodiscard]] CheckRefusal SameMacRefusal(std::uint32_t address, const DeviceRecord& record);
// The message of that refusal for `mac` at `address` and `other` (host byte order).
[[nodiscard]] std::string TwoAddressesRefusal(const unsigned char* mac, std::uint32_t address,
                                              std::uint32_t other);

// The typed address's own check: the device's status page must name the model, its MAC an
// accepted prefix, and its banner begin with "RVQN" or be "Unknown". *record is cleared and,
// once the page showed a VQ7310 (also one whose version could not be read), filled with what
// it showed, classified against the carried image (no list row is written). Returns the
// refusal, naming the cause observed, or none.
[[nodiscard]] CheckRefusal TypedDeviceRefusal(WindowOps& window, std::uint32_t address,
                                              DeviceRecord* record);

// The run's first journal lines: how the device was chosen ("listed", "typed"), where it is,
// from which adapter, and the two versions.
void JournalDevice(const char* how, std::uint32_t address, const DeviceRecord& record);

// The confirmation question for the record's verdict, naming the device by `label`.
[[nodiscard]] std::string ConfirmationQuestion(const DeviceRecord& record, const char* label);

// After the question, for a typed device (`record` as its check read it): when it answers on
// its page but never answered any of this run's searches, the user is told why its answers
// likely do not reach this computer.
void TellWhenSearchesDoNotReach(WindowOps& window, std::uint32_t address,
                                const DeviceRecord& record);

// Right before the password or the firmware goes to the address, listed and typed devices
// alike: the address may have passed to another device since its check, so the page there must
// still name the model and show the MAC address the check read (`checked`). Returns the
// refusal (kNotTheDeviceChecked, naming what was observed instead), or none; only the status
// page is asked for.
[[nodiscard]] CheckRefusal OtherDeviceRefusal(std::uint32_t address, const DeviceRecord& checked);

// The device the upgrade worker is for, written right before it starts: its address (host
// byte order) and its record (a row of g_devices, or g_manualDevice for a typed address).
void SetUpgradeTarget(std::uint32_t address, DeviceRecord* record);

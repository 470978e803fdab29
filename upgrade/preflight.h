// The chain before an upgrade run, for one device reached at a known address: a row of a
// search's table, or a typed address that must first show itself to be a VQ7310. Both programs
// (the wizard's Upgrade > press, vq7310ctl) go through it in this order, each step on the run's
// value: CheckChosenDevice (the refusals), the question (the wizard asks it of each device,
// vq7310ctl of the whole run), then ConnectAndLogIn right before the password or the firmware
// goes out (the check that the device is still the one meant, then the login).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
#include "link/device_link.h"
#include "upgrade/upgrade_sequence.h"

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
  kPageNotRead,          // it answered a search, but its status page could not be read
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
// twinAddress, else that of a row of the last search (`searched`) with the record's MAC address
// at another address than `address` (a typed device that the search heard elsewhere).
[[nodiscard]] CheckRefusal SameMacRefusal(std::uint32_t address, const DeviceRecord& record,
                                          const std::vector<DeviceRecord>& searched);
// The message of that refusal for `mac` at `address` and `other` (host byte order).
[[nodiscard]] std::string TwoAddressesRefusal(const unsigned char* mac, std::uint32_t address,
                                              std::uint32_t other);

// The typed address's own check: the device's status page must name the model, its MAC an
// accepted prefix, and its banner begin with "RVQN" or be "Unknown". *record is cleared and,
// once the page showed a VQ7310 (also one whose version could not be read), filled with what
// it showed, classified against the carried image. Returns the refusal, naming the cause
// observed, or none. The page is asked for over `link`.
[[nodiscard]] CheckRefusal TypedDeviceRefusal(const DeviceLink& link, std::uint32_t address,
                                              DeviceRecord* record);

// The run's first journal lines: how the device was chosen ("listed", "typed"), where it is,
// from which adapter, and the two versions.
void JournalDevice(UpgradeRun& run);

// The confirmation question for the record's verdict, naming the device by `label`; with an
// `adapter` ("eth0 (10.0.0.2)"), a last paragraph says the device is reached through it.
[[nodiscard]] std::string ConfirmationQuestion(const DeviceRecord& record, const char* label,
                                               const char* adapter = nullptr);
// Its buttons: a device that runs the carried or a newer version is asked with Cancel as the
// default, so that Enter neither reinstalls nor downgrades it; an upgrade keeps OK.
[[nodiscard]] MessageButtons ConfirmationButtons(const DeviceRecord& record);

// After the question, for a typed device (`record` as its check read it): when it answers on
// its page but never answered any of the window's searches, the user is told why its answers
// likely do not reach this computer, as the run's channel (or every channel of run.searchedOn)
// heard those searches; after searches from several adapters the note names them.
void TellWhenSearchesDoNotReach(UpgradeRun& run);

// Right before the password or the firmware goes to the address, listed and typed devices
// alike: the address may have passed to another device since its check, so the page there must
// still name the model and show the MAC address the check read (`checked`). Returns the
// refusal (kNotTheDeviceChecked, naming what was observed instead), or none; only the status
// page is asked for, over `link`.
[[nodiscard]] CheckRefusal OtherDeviceRefusal(const DeviceLink& link, std::uint32_t address,
                                              const DeviceRecord& checked);

// The first step of the chain, for run.device at run.address (run.listed: as a search listed
// it, in `searched` with the rest of that search's rows): the refusal, before anything but a
// status page is sent. A listed device: its MAC address from two addresses, then
// ListedDeviceRefusal. A typed one: its page is read into run.device (the status line saying
// so, `waiting`), then TypedDeviceRefusal and the same MAC address at another address. The
// refusal is not told; it is returned.
[[nodiscard]] CheckRefusal CheckChosenDevice(UpgradeRun& run,
                                             const std::vector<DeviceRecord>& searched,
                                             const char* waiting);

// How the last step of the chain ended.
enum class ChainEnd {
  kGoOn,       // the device is the one meant and, when protected, took the password
  kRefused,    // another device is at the address now: nothing but its status page was sent
  kCancelled,  // the password prompt was cancelled: nothing was sent
  kFailed,     // the login failed (told)
};
struct ChainOutcome {
  ChainEnd end = ChainEnd::kGoOn;
  CheckRefusal refusal;  // with kRefused
};

// The last step of the chain, right before the run: step kConnect, the check that the device at
// run.address is still run.device (a refusal is told through the sink and returned), then, for
// a protected device, step kLogin: the password (run.password when it holds one, else asked for
// through the sink) and the login. The password is wiped before this returns, on every path.
// `waiting` and `login` are the status line's texts while the page and the login are awaited.
[[nodiscard]] ChainOutcome ConnectAndLogIn(UpgradeRun& run, const char* waiting, const char* login);

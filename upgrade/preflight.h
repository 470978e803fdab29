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

// Why a listed device is not upgraded, before anything is sent to it: a version that could not
// be read, or an upgrade-mode image that is not carried. Null when nothing stands against it.
[[nodiscard]] const char* ListedDeviceRefusal(const DeviceRecord& record);

// Two devices with one MAC address cannot be told apart: the firmware could reach the other
// one, and the version read afterwards could be the other's. The refusal naming both addresses,
// before anything is sent, or empty. The other address is the record's twinAddress, else that
// of a row of the last search with the record's MAC address at another address than `address`
// (a typed device that the search heard elsewhere).
[[nodiscard]] std::string SameMacRefusal(std::uint32_t address, const DeviceRecord& record);
// The same refusal for `mac` at `address` and `other` (host byte order).
[[nodiscard]] std::string TwoAddressesRefusal(const unsigned char* mac, std::uint32_t address,
                                              std::uint32_t other);

// The typed address's own check: the device's status page must name the model, its MAC an
// accepted prefix, and its banner begin with "RVQN" or be "Unknown". On success g_manualDevice
// holds what the page showed, classified against the carried image (no list row is written),
// and null is returned; otherwise the refusal (not a VQ7310, or an upgrade-mode image that is
// not carried).
[[nodiscard]] const char* TypedDeviceRefusal(WindowOps& window, std::uint32_t address);

// The run's first journal lines: how the device was chosen ("listed", "typed"), where it is,
// from which adapter, and the two versions.
void JournalDevice(const char* how, std::uint32_t address, const DeviceRecord& record);

// The confirmation question for the record's verdict, naming the device by `label`.
[[nodiscard]] std::string ConfirmationQuestion(const DeviceRecord& record, const char* label);

// After the question, for a typed device: when it answers on its page but never answered any of
// this run's searches, the user is told why its answers likely do not reach this computer.
void TellWhenSearchesDoNotReach(WindowOps& window, std::uint32_t address);

// The address may have passed to another device since the search: the page there must still
// name the model and show the listed MAC address. Empty when it does; otherwise the refusal.
[[nodiscard]] std::string OtherDeviceRefusal(std::uint32_t address, const DeviceRecord& listed);

// The device the upgrade worker is for, written right before it starts: its address (host
// byte order) and its record (a row of g_devices, or g_manualDevice for a typed address).
void SetUpgradeTarget(std::uint32_t address, DeviceRecord* record);

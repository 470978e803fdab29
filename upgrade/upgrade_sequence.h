// The upgrade of one device, on a worker thread: an optional reboot into upgrade mode, the
// upload of the carried image, the check that the device took it, the reboot into normal mode,
// for a device picked from the list finding it again, and reading the version it runs then.
// It reports through the window operations: the status line, the bar, the messages and the
// device's list row. Whoever started it gives the window back when it returns.
#pragma once

#include <atomic>
#include <cstdint>

#include "discovery/device_record.h"
#include "platform/window_ops.h"

// The steps of one run, in the order they can happen. Each step does its work and names the
// next. A run ends in one of three: kSucceeded only when the device reports the carried version
// after the upgrade; kFailed; or kUnconfirmed, when the device took the firmware (or could not
// be asked whether it did) but its new version could not be read: its page stayed down, the
// search after its restart did not find it, or its MAC address answered from two addresses.
// kEnd is the window given back after any of them.
enum class UpgradeStep {
  kStart,
  kUpgradeModeReboot,
  kUpgradeModeWait,
  kAddressCheck,
  kUpload,
  kConfirm,
  kNormalReboot,
  kRebootWait,
  kInstallWait,
  kRediscover,
  kReadVersion,
  kRefresh,
  kFailed,
  kUnconfirmed,
  kSucceeded,
  kEnd,
};

// The step's name as the run's journal shows it: "Upload", "RebootWait" ...
[[nodiscard]] const char* UpgradeStepName(UpgradeStep step);

// Told of each step of a run as it begins, and of the step the run ended in, on the run's
// thread; null (the default) tells nobody.
using UpgradeStepObserver = void (*)(UpgradeStep step);
extern UpgradeStepObserver g_upgradeStepObserver;

// Pauses of the sequence.
inline constexpr std::uint32_t kUpgradeModeRebootPauseMs = 15000;
inline constexpr std::uint32_t kUploadCheckPauseMs = 2000;
inline constexpr std::uint32_t kNormalRebootPauseMs = 6000;
inline constexpr std::uint32_t kInstallPauseMs = 60000;
inline constexpr std::uint32_t kRefreshPauseMs = 1000;
inline constexpr std::uint32_t kProgressSliceMs = 1000;
// How many targeted searches look for the device after the final reboot.
inline constexpr std::int32_t kRediscoverAttempts = 2;
// After the upgrade the device's status page is read until it shows a version, while its pages
// come back up: a try, then a pause, for as long as this window lasts.
inline constexpr std::uint32_t kVersionReadWindowMs = 30000;
inline constexpr std::uint32_t kVersionReadPauseMs = 5000;

// The device to upgrade: its address (host byte order) and its record (a row of g_devices, the
// device list's row of the same number, or g_manualDevice for a typed address). Written by
// SetUpgradeTarget right before the worker starts.
extern std::uint32_t g_upgradeAddress;
extern DeviceRecord* g_upgradeDevice;
// The record of a device reached by a typed address.
extern DeviceRecord g_manualDevice;
// 1 from the start of the worker until the window has been given back; read by the window when
// the user closes it.
extern std::atomic<int> g_upgradeRunning;

// Pauses `totalMs`, moving the progress bar once a second from 0 to 100.
void WaitWithProgress(WindowOps& window, std::uint32_t totalMs);
// The sequence itself, without the thread: the step the run ended in (kSucceeded, kFailed or
// kUnconfirmed).
UpgradeStep RunUpgrade(WindowOps& window);
// Whether the image the upload would send this device is carried: a device that wants upgrade
// mode would be sent the alternate image.
[[nodiscard]] bool UpgradeImageCarried(const DeviceRecord& record);

#include "upgrade/upgrade_sequence.h"

#include <cstring>

#include "discovery/discovery_protocol.h"
#include "link/device_requests.h"
#include "link/firmware_images.h"
#include "link/firmware_upload.h"
#include "platform/clock.h"
#include "platform/sleep_inhibitor.h"
#include "platform/socket.h"
#include "upgrade/upgrade_texts.h"
#include "wizard/wizard_pages.h"

std::uint32_t g_upgradeAddress = 0;
DeviceRecord* g_upgradeDevice = nullptr;
DeviceRecord g_manualDevice = {};
std::atomic<int> g_upgradeRunning{0};

namespace {

// One run's state: the address the requests go to, which may change after the reboot into
// upgrade mode, and the record being upgraded.
struct Run {
  WindowOps& window;
  DeviceRecord& record;
  std::uint32_t address;  // host byte order
  bool fromList;
};

void Status(WindowOps& window, const char* text) {
  window.SetText(Control::StatusLine, text);
}

UpgradeStep Fail(WindowOps& window, const char* status, const char* message) {
  Status(window, status);
  window.MessageBox(message, MessageButtons::kOk);
  return UpgradeStep::kFailed;
}

// The image the upload will send: the alternate one for a device that wants upgrade mode.
bool UploadImageCarried(const DeviceRecord& record) {
  return SlotHoldsImage(record.needsUpgradeMode != 0 ? g_alternateImage : g_primaryImage);
}

// One targeted search for the record's MAC address; true when the device answered.
bool FindAgain(Run& run, DeviceRecord* found) {
  std::memset(found, 0, sizeof *found);
  return DiscoverDevices(run.window, found, run.record.mac, 1) == 1;
}

UpgradeStep RebootIntoUpgradeMode(Run& run) {
  Status(run.window, kRebootingToUpgradeModeText);
  run.window.RepaintNow();
  if (ResetDevice(ResetToUpgradeMode, HostToNet32(run.address)) != 0) {
    return Fail(run.window, kUpgradeModeRebootFailedStatus, kUpgradeModeRebootFailedMessage);
  }
  WaitWithProgress(run.window, kUpgradeModeRebootPauseMs);
  if (!run.fromList) {
    return UpgradeStep::kUpload;
  }
  Status(run.window, kCheckingAddressText);
  g_searchAttempt = 1;
  g_searchAttempts = 1;
  DeviceRecord found;
  if (!FindAgain(run, &found)) {
    return Fail(run.window, kNotFoundAfterRebootStatus, kNotFoundAfterRebootMessage);
  }
  if (found.address != run.record.address) {
    run.address = found.address;
    run.record.address = found.address;
  }
  return UpgradeStep::kUpload;
}

UpgradeStep Upload(Run& run) {
  Status(run.window, kUploadingText);
  run.window.RepaintNow();
  if (UploadFirmware(&run.window, HostToNet32(run.address), run.record.needsUpgradeMode) != 0) {
    return Fail(run.window, kUploadFailedStatus, kUploadFailedMessage);
  }
  Status(run.window, kConfirmingText);
  run.window.RepaintNow();
  WaitWithProgress(run.window, kUploadCheckPauseMs);
  if (CheckUploadStatus(HostToNet32(run.address)) != 0) {
    return Fail(run.window, kUploadRejectedStatus, kUploadRejectedMessage);
  }
  return UpgradeStep::kNormalReboot;
}

void RebootIntoNormalMode(Run& run) {
  Status(run.window, kRebootingText);
  run.window.RepaintNow();
  if (ResetDevice(ResetToNormalMode, HostToNet32(run.address)) != 0) {
    // Not a failure: once the user has power-cycled the device, the run goes on.
    run.window.MessageBox(kNormalRebootFailedMessage, MessageButtons::kOk);
  }
  WaitWithProgress(run.window, kNormalRebootPauseMs);
  Status(run.window, kInstallingText);
  run.window.RepaintNow();
}

UpgradeStep Rediscover(Run& run) {
  g_searchAttempts = kRediscoverAttempts;
  g_searchAttempt = 1;
  DeviceRecord found;
  while (!FindAgain(run, &found)) {
    ++g_searchAttempt;
    if (g_searchAttempt > g_searchAttempts) {
      return Fail(run.window, kNotFoundAfterUpgradeStatus, kNotFoundAfterUpgradeMessage);
    }
  }
  run.record = found;
  ClassifyDevice(run.window, &run.record, g_selectedDevice);
  run.window.SetProgress(Control::ProgressBar, 100);
  run.window.RepaintNow();
  Sleep(kRefreshPauseMs);
  Status(run.window, kUpgradeSucceededText);
  return UpgradeStep::kSucceeded;
}

}  // namespace

UpgradeStep RunUpgrade(WindowOps& window) {
  DeviceRecord& record = *g_upgradeDevice;
  Run run{window, record, g_upgradeAddress, &record != &g_manualDevice && g_selectedDevice != -1};
  window.SetProgress(Control::ProgressBar, 0);
  window.RepaintNow();

  // A device that wants upgrade mode would be sent the alternate image, which this program
  // may not carry: then nothing is sent at all, rather than leaving the device waiting in
  // upgrade mode for an upload that cannot come.
  if (!UploadImageCarried(record)) {
    return Fail(window, kUploadFailedStatus, kUploadFailedMessage);
  }
  if (record.needsUpgradeMode != 0 && RebootIntoUpgradeMode(run) == UpgradeStep::kFailed) {
    return UpgradeStep::kFailed;
  }
  if (Upload(run) == UpgradeStep::kFailed) {
    return UpgradeStep::kFailed;
  }
  RebootIntoNormalMode(run);
  if (!run.fromList) {
    WaitWithProgress(window, kInstallPauseMs);
    Status(window, kUpgradeSucceededText);
    window.SetProgress(Control::ProgressBar, 100);
    return UpgradeStep::kSucceeded;
  }
  return Rediscover(run);
}

void UpgradeThread(void* parameter) {
  WindowOps& window = *static_cast<WindowOps*>(parameter);
  {
    // The computer must not suspend in the middle of the upload or the reboot waits.
    SleepInhibitorGuard stayAwake;
    (void)RunUpgrade(window);
  }
  FinishUpgradeUi(window);
}

void WaitWithProgress(WindowOps& window, std::uint32_t totalMs) {
  window.SetProgress(Control::ProgressBar, 0);
  window.RepaintNow();
  std::uint32_t elapsed = 0;
  while (elapsed < totalMs) {
    const std::uint32_t left = totalMs - elapsed;
    const std::uint32_t step = left < kProgressSliceMs ? left : kProgressSliceMs;
    Sleep(step);
    elapsed += step;
    const auto position = static_cast<int>(std::uint64_t{elapsed} * 100 / totalMs);
    window.SetProgress(Control::ProgressBar, position);
    window.RepaintNow();
  }
}

void FinishUpgradeUi(WindowOps& window) {
  window.Show(Control::ProgressBar, false);
  window.Enable(Control::BackButton, true);
  SetBusyCursor(window, false);
  window.RepaintNow();
  g_upgradeRunning = 0;
}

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
// upgrade mode, the record being upgraded, and the record the final search found.
struct Run {
  WindowOps& window;
  DeviceRecord& record;
  std::uint32_t address;  // host byte order
  bool fromList;
  DeviceRecord found;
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
bool FindAgain(Run& run) {
  ClearDeviceRecord(&run.found);
  return DiscoverDevices(run.window, &run.found, run.record.mac, 1) == 1;
}

// Does one step of the run and says which comes next.
UpgradeStep Advance(Run& run, UpgradeStep step) {
  WindowOps& window = run.window;
  switch (step) {
    case UpgradeStep::kStart:
      // A device that wants upgrade mode would be sent the alternate image, which this
      // program may not carry: then nothing is sent at all, rather than leaving the device
      // waiting in upgrade mode for an upload that cannot come.
      if (!UploadImageCarried(run.record)) {
        return Fail(window, kUploadFailedStatus, kUploadFailedMessage);
      }
      return run.record.needsUpgradeMode != 0 ? UpgradeStep::kUpgradeModeReboot
                                              : UpgradeStep::kUpload;

    case UpgradeStep::kUpgradeModeReboot:
      Status(window, kRebootingToUpgradeModeText);
      window.RepaintNow();
      if (ResetDevice(ResetToUpgradeMode, HostToNet32(run.address)) != 0) {
        return Fail(window, kUpgradeModeRebootFailedStatus, kUpgradeModeRebootFailedMessage);
      }
      return UpgradeStep::kUpgradeModeWait;

    case UpgradeStep::kUpgradeModeWait:
      WaitWithProgress(window, kUpgradeModeRebootPauseMs);
      return run.fromList ? UpgradeStep::kAddressCheck : UpgradeStep::kUpload;

    case UpgradeStep::kAddressCheck:
      Status(window, kCheckingAddressText);
      g_searchAttempt = 1;
      g_searchAttempts = 1;
      if (!FindAgain(run)) {
        return Fail(window, kNotFoundAfterRebootStatus, kNotFoundAfterRebootMessage);
      }
      // Only the address is taken over.
      if (run.found.address != run.record.address) {
        run.address = run.found.address;
        run.record.address = run.found.address;
      }
      return UpgradeStep::kUpload;

    case UpgradeStep::kUpload:
      Status(window, kUploadingText);
      window.RepaintNow();
      if (UploadFirmware(&window, HostToNet32(run.address), run.record.needsUpgradeMode) != 0) {
        return Fail(window, kUploadFailedStatus, kUploadFailedMessage);
      }
      return UpgradeStep::kConfirm;

    case UpgradeStep::kConfirm:
      Status(window, kConfirmingText);
      window.RepaintNow();
      WaitWithProgress(window, kUploadCheckPauseMs);
      if (CheckUploadStatus(HostToNet32(run.address)) != 0) {
        return Fail(window, kUploadRejectedStatus, kUploadRejectedMessage);
      }
      return UpgradeStep::kNormalReboot;

    case UpgradeStep::kNormalReboot:
      Status(window, kRebootingText);
      window.RepaintNow();
      if (ResetDevice(ResetToNormalMode, HostToNet32(run.address)) != 0) {
        // Not a failure: once the user has power-cycled the device, the run goes on.
        window.MessageBox(kNormalRebootFailedMessage, MessageButtons::kOk);
      }
      return UpgradeStep::kRebootWait;

    case UpgradeStep::kRebootWait:
      WaitWithProgress(window, kNormalRebootPauseMs);
      Status(window, kInstallingText);
      window.RepaintNow();
      return run.fromList ? UpgradeStep::kRediscover : UpgradeStep::kInstallWait;

    case UpgradeStep::kInstallWait:
      // A device reached by a typed address is not looked for again.
      WaitWithProgress(window, kInstallPauseMs);
      Status(window, kUpgradeSucceededText);
      window.SetProgress(Control::ProgressBar, 100);
      return UpgradeStep::kSucceeded;

    case UpgradeStep::kRediscover:
      g_searchAttempts = kRediscoverAttempts;
      for (g_searchAttempt = 1; g_searchAttempt <= g_searchAttempts; ++g_searchAttempt) {
        if (FindAgain(run)) {
          return UpgradeStep::kRefresh;
        }
      }
      return Fail(window, kNotFoundAfterUpgradeStatus, kNotFoundAfterUpgradeMessage);

    case UpgradeStep::kRefresh:
      run.record = run.found;
      ClassifyDevice(window, &run.record, g_selectedDevice);
      window.SetProgress(Control::ProgressBar, 100);
      window.RepaintNow();
      Sleep(kRefreshPauseMs);
      Status(window, kUpgradeSucceededText);
      return UpgradeStep::kSucceeded;

    case UpgradeStep::kFailed:
    case UpgradeStep::kSucceeded:
    case UpgradeStep::kEnd:
      break;
  }
  return step;
}

bool Over(UpgradeStep step) {
  return step == UpgradeStep::kFailed || step == UpgradeStep::kSucceeded ||
         step == UpgradeStep::kEnd;
}

}  // namespace

UpgradeStep RunUpgrade(WindowOps& window) {
  DeviceRecord& record = *g_upgradeDevice;
  Run run{
      window, record, g_upgradeAddress, &record != &g_manualDevice && g_selectedDevice != -1, {}};
  window.SetProgress(Control::ProgressBar, 0);
  window.RepaintNow();
  UpgradeStep step = UpgradeStep::kStart;
  while (!Over(step)) {
    step = Advance(run, step);
  }
  return step;
}

void UpgradeThread(void* parameter) {
  WindowOps& window = *static_cast<WindowOps*>(parameter);
  {
    // The computer must not suspend in the middle of the upload or the reboot waits.
    SleepInhibitorGuard stayAwake;
    (void)RunUpgrade(window);
  }
  // End: the window goes back to the user, whichever way the run ended.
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

#include "upgrade/upgrade_sequence.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "discovery/device_probe.h"
#include "discovery/discovery_protocol.h"
#include "link/device_requests.h"
#include "link/firmware_images.h"
#include "link/firmware_upload.h"
#include "link/run_journal.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/translation.h"
#include "upgrade/upgrade_texts.h"

std::uint32_t g_upgradeAddress = 0;
DeviceRecord* g_upgradeDevice = nullptr;
DeviceRecord g_manualDevice = {};
std::atomic<int> g_upgradeRunning{0};
UpgradeStepObserver g_upgradeStepObserver = nullptr;

namespace {

// One run's state: the address the requests go to, which may change after the reboot into
// upgrade mode, the record being upgraded, the record the final search found, and what the
// device's page showed when it was read after the upgrade.
struct Run {
  WindowOps& window;
  DeviceRecord& record;
  std::uint32_t address;  // host byte order
  std::int32_t row;       // the record's row of the device list; -1 for a typed address
  DeviceRecord found;
  DeviceRecord reading;
  bool versionRead;
};

// The row of the device list that holds the record; -1 when no row does (g_manualDevice).
std::int32_t ListedRow(const DeviceRecord& record) {
  for (std::int32_t row = 0; row < kMaxDevices; ++row) {
    if (&g_devices[row] == &record) {
      return row;
    }
  }
  return -1;
}

void Status(WindowOps& window, const char* text) {
  window.SetText(Control::StatusLine, text);
}

UpgradeStep Fail(WindowOps& window, const char* status, const char* message) {
  Status(window, status);
  window.MessageBox(message, MessageButtons::kOk);
  return UpgradeStep::kFailed;
}

// One targeted search for the record's MAC address, from the address the requests went to;
// true when the device answered (run.found's twinAddress then tells whether another address
// answered too).
bool FindAgain(Run& run) {
  ClearDeviceRecord(&run.found);
  return FindDeviceAgain(run.window, run.record.mac, run.address, &run.found) == 1;
}

// The message for the record's MAC address at the two addresses run.found names, in `format`.
std::string SameMacMessage(const Run& run, const char* format) {
  char mac[kMacTextCapacity] = {};
  char address[kDottedAddressCapacity] = {};
  char other[kDottedAddressCapacity] = {};
  FormatMac(run.record.mac, mac, sizeof mac);
  FormatDottedAddress(run.found.address, address, sizeof address);
  FormatDottedAddress(run.found.twinAddress, other, sizeof other);
  char message[768] = {};
  std::snprintf(message, sizeof message, Translate(format), mac, address, other);
  return message;
}

// The device took the firmware, but what it runs now cannot be seen: it may be installing.
UpgradeStep Unconfirmed(WindowOps& window, const char* status, const char* message) {
  Status(window, status);
  window.MessageBox(message, MessageButtons::kOk);
  return UpgradeStep::kUnconfirmed;
}

// One reading of the device's status page at `address`, as the search's probe reads it: the
// page must name the model and show the record's MAC address. True when it also showed a
// firmware version; `reading` then holds it with the page's flags.
bool ReadInstalledVersion(const DeviceRecord& record, std::uint32_t address,
                          DeviceRecord* reading) {
  *reading = record;
  reading->address = address;
  std::memset(reading->versionText, 0, sizeof reading->versionText);
  return ProbeDevice(reading) == 0 && !IsUnknownVersion(ReadVersion(reading->versionText, 1));
}

// Tries to read the version until the window is over, pausing between tries; the bar shows
// the part of the window the pauses made have taken, so it rises the same way however long
// the tries take. True once a version was read.
bool ReadVersionWhilePagesComeBack(Run& run, std::uint32_t address, const DeviceRecord& record) {
  WindowOps& window = run.window;
  window.SetProgress(Control::ProgressBar, 0);
  window.RepaintNow();
  const std::int64_t start = MonotonicMicroseconds();
  const std::int64_t windowUs = std::int64_t{kVersionReadWindowMs} * 1000;
  const std::int64_t pauseUs = std::int64_t{kVersionReadPauseMs} * 1000;
  std::int64_t paused = 0;
  for (;;) {
    if (ReadInstalledVersion(record, address, &run.reading)) {
      return true;
    }
    // No try starts once the window would be over by the end of the pause. The time passed
    // holds the pauses made, as each Sleep lasts at least its pause on this clock.
    const std::int64_t elapsed = MonotonicMicroseconds() - start;
    if (elapsed + pauseUs >= windowUs) {
      return false;
    }
    Sleep(kVersionReadPauseMs);
    paused += pauseUs;
    window.SetProgress(Control::ProgressBar, static_cast<int>(paused * 100 / windowUs));
    window.RepaintNow();
  }
}

// The outcome the user reads, from what the device's page showed after the upgrade.
UpgradeStep Judge(Run& run) {
  WindowOps& window = run.window;
  if (!run.versionRead) {
    return Unconfirmed(window, kVersionUnreadStatus, kVersionUnreadMessage);
  }
  if (run.record.versionStatus != VersionSame) {
    char runs[48] = {};
    char carried[48] = {};
    FormatVersion(ReadVersion(run.record.versionText, 1), runs, sizeof runs);
    FormatVersion(ReadVersion(g_primaryImageVersion, 0), carried, sizeof carried);
    char status[160] = {};
    char message[512] = {};
    std::snprintf(status, sizeof status, Translate(kOtherVersionStatusFormat), runs);
    std::snprintf(message, sizeof message, Translate(kOtherVersionMessageFormat), runs, carried);
    return Fail(window, status, message);
  }
  window.SetProgress(Control::ProgressBar, 100);
  window.RepaintNow();
  Sleep(kRefreshPauseMs);
  Status(window, kUpgradeSucceededText);
  return UpgradeStep::kSucceeded;
}

// Does one step of the run and says which comes next.
UpgradeStep Advance(Run& run, UpgradeStep step) {
  WindowOps& window = run.window;
  switch (step) {
    case UpgradeStep::kStart:
      // A device that wants upgrade mode would be sent the alternate image, which this
      // program may not carry: then nothing is sent at all, rather than leaving the device
      // waiting in upgrade mode for an upload that cannot come. The pre-flight refuses such a
      // device already; this keeps the run itself safe.
      if (!UpgradeImageCarried(run.record)) {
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
      return run.row != -1 ? UpgradeStep::kAddressCheck : UpgradeStep::kUpload;

    case UpgradeStep::kAddressCheck:
      Status(window, kCheckingAddressText);
      g_searchAttempt = 1;
      g_searchAttempts = 1;
      if (!FindAgain(run)) {
        return Fail(window, kNotFoundAfterRebootStatus, kNotFoundAfterRebootMessage);
      }
      if (run.found.twinAddress != 0) {
        return Fail(window, kSameMacInUpgradeModeStatus,
                    SameMacMessage(run, kSameMacInUpgradeModeFormat).c_str());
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
      // Done only once the device has acknowledged every byte: a failure leaves it without the
      // whole image, so nothing was installed.
      if (UploadFirmware(&window, HostToNet32(run.address), run.record.needsUpgradeMode) != 0) {
        return Fail(window, kUploadFailedStatus, kUploadNotReceivedMessage);
      }
      return UpgradeStep::kConfirm;

    case UpgradeStep::kConfirm: {
      Status(window, kConfirmingText);
      window.RepaintNow();
      WaitWithProgress(window, kUploadCheckPauseMs);
      bool noAnswer = false;
      if (CheckUploadStatus(HostToNet32(run.address), &noAnswer) != 0) {
        if (noAnswer) {
          // The device may be busy installing what it took: no reset, and it is left alone.
          Status(window, kUploadCheckNoAnswerStatus);
          window.MessageBox(kUploadCheckNoAnswerMessage, MessageButtons::kOk);
          return UpgradeStep::kUnconfirmed;
        }
        return Fail(window, kUploadRejectedStatus, kUploadRejectedMessage);
      }
      return UpgradeStep::kNormalReboot;
    }

    case UpgradeStep::kNormalReboot:
      Status(window, kRebootingText);
      window.RepaintNow();
      if (ResetDevice(ResetToNormalMode, HostToNet32(run.address)) != 0) {
        // Not a failure: once the user has power-cycled the device, the run goes on. A window
        // with nobody at it to do that answers Cancel: the device took the firmware, and the
        // run ends there.
        if (window.MessageBox(kNormalRebootFailedMessage, MessageButtons::kOk) !=
            MessageChoice::kOk) {
          return UpgradeStep::kUnconfirmed;
        }
      }
      return UpgradeStep::kRebootWait;

    case UpgradeStep::kRebootWait:
      WaitWithProgress(window, kNormalRebootPauseMs);
      Status(window, kInstallingText);
      window.RepaintNow();
      return run.row != -1 ? UpgradeStep::kRediscover : UpgradeStep::kInstallWait;

    case UpgradeStep::kInstallWait:
      // A device reached by a typed address is not looked for again: its page is read where
      // it was.
      WaitWithProgress(window, kInstallPauseMs);
      return UpgradeStep::kReadVersion;

    case UpgradeStep::kRediscover:
      g_searchAttempts = kRediscoverAttempts;
      for (g_searchAttempt = 1; g_searchAttempt <= g_searchAttempts; ++g_searchAttempt) {
        if (FindAgain(run)) {
          char dotted[kDottedAddressCapacity] = {};
          FormatDottedAddress(run.found.address, dotted, sizeof dotted);
          JournalNote("found again at %s, attempt %d", dotted, g_searchAttempt);
          // Which of the two runs the new firmware cannot be told: neither version counts. The
          // record keeps the other address, so its row is marked and not upgraded again as it
          // is.
          if (run.found.twinAddress != 0) {
            run.record.twinAddress =
                run.found.address == run.record.address ? run.found.twinAddress : run.found.address;
            ClassifyDevice(window, &run.record, run.row);
            return Unconfirmed(window, kSameMacAfterUpgradeStatus,
                               SameMacMessage(run, kSameMacAfterUpgradeFormat).c_str());
          }
          return UpgradeStep::kReadVersion;
        }
      }
      // It took the firmware and may well run it by now, but nobody saw it: not a failure.
      return Unconfirmed(window, kMissingAfterUpgradeStatus, kMissingAfterUpgradeMessage);

    case UpgradeStep::kReadVersion:
      // Only a version the device shows counts: the run ended is no proof of the upgrade.
      Status(window, kReadingVersionText);
      window.RepaintNow();
      if (run.row != -1) {
        run.versionRead = ReadVersionWhilePagesComeBack(run, run.found.address, run.found);
      } else {
        run.versionRead = ReadVersionWhilePagesComeBack(run, run.address, run.record);
      }
      return UpgradeStep::kRefresh;

    case UpgradeStep::kRefresh:
      // The record takes what was seen after the upgrade: from the list, the record the search
      // found, with the version its page showed.
      if (run.row != -1) {
        run.record = run.found;
      }
      if (run.versionRead) {
        std::memcpy(run.record.versionText, run.reading.versionText, sizeof run.record.versionText);
        run.record.passwordRequired = run.reading.passwordRequired;
        run.record.addressIsDynamic = run.reading.addressIsDynamic;
      } else {
        std::memset(run.record.versionText, 0, sizeof run.record.versionText);
      }
      ClassifyDevice(window, &run.record, run.row);
      window.RepaintNow();
      return Judge(run);

    case UpgradeStep::kFailed:
    case UpgradeStep::kUnconfirmed:
    case UpgradeStep::kSucceeded:
    case UpgradeStep::kEnd:
      break;
  }
  return step;
}

bool Over(UpgradeStep step) {
  return step == UpgradeStep::kFailed || step == UpgradeStep::kUnconfirmed ||
         step == UpgradeStep::kSucceeded || step == UpgradeStep::kEnd;
}

}  // namespace

const char* UpgradeStepName(UpgradeStep step) {
  switch (step) {
    case UpgradeStep::kStart:
      return "Start";
    case UpgradeStep::kUpgradeModeReboot:
      return "UpgradeModeReboot";
    case UpgradeStep::kUpgradeModeWait:
      return "UpgradeModeWait";
    case UpgradeStep::kAddressCheck:
      return "AddressCheck";
    case UpgradeStep::kUpload:
      return "Upload";
    case UpgradeStep::kConfirm:
      return "Confirm";
    case UpgradeStep::kNormalReboot:
      return "NormalReboot";
    case UpgradeStep::kRebootWait:
      return "RebootWait";
    case UpgradeStep::kInstallWait:
      return "InstallWait";
    case UpgradeStep::kRediscover:
      return "Rediscover";
    case UpgradeStep::kReadVersion:
      return "ReadVersion";
    case UpgradeStep::kRefresh:
      return "Refresh";
    case UpgradeStep::kFailed:
      return "Failed";
    case UpgradeStep::kUnconfirmed:
      return "Unconfirmed";
    case UpgradeStep::kSucceeded:
      return "Succeeded";
    case UpgradeStep::kEnd:
      return "End";
  }
  return "?";
}

bool UpgradeImageCarried(const DeviceRecord& record) {
  return SlotHoldsImage(record.needsUpgradeMode != 0 ? g_alternateImage : g_primaryImage);
}

UpgradeStep RunUpgrade(WindowOps& window) {
  DeviceRecord& record = *g_upgradeDevice;
  Run run{window, record, g_upgradeAddress, ListedRow(record), {}, {}, false};
  window.SetProgress(Control::ProgressBar, 0);
  window.RepaintNow();
  UpgradeStep step = UpgradeStep::kStart;
  while (!Over(step)) {
    JournalNote("step %s", UpgradeStepName(step));
    if (g_upgradeStepObserver != nullptr) {
      g_upgradeStepObserver(step);
    }
    step = Advance(run, step);
  }
  if (g_upgradeStepObserver != nullptr) {
    g_upgradeStepObserver(step);
  }
  JournalNote("step %s; the device reports version \"%s\"", UpgradeStepName(step),
              run.versionRead ? run.record.versionText : "(not read)");
  return step;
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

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

namespace {

// One run's state: the address the requests go to, which may change after the reboot into
// upgrade mode, the record being upgraded, the record the final search found, and what the
// device's page showed when it was read after the upgrade.
struct Run {
  UpgradeRun& of;
  UpgradeSink& sink;
  DeviceLink link;
  DeviceRecord& record;
  std::uint32_t address;  // host byte order
  bool listed;
  DeviceRecord found;
  DeviceRecord reading;
  bool versionRead;
  SearchAttempt attempt;
};

UpgradeStep Fail(RunSink& sink, const char* status, const char* message) {
  sink.Status(status);
  sink.Message(message);
  return UpgradeStep::kFailed;
}

// One targeted search for the record's MAC address, from the address the requests went to;
// true when the device answered (run.found's twinAddress then tells whether another address
// answered too).
bool FindAgain(Run& run) {
  ClearDeviceRecord(&run.found);
  return FindDeviceAgain(*run.of.channel, &run.of.journal, run.sink, run.attempt, run.record.mac,
                         run.address, &run.found) == 1;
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
UpgradeStep Unconfirmed(RunSink& sink, const char* status, const char* message) {
  sink.Status(status);
  sink.Message(message);
  return UpgradeStep::kUnconfirmed;
}

// One reading of the device's status page at `address`, as the search's probe reads it: the
// page must name the model and show the record's MAC address. True when it also showed a
// firmware version; `reading` then holds it with the page's flags.
bool ReadInstalledVersion(const DeviceLink& link, const DeviceRecord& record, std::uint32_t address,
                          DeviceRecord* reading) {
  *reading = record;
  reading->address = address;
  std::memset(reading->versionText, 0, sizeof reading->versionText);
  return ProbeDevice(link, reading) == 0 && !IsUnknownVersion(ReadVersion(reading->versionText, 1));
}

// Tries to read the version until the window is over, pausing between tries; the bar shows
// the part of the window the pauses made have taken, so it rises the same way however long
// the tries take. True once a version was read.
bool ReadVersionWhilePagesComeBack(Run& run, std::uint32_t address, const DeviceRecord& record) {
  RunSink& sink = run.sink;
  sink.Progress(0);
  const std::int64_t start = MonotonicMicroseconds();
  const std::int64_t windowUs = std::int64_t{kVersionReadWindowMs} * 1000;
  const std::int64_t pauseUs = std::int64_t{kVersionReadPauseMs} * 1000;
  std::int64_t paused = 0;
  for (;;) {
    if (ReadInstalledVersion(run.link, record, address, &run.reading)) {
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
    sink.Progress(static_cast<int>(paused * 100 / windowUs));
  }
}

// The outcome the user reads, from what the device's page showed after the upgrade.
UpgradeStep Judge(Run& run) {
  RunSink& sink = run.sink;
  if (!run.versionRead) {
    return Unconfirmed(sink, kVersionUnreadStatus, kVersionUnreadMessage);
  }
  if (run.record.versionStatus != VersionSame) {
    char runs[48] = {};
    char carried[48] = {};
    FormatVersion(ReadVersion(run.record.versionText, 1), runs, sizeof runs);
    FormatVersion(ReadVersion(g_carriedImage.primaryVersion, 0), carried, sizeof carried);
    char status[160] = {};
    char message[512] = {};
    std::snprintf(status, sizeof status, Translate(kOtherVersionStatusFormat), runs);
    std::snprintf(message, sizeof message, Translate(kOtherVersionMessageFormat), runs, carried);
    return Fail(sink, status, message);
  }
  sink.Progress(100);
  Sleep(kRefreshPauseMs);
  sink.Status(kUpgradeSucceededText);
  return UpgradeStep::kSucceeded;
}

// Does one step of the run and says which comes next.
UpgradeStep Advance(Run& run, UpgradeStep step) {
  RunSink& sink = run.sink;
  switch (step) {
    case UpgradeStep::kStart:
      // A device that wants upgrade mode would be sent the alternate image, which this
      // program may not carry: then nothing is sent at all, rather than leaving the device
      // waiting in upgrade mode for an upload that cannot come. The pre-flight refuses such a
      // device already; this keeps the run itself safe.
      if (!UpgradeImageCarried(run.record)) {
        return Fail(sink, kUploadFailedStatus, kUploadFailedMessage);
      }
      return run.record.needsUpgradeMode != 0 ? UpgradeStep::kUpgradeModeReboot
                                              : UpgradeStep::kUpload;

    case UpgradeStep::kUpgradeModeReboot:
      sink.Status(kRebootingToUpgradeModeText);
      if (ResetDevice(run.link, ResetToUpgradeMode, HostToNet32(run.address)) != 0) {
        return Fail(sink, kUpgradeModeRebootFailedStatus, kUpgradeModeRebootFailedMessage);
      }
      return UpgradeStep::kUpgradeModeWait;

    case UpgradeStep::kUpgradeModeWait:
      WaitWithProgress(sink, kUpgradeModeRebootPauseMs);
      return run.listed ? UpgradeStep::kAddressCheck : UpgradeStep::kUpload;

    case UpgradeStep::kAddressCheck:
      sink.Status(kCheckingAddressText);
      run.attempt = SearchAttempt{1, 1};
      if (!FindAgain(run)) {
        return Fail(sink, kNotFoundAfterRebootStatus, kNotFoundAfterRebootMessage);
      }
      if (run.found.twinAddress != 0) {
        return Fail(sink, kSameMacInUpgradeModeStatus,
                    SameMacMessage(run, kSameMacInUpgradeModeFormat).c_str());
      }
      // Only the address is taken over.
      if (run.found.address != run.record.address) {
        run.address = run.found.address;
        run.record.address = run.found.address;
      }
      return UpgradeStep::kUpload;

    case UpgradeStep::kUpload:
      sink.Status(kUploadingText);
      // Done only once the device has acknowledged every byte: a failure leaves it without the
      // whole image, so nothing was installed.
      if (UploadFirmware(run.link, HostToNet32(run.address), run.record.needsUpgradeMode) != 0) {
        return Fail(sink, kUploadFailedStatus, kUploadNotReceivedMessage);
      }
      return UpgradeStep::kConfirm;

    case UpgradeStep::kConfirm: {
      sink.Status(kConfirmingText);
      WaitWithProgress(sink, kUploadCheckPauseMs);
      bool noAnswer = false;
      if (CheckUploadStatus(run.link, HostToNet32(run.address), &noAnswer) != 0) {
        if (noAnswer) {
          // The device may be busy installing what it took: no reset, and it is left alone.
          sink.Status(kUploadCheckNoAnswerStatus);
          sink.Message(kUploadCheckNoAnswerMessage);
          return UpgradeStep::kUnconfirmed;
        }
        return Fail(sink, kUploadRejectedStatus, kUploadRejectedMessage);
      }
      return UpgradeStep::kNormalReboot;
    }

    case UpgradeStep::kNormalReboot:
      sink.Status(kRebootingText);
      if (ResetDevice(run.link, ResetToNormalMode, HostToNet32(run.address)) != 0) {
        // Not a failure: once the user has power-cycled the device, the run goes on. A window
        // with nobody at it to do that answers Cancel: the device took the firmware, and the
        // run ends there.
        if (sink.Ask(kNormalRebootFailedMessage, MessageButtons::kOk) != MessageChoice::kOk) {
          return UpgradeStep::kUnconfirmed;
        }
      }
      return UpgradeStep::kRebootWait;

    case UpgradeStep::kRebootWait:
      WaitWithProgress(sink, kNormalRebootPauseMs);
      sink.Status(kInstallingText);
      return run.listed ? UpgradeStep::kRediscover : UpgradeStep::kInstallWait;

    case UpgradeStep::kInstallWait:
      // A device reached by a typed address is not looked for again: its page is read where
      // it was.
      WaitWithProgress(sink, kInstallPauseMs);
      return UpgradeStep::kReadVersion;

    case UpgradeStep::kRediscover:
      for (int attempt = 1; attempt <= kRediscoverAttempts; ++attempt) {
        run.attempt = SearchAttempt{attempt, kRediscoverAttempts};
        if (FindAgain(run)) {
          char dotted[kDottedAddressCapacity] = {};
          FormatDottedAddress(run.found.address, dotted, sizeof dotted);
          run.of.journal.Note("found again at %s, attempt %d", dotted, attempt);
          // Which of the two runs the new firmware cannot be told: neither version counts. The
          // record keeps the other address, so its row is marked and not upgraded again as it
          // is.
          if (run.found.twinAddress != 0) {
            run.record.twinAddress =
                run.found.address == run.record.address ? run.found.twinAddress : run.found.address;
            ClassifyVersion(&run.record);
            run.sink.DeviceRead(run.record);
            return Unconfirmed(sink, kSameMacAfterUpgradeStatus,
                               SameMacMessage(run, kSameMacAfterUpgradeFormat).c_str());
          }
          return UpgradeStep::kReadVersion;
        }
      }
      // It took the firmware and may well run it by now, but nobody saw it: not a failure.
      return Unconfirmed(sink, kMissingAfterUpgradeStatus, kMissingAfterUpgradeMessage);

    case UpgradeStep::kReadVersion:
      // Only a version the device shows counts: the run ended is no proof of the upgrade.
      sink.Status(kReadingVersionText);
      if (run.listed) {
        run.versionRead = ReadVersionWhilePagesComeBack(run, run.found.address, run.found);
      } else {
        run.versionRead = ReadVersionWhilePagesComeBack(run, run.address, run.record);
      }
      return UpgradeStep::kRefresh;

    case UpgradeStep::kRefresh:
      // The record takes what was seen after the upgrade: from the list, the record the search
      // found, with the version its page showed.
      run.of.readAfterUpgrade = true;
      if (run.listed) {
        // The adapters that heard the device stay those of the search: the run went through the
        // first of them, and the targeted search that found the device again names only that.
        std::uint32_t heardOn[kMaxHeardOn];
        std::memcpy(heardOn, run.record.heardOn, sizeof heardOn);
        run.record = run.found;
        if (heardOn[0] != 0) {
          std::memcpy(run.record.heardOn, heardOn, sizeof heardOn);
        }
      }
      if (run.versionRead) {
        std::memcpy(run.record.versionText, run.reading.versionText, sizeof run.record.versionText);
        run.record.passwordRequired = run.reading.passwordRequired;
        run.record.addressIsDynamic = run.reading.addressIsDynamic;
      } else {
        std::memset(run.record.versionText, 0, sizeof run.record.versionText);
      }
      ClassifyVersion(&run.record);
      run.sink.DeviceRead(run.record);
      return Judge(run);

    // The chain before the run does these; a run never starts at them.
    case UpgradeStep::kConnect:
    case UpgradeStep::kLogin:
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

// The one table of the steps' names (held in the table itself, so it needs no relocation and
// stays read-only).
constexpr struct {
  UpgradeStep step;
  char name[20];
} kStepNames[] = {
    {UpgradeStep::kConnect, "Connect"},
    {UpgradeStep::kLogin, "Login"},
    {UpgradeStep::kStart, "Start"},
    {UpgradeStep::kUpgradeModeReboot, "UpgradeModeReboot"},
    {UpgradeStep::kUpgradeModeWait, "UpgradeModeWait"},
    {UpgradeStep::kAddressCheck, "AddressCheck"},
    {UpgradeStep::kUpload, "Upload"},
    {UpgradeStep::kConfirm, "Confirm"},
    {UpgradeStep::kNormalReboot, "NormalReboot"},
    {UpgradeStep::kRebootWait, "RebootWait"},
    {UpgradeStep::kInstallWait, "InstallWait"},
    {UpgradeStep::kRediscover, "Rediscover"},
    {UpgradeStep::kReadVersion, "ReadVersion"},
    {UpgradeStep::kRefresh, "Refresh"},
    {UpgradeStep::kFailed, "Failed"},
    {UpgradeStep::kUnconfirmed, "Unconfirmed"},
    {UpgradeStep::kSucceeded, "Succeeded"},
    {UpgradeStep::kEnd, "End"},
};

}  // namespace

const char* UpgradeStepName(UpgradeStep step) {
  for (const auto& row : kStepNames) {
    if (row.step == step) {
      return row.name;
    }
  }
  return "?";
}

void RunPassword::Set(const char* text) {
  Wipe();
  if (text == nullptr) {
    return;
  }
  const void* end = std::memchr(text, '\0', kPasswordMaxBytes);
  const std::size_t length = end == nullptr
                                 ? kPasswordMaxBytes
                                 : static_cast<std::size_t>(static_cast<const char*>(end) - text);
  std::memcpy(bytes_, text, length);
}

bool UpgradeImageCarried(const DeviceRecord& record) {
  return SlotHoldsImage(record.needsUpgradeMode != 0 ? g_carriedImage.alternate
                                                     : g_carriedImage.primary);
}

UpgradeStep RunUpgrade(UpgradeRun& of) {
  SilentUpgradeSink nobody;
  UpgradeSink& sink = of.sink != nullptr ? *of.sink : nobody;
  Run run{of, sink, of.Link(), of.device, of.address, of.listed, {}, {}, false, {}};
  run.link.sink = &sink;
  sink.Progress(0);
  UpgradeStep step = UpgradeStep::kStart;
  while (!Over(step)) {
    of.journal.Note("step %s", UpgradeStepName(step));
    sink.Step(step);
    step = Advance(run, step);
  }
  sink.Step(step);
  of.journal.Note("step %s; the device reports version \"%s\"", UpgradeStepName(step),
                  run.versionRead ? run.record.versionText : "(not read)");
  return step;
}

void WaitWithProgress(RunSink& sink, std::uint32_t totalMs) {
  sink.Progress(0);
  std::uint32_t elapsed = 0;
  while (elapsed < totalMs) {
    const std::uint32_t left = totalMs - elapsed;
    const std::uint32_t step = left < kProgressSliceMs ? left : kProgressSliceMs;
    Sleep(step);
    elapsed += step;
    const auto position = static_cast<int>(std::uint64_t{elapsed} * 100 / totalMs);
    sink.Progress(position);
  }
}

// The upgrade of one device, on a worker thread: an optional reboot into upgrade mode, the
// upload of the carried image, the check that the device took it, the reboot into normal mode,
// for a device picked from the list finding it again, and reading the version it runs then.
//
// Everything of one run is in its UpgradeRun value: the device, the address, the adapter's
// channel, the journal, the password and the sink it reports to (the status line, the bar, the
// messages, each step, and the record as it reads it again). Nothing of a run lives in the
// process, so runs of several devices may go on at once on threads of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
#include "link/device_requests.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "link/run_sink.h"

// The steps of one run, in the order they can happen. Each step does its work and names the
// next. A run ends in one of three: kSucceeded only when the device reports the carried version
// after the upgrade; kFailed; or kUnconfirmed, when the device took the firmware (or could not
// be asked whether it did) but its new version could not be read: its page stayed down, the
// search after its restart did not find it, or its MAC address answered from two addresses.
// kEnd is the window given back after any of them. Before the sequence proper, kConnect is the
// check that the device at the address is still the one meant, and kLogin the login of a
// protected one.
enum class UpgradeStep {
  kConnect,
  kLogin,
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

// The step's name as the run's journal, vq7310ctl's JSON and the tests show it: "Connect",
// "Upload", "RebootWait" ...
[[nodiscard]] const char* UpgradeStepName(UpgradeStep step);

// What a run tells beside the status line, the bar and the messages, on the run's thread.
class UpgradeSink : public RunSink {
 public:
  // Each step of a run as it begins, and the step the run ended in.
  virtual void Step(UpgradeStep step) { (void)step; }
  // The device's record as the run has read it again after the upgrade (where it is now, what
  // it runs), classified: its list row shows it.
  virtual void DeviceRead(const DeviceRecord& record) { (void)record; }
};

// The sink of a run nobody watches: it tells nobody, answers a message OK and a question or
// the password request Cancel.
class SilentUpgradeSink final : public UpgradeSink {
 public:
  void Status(const char*) override {}
  void Progress(int) override {}
  MessageChoice Ask(const char*, MessageButtons buttons) override {
    return buttons == MessageButtons::kOk ? MessageChoice::kOk : MessageChoice::kCancel;
  }
  MessageChoice RequestPassword(char*, int) override { return MessageChoice::kCancel; }
};

// The password of one run, as UTF-8 bytes, NUL-terminated; wiped when it goes, and by Wipe.
class RunPassword {
 public:
  RunPassword() = default;
  ~RunPassword() { Wipe(); }
  RunPassword(const RunPassword&) = delete;
  RunPassword& operator=(const RunPassword&) = delete;
  [[nodiscard]] char* data() { return bytes_; }
  [[nodiscard]] const char* c_str() const { return bytes_; }
  [[nodiscard]] static constexpr int capacity() { return kPasswordMaxBytes + 1; }
  [[nodiscard]] bool Empty() const { return bytes_[0] == '\0'; }
  void Set(const char* text);
  void Wipe() { WipeBytes(bytes_, sizeof bytes_); }

 private:
  char bytes_[kPasswordMaxBytes + 1] = {};
};

// One upgrade run. Made by whoever starts the upgrade, for one device, and handed down to each
// step; it outlives the run.
struct UpgradeRun {
  // The device as its check read it; the run writes into it where it is afterwards and what it
  // runs.
  DeviceRecord device{};
  // Picked from a search's list, and so looked for again after its reboots; else typed, and
  // read again where it was.
  bool listed = false;
  std::uint32_t address = 0;  // host byte order; where the requests go
  // The adapter's discovery channel: the adapter the connections leave from, and where the
  // searches after the reboots listen.
  const DiscoveryChannel* channel = nullptr;
  // The channels of every adapter the window's searches were made from, when they were made
  // from several at once (the run's own among them); empty: from the run's channel alone. What
  // they heard tells whether a typed device answered a search.
  std::vector<const DiscoveryChannel*> searchedOn;
  RunJournal journal;
  RunPassword password;
  UpgradeSink* sink = nullptr;
  // Whether the run has read the device's page after the upgrade: until then the record holds
  // the version from before, which the device may no longer run.
  bool readAfterUpgrade = false;

  // The link of this run's requests: its adapter, its journal and its sink.
  [[nodiscard]] DeviceLink Link() {
    return DeviceLink{channel != nullptr ? channel->LocalAddress() : 0, &journal, sink};
  }
};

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

// Pauses `totalMs`, moving the progress bar once a second from 0 to 100.
void WaitWithProgress(RunSink& sink, std::uint32_t totalMs);
// The sequence itself, on the calling thread, from kStart: the step the run ended in
// (kSucceeded, kFailed or kUnconfirmed).
UpgradeStep RunUpgrade(UpgradeRun& run);
// Whether the image the upload would send this device is carried: a device that wants upgrade
// mode would be sent the alternate image.
[[nodiscard]] bool UpgradeImageCarried(const DeviceRecord& record);

// The upgrade of many devices at once, each in a process of its own.
//
// The core keeps one run's values in process-wide variables, so each device's run (its check
// that it is still the device meant, its login, its upgrade) goes on in a child process, up to a
// number of them at a time. The devices' discovery answers all come to one UDP port, which only
// one socket can hold: this process holds it. A child's discovery socket is one end of a local
// pair whose other end stays here; a query the child sends on it is sent on the real socket
// (the same query the wizard sends), and every answer that comes in is passed to the children
// whose device's MAC address it carries. So no answer is lost to another device's run, and each
// run sees its own device's answers as the wizard would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/device_record.h"

enum class JobOutcome {
  kWaiting,      // not started yet
  kRunning,
  kSucceeded,    // the device reports the carried version
  kFailed,
  kUnconfirmed,  // the device took the firmware; its new version could not be read
  kRefused,      // nothing was sent: not the device meant, or it cannot be upgraded
  kNotStarted,   // left out after the first Ctrl+C
  kInterrupted,  // its run was ended by the second Ctrl+C
};

// "succeeded", "failed", "unconfirmed", "refused", "not started", "interrupted" ...
[[nodiscard]] const char* JobOutcomeName(JobOutcome outcome);

struct DeviceJob {
  std::uint32_t address = 0;  // host byte order
  DeviceRecord record{};      // as the checks before the run found it
  bool listed = false;        // found by the search (and so looked for again after reboots)
  JobOutcome outcome = JobOutcome::kWaiting;
  std::string step;           // the step of the run now, by name ("Upload" ...)
  std::string status;         // the status line now
  int progress = 0;
  std::vector<std::string> messages;
  std::string versionAfter;   // what the device reported at the end; empty when not read
                              // (also when nothing was sent to it)
  std::string reason;         // a refused device: why, as a JSON name ("duplicate_mac" ...)
  std::uint32_t addressAfter = 0;  // where it was found after its restart when that is another
                                   // address; else 0
  std::uint32_t sameMacAt = 0;     // another address its MAC address answered from, in the
                                   // search or after the restart; else 0

  // The parent's side of the child; -1 when none.
  int pid = -1;
  int events = -1;
  int relay = -1;
  std::string pending;        // a partial event line
};

// What a run of many devices tells as it goes; every call comes from the caller's thread.
class JobListener {
 public:
  virtual ~JobListener() = default;
  virtual void Changed(const DeviceJob& job) = 0;       // step, status or progress
  virtual void Said(const DeviceJob& job, const std::string& message) = 0;
  virtual void Finished(const DeviceJob& job) = 0;
  virtual void Note(const std::string& text) = 0;        // about the whole run
};

class Password;

struct JobSettings {
  int parallel = 8;
  // The password for every device that asks for one; null: such a device fails. It is wiped
  // once the last child has been started.
  Password* password = nullptr;
};

// Runs every job and returns when all have finished. The discovery socket must be open (the
// children's targeted searches go through it). The first SIGINT stops starting new devices and
// lets the running ones finish; a second ends the running ones at once.
void RunDeviceJobs(std::vector<DeviceJob>& jobs, const JobSettings& settings,
                   JobListener& listener);

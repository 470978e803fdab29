// The upgrade of many devices at once, each run on a thread of its own.
//
// A device's run is a value: its UpgradeRun (the device's record, listed or typed, its address,
// its journal, its own copy of the password) with its own DiscoveryChannel and its sink, all in
// one DeviceRun that its thread owns; nothing of a run lives in the process, so the runs go on
// side by side in this one process, up to a number of them at a time. This process's thread
// keeps only what the person sees: each run's DeviceJob, the questions to the terminal, the
// interrupts.
//
// A run tells what it does as events on a board shared by the runs' threads and this one, which
// wakes this thread beside the interrupts, the terminal and the discovery sockets; it waits there
// for the answer to its one question (power-cycle the device). The devices' discovery answers on
// an adapter all come to one UDP port, which only one socket can hold: the process's channel on
// that adapter holds it. A run goes through the adapter of its device (the one that heard it,
// or the one a typed address is reached through); its channel holds one end of a local pair
// whose other end stays with this thread. A query the run sends on it is sent on that adapter's
// real socket (the same query the wizard sends), and every answer that comes in on an adapter
// is passed to the runs on that adapter whose device's MAC address it carries. So no answer is
// lost to another device's run, and each run sees its own device's answers as the wizard would.
//
// Threads rather than a child process per run: the ctl bench shows the same wall time either
// way (the runs mostly wait on their devices) and about the same CPU time (a little more at 64
// devices, less at 256), but the runs in threads hold less than half the memory at 64 devices
// and a third at 256 (a child's pages that come to differ from this process's are its own),
// with no fork, no reaping and no list of descriptors to close in each child. A run holds no
// pipes of its own: three descriptors a run, as a child per run needed here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "discovery/device_record.h"

enum class JobOutcome {
  kWaiting,  // not started yet
  kRunning,
  kSucceeded,  // the device reports the carried version
  kFailed,
  kUnconfirmed,  // the device took the firmware; its new version could not be read
  kRefused,      // nothing was sent: not the device meant, or it cannot be upgraded
  kNotStarted,   // left out after the first Ctrl+C, or once --max-failures devices failed
  kInterrupted,  // its run was ended by the second Ctrl+C
  kLeftOut,      // found by the search of `--all`, and not taken into the run (see LeftOut)
};

// Why `--all` leaves a device it found out of the run. One row each in LeftOutRow's table.
enum class LeftOut {
  kNo,
  kVersionUnknown,  // nothing says which firmware it runs
  kSameVersion,     // it runs the carried version
  kNewerVersion,    // it runs a newer one
  kTwoAddresses,    // its MAC address answered from two addresses: they cannot be told apart
  kExcluded,        // its MAC address was given to --exclude
};

struct LeftOutInfo {
  // In JSON, as "reason": "unknown", "same", "newer", "two_addresses", "excluded".
  const char* name;
  // Known to run the carried or a newer version.
  bool upToDate;
  // Leaving it out does not fail the run: it is up to date, or the person chose to leave it out.
  bool passes;
};
[[nodiscard]] const LeftOutInfo& LeftOutRow(LeftOut reason);

// "succeeded", "failed", "unconfirmed", "refused", "not started", "interrupted" ...
[[nodiscard]] const char* JobOutcomeName(JobOutcome outcome);

struct DeviceJob {
  std::uint32_t address = 0;  // host byte order
  // The adapter (its address, host byte order) the run goes through: the first that heard the
  // device, or the one its typed address is reached through; 0 lets the system choose.
  std::uint32_t adapter = 0;
  std::string adapterName;  // its interface's name ("eth0"); empty when the system chooses
  DeviceRecord record{};    // as the checks before the run found it
  bool listed = false;      // found by the search (and so looked for again after reboots)
  JobOutcome outcome = JobOutcome::kWaiting;
  LeftOut leftOut = LeftOut::kNo;  // with kLeftOut: why
  std::string step;                // the step of the run now, by name ("Upload" ...)
  std::string status;              // the status line now
  int progress = 0;
  std::vector<std::string> messages;
  std::string reason;        // why it was refused, by name ("no_answer", "two_addresses" ...);
                             // empty otherwise
  std::string versionAfter;  // what the device reported at the end; empty when not read
                             // (also when nothing was sent to it)
  std::uint32_t addressAfter = 0;  // where it was found after its restart when that is another
                                   // address; else 0
  std::uint32_t sameMacAt = 0;     // another address its MAC address answered from, in the
                                   // search or after the restart; else 0

  // This thread's end of the run's relay while it runs; -1 when none.
  int relay = -1;
};

// What a run of many devices tells as it goes; every call comes from the caller's thread.
class JobListener {
 public:
  virtual ~JobListener() = default;
  virtual void Changed(const DeviceJob& job) = 0;  // step, status or progress
  virtual void Said(const DeviceJob& job, const std::string& message) = 0;
  virtual void Finished(const DeviceJob& job) = 0;
  virtual void Note(const std::string& text) = 0;  // about the whole run
  // A run waits for the person at the terminal (to power-cycle its device and press Enter);
  // one question is open at a time, until Answered.
  virtual void Asked(const DeviceJob& job, const std::string& question) = 0;
  virtual void Answered(const DeviceJob& job) = 0;
};

class DiscoveryChannel;
class Password;

struct JobSettings {
  // The discovery channels on the adapters used, which the runs' targeted searches go through,
  // each run's on its job's adapter; a run whose adapter has no open channel here hears
  // nothing.
  std::vector<const DiscoveryChannel*> channels;
  int parallel = 8;
  // Once this many runs have failed or ended unconfirmed no further device is started: those
  // end "not started". 0: no limit.
  int maxFailures = 0;
  // The password for every device that asks for one; null: such a device fails. Each run
  // takes its own copy as it starts; this one is wiped once the last run has taken it.
  Password* password = nullptr;
  // The terminal a person answers on (Enter once a device has been power-cycled); -1: there
  // is nobody to ask, and a device that needs it ends unconfirmed.
  int askOn = -1;
};

// The most runs at once that --jobs takes.
inline constexpr int kMostParallelRuns = 256;
// Descriptors this process holds for each running run (the two ends of its relay, and its one
// connection to the device at a time), and how many more while one starts.
inline constexpr int kDescriptorsPerRun = 3;
inline constexpr int kDescriptorsWhileStarting = 3;
// Kept free for everything else this process opens during the runs.
inline constexpr int kSpareDescriptors = 8;

// Runs every job and returns when all have finished. No more runs go on at once than the limit of
// open files allows (raised first as far as it goes); the others wait their turn. The first
// interrupt (SIGINT, SIGTERM or SIGHUP), like the last failure settings.maxFailures allows, stops
// starting new devices and lets the running ones
// finish; a second of any of them ends the running ones at once: each is reported interrupted,
// and its thread is held at its next event. False when that happened: those threads stop only
// with the process, which must end as soon as it has written the outcomes, without running
// its destructors (std::_Exit).
[[nodiscard]] bool RunDeviceJobs(std::vector<DeviceJob>& jobs, const JobSettings& settings,
                                 JobListener& listener);

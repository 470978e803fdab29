#include "ctl/device_runs.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "ctl/ctl_texts.h"
#include "ctl/password_source.h"
#include "ctl/report.h"
#include "discovery/discovery_protocol.h"
#include "link/run_journal.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/open_files.h"
#include "platform/sleep_inhibitor.h"
#include "platform/socket.h"
#include "platform/standard_streams.h"
#include "platform/thread.h"
#include "upgrade/preflight.h"
#include "upgrade/upgrade_sequence.h"
#include "upgrade/upgrade_texts.h"

namespace {

using nlohmann::json;

// ---- What the runs' threads and this thread share.

// The runs' events, in the order they were told, and the answers to their questions, between
// the runs' threads and the thread that watches them. Every run's thread holds it as well, so
// it lasts as long as the last of them (after the second interrupt, until the process ends).
// Safe to call from any thread.
class RunBoard {
 public:
  RunBoard() = default;
  RunBoard(const RunBoard&) = delete;
  RunBoard& operator=(const RunBoard&) = delete;
  ~RunBoard() {
    ClosePipeEnd(wake_.readEnd);
    ClosePipeEnd(wake_.writeEnd);
  }

  // 0 when the handle that wakes the watching thread is open; -1 when it cannot be.
  [[nodiscard]] int Open() { return CreatePipe(&wake_); }
  // Readable while events wait (for WaitForReadable).
  [[nodiscard]] int WakeHandle() const { return wake_.readEnd; }

  // One event of run `job` (its index among the jobs). A run ended by the second interrupt goes
  // no further: it is held here until the process ends, which is at once.
  void Post(std::size_t job, json event) {
    while (abandoned_.load()) Sleep(kHeldRunPauseMs);
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.emplace_back(job, std::move(event));
      // One byte in the pipe at a time: it stands for every event posted until it is read.
      wake = !wakePending_;
      wakePending_ = true;
    }
    if (wake) {
      const char byte = 1;
      (void)WritePipe(wake_.writeEnd, &byte, 1);
    }
  }
  // Every event posted so far, in order; once WakeHandle is readable.
  std::deque<std::pair<std::size_t, json>> Take() {
    char byte = 0;
    (void)ReadPipe(wake_.readEnd, &byte, 1);
    std::lock_guard<std::mutex> lock(mutex_);
    wakePending_ = false;
    return std::exchange(events_, {});
  }

  // The answer to run `job`'s question: true once the person has done what it asked.
  bool AwaitAnswer(std::size_t job) {
    std::unique_lock<std::mutex> lock(mutex_);
    answered_.wait(lock, [&] { return answers_.count(job) != 0; });
    const bool done = answers_[job];
    answers_.erase(job);
    return done;
  }
  void Answer(std::size_t job, bool done) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      answers_[job] = done;
    }
    answered_.notify_all();
  }

  void Abandon() { abandoned_ = true; }

 private:
  static constexpr std::uint32_t kHeldRunPauseMs = 60000;

  std::mutex mutex_;
  std::condition_variable answered_;
  std::deque<std::pair<std::size_t, json>> events_;
  std::map<std::size_t, bool> answers_;
  bool wakePending_ = false;
  std::atomic<bool> abandoned_{false};
  PipeEnds wake_;
};

// ---- A run's side: one device's run, its events posted to the board.

// What one device's run tells, posted to the board as events: the step, the status line, the
// bar, the messages, and the power-cycle question, whose answer comes back there.
class RunEvents final : public UpgradeSink {
 public:
  RunEvents(std::shared_ptr<RunBoard> board, std::size_t job, bool holdsPassword)
      : board_(std::move(board)), job_(job), holdsPassword_(holdsPassword) {}

  void Status(const char* text) override { Write({{"e", "status"}, {"v", text}}); }
  void Progress(int position) override { Write({{"e", "progress"}, {"v", position}}); }
  void Step(UpgradeStep step) override {
    // A run given no password tries no login: it says so instead (RequestPassword).
    if (step == UpgradeStep::kLogin && !holdsPassword_) return;
    Write({{"e", "step"}, {"v", UpgradeStepName(step)}});
  }
  MessageChoice Ask(const char* text, MessageButtons buttons) override {
    // The one message that waits for a person: the device must be power-cycled by hand.
    if (std::strcmp(text, kNormalRebootFailedMessage) == 0) {
      return AwaitPowerCycle() ? MessageChoice::kOk : MessageChoice::kCancel;
    }
    Write({{"e", "message"}, {"v", text}});
    // A question is answered Cancel: vq7310ctl asks its own, once for the whole run.
    return buttons == MessageButtons::kOk ? MessageChoice::kOk : MessageChoice::kCancel;
  }
  // Asked only when the run holds no password: nothing is sent to the device then.
  MessageChoice RequestPassword(char*, int) override {
    Message(kNoPasswordGivenText);
    return MessageChoice::kCancel;
  }

  void Write(json event) { board_->Post(job_, std::move(event)); }

 private:
  // The person is asked to power-cycle the device; true once it has been, false when nobody
  // can (no terminal).
  bool AwaitPowerCycle() {
    Write({{"e", "power_cycle"}});
    if (board_->AwaitAnswer(job_)) return true;
    Write({{"e", "message"}, {"v", kPowerCycleNeededText}});
    return false;
  }

  std::shared_ptr<RunBoard> board_;
  std::size_t job_;
  bool holdsPassword_;
};

// Every step other than the two named counts as a failure, so a run that stops partway is reported
// as "failed".
const char* EndName(UpgradeStep step) {
  switch (step) {
    case UpgradeStep::kSucceeded:
      return "succeeded";
    case UpgradeStep::kUnconfirmed:
      return "unconfirmed";
    default:
      return "failed";
  }
}

// Everything of one device's run: its channel (on its end of the relay), its UpgradeRun, and
// its sink. Made by the watching thread before the run starts, with its own copy of the
// password; the run's thread owns it from then on.
struct DeviceRun {
  DeviceRun(const DeviceJob& job, std::size_t jobIndex, std::uint32_t adapter, SocketHandle relay,
            std::shared_ptr<RunBoard> runBoard, const Password* password)
      : board(runBoard),
        index(jobIndex),
        sink(std::move(runBoard), jobIndex, HoldsPassword(job, password)) {
    channel.Adopt(relay, adapter);
    run.device = job.record;
    run.listed = job.listed;
    run.address = job.address;
    run.channel = &channel;
    run.sink = &sink;
    if (HoldsPassword(job, password)) run.password.Set(password->Text());
  }
  DeviceRun(const DeviceRun&) = delete;
  DeviceRun& operator=(const DeviceRun&) = delete;

  static bool HoldsPassword(const DeviceJob& job, const Password* password) {
    return password != nullptr && !password->Empty() && job.record.passwordRequired != 0;
  }

  std::shared_ptr<RunBoard> board;
  std::size_t index;  // among the jobs
  DiscoveryChannel channel;
  RunEvents sink;
  UpgradeRun run;
};

// Before the password or the firmware goes to the address, the device there must be the one its
// check read, listed or typed: with fewer runs at once than devices, that check may be minutes
// old. Then the upgrade; the end event says how it ended, where the device is now, and another
// address its MAC address answered from (the record holds them once the run has found it again).
void RunDevice(DeviceRun& device) {
  UpgradeRun& run = device.run;
  RunEvents& sink = device.sink;
  const auto end = [&](const char* outcome, const std::string& version, bool after) {
    json event = {{"e", "end"}, {"outcome", outcome}, {"version", version}};
    if (after) {
      event["address"] = run.device.address;
      event["twin"] = run.device.twinAddress;
    }
    sink.Write(event);
  };
  run.journal.Start("Upgrade of a VQ7310");
  JournalDevice(run);
  const ChainOutcome chain = ConnectAndLogIn(run, kConnectingStatusText, nullptr);
  switch (chain.end) {
    case ChainEnd::kGoOn:
      break;
    case ChainEnd::kRefused:
      sink.Write({{"e", "reason"}, {"v", RefusalReasonName(chain.refusal.reason)}});
      return end("refused", {}, false);
    case ChainEnd::kCancelled:
    case ChainEnd::kFailed:
      return end("failed", {}, false);
  }
  const UpgradeStep ended = RunUpgrade(run);
  end(EndName(ended), run.readAfterUpgrade ? VersionShown(run.device) : std::string(), true);
}

// The run, then its state goes (its channel's end of the relay closed, its password wiped),
// and last the board hears that it has gone.
void RunDeviceOnItsThread(void* parameter) {
  auto* device = static_cast<DeviceRun*>(parameter);
  RunDevice(*device);
  const std::shared_ptr<RunBoard> board = device->board;
  const std::size_t index = device->index;
  delete device;
  board->Post(index, {{"e", "gone"}});
}

// ---- The watching thread's side.

// A run's thread takes none of the interrupts: they are counted by the waiting loop, and one
// handled on a run's thread would break that thread's waits short.
int StartRunThread(DeviceRun* device) {
  sigset_t counted;
  sigset_t previous;
  sigemptyset(&counted);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&counted, number);
  pthread_sigmask(SIG_BLOCK, &counted, &previous);
  const int started = StartWorkerThread(&RunDeviceOnItsThread, device);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return started;
}

JobOutcome OutcomeFromName(const std::string& name) {
  // Reads the names sent by EndName and by RunChild itself. An unknown or empty name becomes
  // kFailed, so a malformed end is not taken for success.
  if (name == "succeeded") return JobOutcome::kSucceeded;
  if (name == "unconfirmed") return JobOutcome::kUnconfirmed;
  if (name == "refused") return JobOutcome::kRefused;
  return JobOutcome::kFailed;
}

void CloseRelay(DeviceJob& job) {
  SocketClose(job.relay);
  job.relay = -1;
}

// The runs that fit under the limit of open files beside what this process holds already; at
// least one.
int RunsTheDescriptorsAllow() {
  const int limit = RaiseOpenFileLimit();
  const int open = OpenFileCount();
  if (limit < 0 || open < 0) return kMostParallelRuns;
  const int room = limit - open - kSpareDescriptors - kDescriptorsWhileStarting;
  return std::clamp(room / kDescriptorsPerRun, 1, kMostParallelRuns);
}

std::vector<const DiscoveryChannel*> OpenChannels(
    const std::vector<const DiscoveryChannel*>& channels) {
  std::vector<const DiscoveryChannel*> open;
  for (const DiscoveryChannel* channel : channels) {
    if (channel != nullptr && channel->IsOpen()) open.push_back(channel);
  }
  return open;
}

class Runner {
 public:
  Runner(std::vector<DeviceJob>& jobs, const JobSettings& settings, JobListener& listener)
      : jobs_(jobs),
        channels_(OpenChannels(settings.channels)),
        settings_(settings),
        parallel_(std::max(1, settings.parallel)),
        listener_(listener),
        askOn_(settings.askOn),
        board_(std::make_shared<RunBoard>()) {}

  // False when the second interrupt left runs behind.
  bool Run() {
    // The computer must not suspend while any device is in the middle of its upgrade.
    SleepInhibitorGuard stayAwake;
    const int wanted = std::min(parallel_, static_cast<int>(jobs_.size()));
    if (const int allowed = RunsTheDescriptorsAllow(); allowed < wanted) {
      LowerParallel(allowed, wanted);
    }
    std::size_t next = 0;
    if (board_->Open() != 0) {
      // Without it no run could tell anything: none is started.
      for (; next < jobs_.size(); ++next) StartFailed(jobs_[next]);
    }
    for (;;) {
      while (!stopping_ && running_ < parallel_ && next < jobs_.size()) {
        if (!Start(jobs_[next])) {
          // Nothing could be opened while other runs hold what they need: the device waits
          // for one of them to end.
          if (running_ > 0) {
            LowerParallel(running_, parallel_);
            break;
          }
          StartFailed(jobs_[next]);
        }
        ++next;
      }
      if (stopping_ || next >= jobs_.size()) {
        // No run will start any more, and each has taken its own copy: the password is not
        // needed here now.
        WipePassword();
      }
      if (running_ == 0) break;
      Wait();
    }
    for (; next < jobs_.size(); ++next) {
      DeviceJob& job = jobs_[next];
      job.outcome = JobOutcome::kNotStarted;
      if (failuresReached_) {
        job.reason = "max_failures";
        job.messages.push_back(FailuresText(kNotStartedAfterFailuresFormat));
      }
      listener_.Finished(job);
    }
    return !abandoned_;
  }

 private:
  void WipePassword() {
    if (settings_.password != nullptr) settings_.password->Wipe();
  }

  // Said once, however often the count goes down.
  void LowerParallel(int allowed, int wanted) {
    parallel_ = std::max(1, allowed);
    if (toldLowered_) return;
    toldLowered_ = true;
    char note[256] = {};
    std::snprintf(note, sizeof note, kJobsLimitedFormat, parallel_, wanted);
    listener_.Note(note);
  }

  // False when the run could not be started; nothing was sent to its device then.
  bool Start(DeviceJob& job) {
    SocketHandle ownEnd = kInvalidSocket;
    SocketHandle runEnd = kInvalidSocket;
    if (SocketCreateLocalPair(&ownEnd, &runEnd) != 0) {
      return false;
    }
    // The run's own copy of the password is taken here, before the run starts; once started,
    // its thread owns it.
    auto* device =
        new DeviceRun(job, IndexOf(job), job.adapter, runEnd, board_, settings_.password);
    if (StartRunThread(device) != 0) {
      // Its end of the relay is closed and its copy of the password wiped with it.
      delete device;
      SocketClose(ownEnd);
      return false;
    }
    job.relay = ownEnd;
    job.outcome = JobOutcome::kRunning;
    ++running_;
    listener_.Changed(job);
    return true;
  }

  void StartFailed(DeviceJob& job) {
    job.outcome = JobOutcome::kFailed;
    job.messages.emplace_back(kRunStartFailedText);
    listener_.Said(job, kRunStartFailedText);
    listener_.Finished(job);
    CountFailure(job);
  }

  // A run that failed or ended unconfirmed counts towards settings.maxFailures; the last one it
  // allows stops the starting of further devices, as the first interrupt does.
  void CountFailure(const DeviceJob& job) {
    if (job.outcome != JobOutcome::kFailed && job.outcome != JobOutcome::kUnconfirmed) return;
    ++failures_;
    if (settings_.maxFailures <= 0 || failures_ < settings_.maxFailures || failuresReached_) {
      return;
    }
    failuresReached_ = true;
    stopping_ = true;
    listener_.Note(FailuresText(kMaxFailuresReachedFormat));
  }

  // %d: settings.maxFailures.
  std::string FailuresText(const char* format) const {
    char text[256] = {};
    std::snprintf(text, sizeof text, format, settings_.maxFailures);
    return text;
  }

  void Wait() {
    std::vector<int> handles = {interrupts_.Handle(), asking_ != nullptr ? askOn_ : -1,
                                board_->WakeHandle()};
    constexpr std::size_t kFirstChannel = 3;
    for (const DiscoveryChannel* channel : channels_) {
      handles.push_back(channel->Socket());
    }
    const std::size_t firstRelay = handles.size();
    std::vector<DeviceJob*> owners;
    for (DeviceJob& job : jobs_) {
      if (job.relay < 0) continue;
      handles.push_back(job.relay);
      owners.push_back(&job);
    }
    std::vector<bool> ready;
    if (WaitForReadable(handles, &ready) != 0) {
      return;
    }
    if (ready[0]) TakeInterrupts();
    if (abandoned_) return;
    for (std::size_t i = kFirstChannel; i < firstRelay; ++i) {
      if (ready[i]) PassAnswersOn(*channels_[i - kFirstChannel]);
    }
    if (ready[1]) ReadPersonsAnswer();
    for (std::size_t i = firstRelay; i < handles.size(); ++i) {
      if (ready[i]) SendQueryFor(*owners[i - firstRelay]);
    }
    if (ready[2]) {
      for (auto& [job, event] : board_->Take()) TakeEvent(jobs_[job], event);
    }
  }

  // The open channel on the job's adapter; null when there is none.
  const DiscoveryChannel* ChannelOf(const DeviceJob& job) const {
    for (const DiscoveryChannel* channel : channels_) {
      if (channel->LocalAddress() == job.adapter) return channel;
    }
    return nullptr;
  }

  void TakeInterrupts() {
    for (int n = interrupts_.Take(); n > 0; --n) {
      ++interruptsSeen_;
      if (interruptsSeen_ == 1) {
        stopping_ = true;
        listener_.Note(kFirstInterruptText);
      } else if (interruptsSeen_ == 2) {
        listener_.Note(kSecondInterruptText);
        AbandonRuns();
      }
    }
  }

  // Every answer waiting on an adapter's real socket goes to the runs on that adapter whose
  // device it names.
  void PassAnswersOn(const DiscoveryChannel& channel) {
    unsigned char datagram[kDiscoveryBufferSize];
    for (int i = 0; i < 4096; ++i) {
      const int received = SocketRecvFrom(channel.Socket(), datagram, sizeof datagram);
      if (received < 0) {
        if (SocketLastFailure() == SocketFailure::kWouldBlock) return;
        continue;
      }
      if (received < kMinReplyLength) continue;
      for (DeviceJob& job : jobs_) {
        if (job.relay >= 0 && job.adapter == channel.LocalAddress() &&
            std::memcmp(datagram + 16, job.record.mac, kMacLength) == 0) {
          (void)SocketSendTo(job.relay, datagram, received, 0, 0);
        }
      }
    }
  }

  // ---- The runs' questions to the person at the terminal, one at a time.

  void Ask(DeviceJob& job) {
    if (askOn_ < 0) return Answer(job, false);
    questions_.push_back(&job);
    if (asking_ == nullptr) AskNext();
  }

  void AskNext() {
    asking_ = nullptr;
    if (questions_.empty()) return;
    asking_ = questions_.front();
    questions_.erase(questions_.begin());
    // An Enter typed before the question is no answer to it.
    DiscardTypedAhead(askOn_);
    char question[512] = {};
    std::snprintf(question, sizeof question, kPowerCycleQuestionFormat,
                  AddressText(asking_->address).c_str(), MacText(asking_->record.mac).c_str());
    listener_.Asked(*asking_, question);
  }

  void Answer(DeviceJob& job, bool done) { board_->Answer(IndexOf(job), done); }

  std::size_t IndexOf(const DeviceJob& job) const {
    return static_cast<std::size_t>(&job - jobs_.data());
  }

  // A line ends the open question; the terminal's end answers every question no.
  void ReadPersonsAnswer() {
    char typed[256];
    const int n = ReadPipe(askOn_, typed, sizeof typed);
    if (n > 0 && std::memchr(typed, '\n', static_cast<std::size_t>(n)) == nullptr) return;
    DeviceJob& job = *asking_;
    listener_.Answered(job);
    if (n > 0) {
      Answer(job, true);
      return AskNext();
    }
    askOn_ = -1;
    Answer(job, false);
    for (DeviceJob* waiting : questions_) Answer(*waiting, false);
    questions_.clear();
    asking_ = nullptr;
  }

  // A run that ends takes its question with it.
  void ForgetQuestion(DeviceJob& job) {
    questions_.erase(std::remove(questions_.begin(), questions_.end(), &job), questions_.end());
    if (asking_ == &job) {
      listener_.Answered(job);
      AskNext();
    }
  }

  // A run sent its query: the same query goes out on its adapter's real socket.
  void SendQueryFor(DeviceJob& job) {
    const DiscoveryChannel* channel = ChannelOf(job);
    unsigned char datagram[kDiscoveryBufferSize];
    while (SocketRecvFrom(job.relay, datagram, sizeof datagram) >= 0) {
      if (channel != nullptr) channel->SendQuery();
    }
  }

  void TakeEvent(DeviceJob& job, const json& event) {
    // An event of a run reported already (interrupted) changes nothing.
    if (job.relay < 0) return;
    const std::string kind = event.value("e", "");
    if (kind == "step") {
      job.step = event.value("v", "");
      listener_.Changed(job);
    } else if (kind == "status") {
      job.status = event.value("v", "");
      listener_.Changed(job);
    } else if (kind == "progress") {
      job.progress = event.value("v", 0);
      listener_.Changed(job);
    } else if (kind == "message") {
      job.messages.push_back(event.value("v", ""));
      listener_.Said(job, job.messages.back());
    } else if (kind == "power_cycle") {
      Ask(job);
    } else if (kind == "reason") {
      job.reason = event.value("v", "");
    } else if (kind == "gone") {
      Ended(job);
    } else if (kind == "end") {
      job.outcome = OutcomeFromName(event.value("outcome", ""));
      job.versionAfter = event.value("version", "");
      const std::uint32_t address = event.value("address", std::uint32_t{0});
      if (address != 0 && address != job.address) job.addressAfter = address;
      const std::uint32_t twin = event.value("twin", std::uint32_t{0});
      if (twin != 0) job.sameMacAt = twin;
    }
  }

  // The runs under way end here at once: each that has not told its outcome is interrupted.
  // Their threads are held at their next event until the process ends, which it does as soon
  // as the outcomes are written; their ends stay open until then.
  void AbandonRuns() {
    abandoned_ = true;
    board_->Abandon();
    if (asking_ != nullptr) listener_.Answered(*asking_);
    asking_ = nullptr;
    questions_.clear();
    for (DeviceJob& job : jobs_) {
      if (job.relay < 0) continue;
      job.relay = -1;
      --running_;
      if (job.outcome == JobOutcome::kRunning) job.outcome = JobOutcome::kInterrupted;
      listener_.Finished(job);
    }
  }

  // The run's thread has let go of its state: the run has ended.
  void Ended(DeviceJob& job) {
    ForgetQuestion(job);
    CloseRelay(job);
    --running_;
    // Until the run reports its end its outcome stays kRunning.
    if (job.outcome == JobOutcome::kRunning) {
      job.outcome = JobOutcome::kFailed;
      job.messages.emplace_back(kRunEndedUnexpectedlyText);
      listener_.Said(job, kRunEndedUnexpectedlyText);
    }
    listener_.Finished(job);
    CountFailure(job);
  }

  std::vector<DeviceJob>& jobs_;
  // The open ones of the settings' channels.
  std::vector<const DiscoveryChannel*> channels_;
  const JobSettings& settings_;
  int parallel_;
  JobListener& listener_;
  InterruptCounter interrupts_;
  int running_ = 0;
  int interruptsSeen_ = 0;
  int failures_ = 0;              // runs failed or unconfirmed
  bool failuresReached_ = false;  // settings.maxFailures of them: no further device starts
  bool stopping_ = false;
  bool abandoned_ = false;
  bool toldLowered_ = false;
  int askOn_;
  DeviceJob* asking_ = nullptr;
  std::vector<DeviceJob*> questions_;  // waiting behind the open one
  std::shared_ptr<RunBoard> board_;
};

}  // namespace

const char* JobOutcomeName(JobOutcome outcome) {
  switch (outcome) {
    case JobOutcome::kWaiting:
      return "waiting";
    case JobOutcome::kRunning:
      return "running";
    case JobOutcome::kSucceeded:
      return "succeeded";
    case JobOutcome::kFailed:
      return "failed";
    case JobOutcome::kUnconfirmed:
      return "unconfirmed";
    case JobOutcome::kRefused:
      return "refused";
    case JobOutcome::kNotStarted:
      return "not started";
    case JobOutcome::kInterrupted:
      return "interrupted";
    case JobOutcome::kLeftOut:
      return "left out";
  }
  return "?";
}

const LeftOutInfo& LeftOutRow(LeftOut reason) {
  static constexpr LeftOutInfo kNotLeftOut = {"", false, false};
  static constexpr std::pair<LeftOut, LeftOutInfo> kRows[] = {
      {LeftOut::kVersionUnknown, {"unknown", false, false}},
      {LeftOut::kSameVersion, {"same", true, true}},
      {LeftOut::kNewerVersion, {"newer", true, true}},
      {LeftOut::kTwoAddresses, {"two_addresses", false, false}},
      {LeftOut::kExcluded, {"excluded", false, true}},
  };
  for (const auto& [row, info] : kRows) {
    if (row == reason) return info;
  }
  return kNotLeftOut;
}

bool RunDeviceJobs(std::vector<DeviceJob>& jobs, const JobSettings& settings,
                   JobListener& listener) {
  return Runner(jobs, settings, listener).Run();
}

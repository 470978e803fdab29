#include "ctl/device_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>

#include "ctl/ctl_texts.h"
#include "ctl/password_source.h"
#include "ctl/tool_window.h"
#include "discovery/discovery_protocol.h"
#include "link/run_journal.h"
#include "platform/message_box.h"
#include "platform/sleep_inhibitor.h"
#include "platform/socket.h"
#include "upgrade/password_login.h"
#include "upgrade/preflight.h"
#include "upgrade/upgrade_sequence.h"
#include "upgrade/upgrade_texts.h"

namespace {

using nlohmann::json;

// ---- The child's side: one device's run, its events written as JSON lines.

int g_eventsOut = -1;

void WriteEvent(const json& event) {
  const std::string line = event.dump() + "\n";
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(g_eventsOut, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    // The parent has gone: the run goes on all the same, since stopping it halfway could leave
    // the device unusable.
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

void StepObserved(UpgradeStep step) {
  WriteEvent({{"e", "step"}, {"v", UpgradeStepName(step)}});
}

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

std::string ShownVersion(const char* versionText) {
  const VersionParts parts = ReadVersion(versionText, 1);
  if (IsUnknownVersion(parts)) return {};
  char text[48] = {};
  FormatVersion(parts, text, sizeof text);
  return text;
}

[[noreturn]] void RunChild(const DeviceJob& job, SocketHandle relay, int events,
                           Password* password) {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGINT, SIG_DFL);
  g_eventsOut = events;
  g_discoverySocket = relay;

  // The prompt takes the password; this process's copy of the parent's goes at once.
  ToolWindow window;
  const bool passwordGiven = password != nullptr && !password->Empty();
  if (passwordGiven && job.record.passwordRequired != 0) {
    window.HoldPassword(password->Text());
  }
  if (password != nullptr) password->Wipe();
  window.onStatus = [](const std::string& text) { WriteEvent({{"e", "status"}, {"v", text}}); };
  window.onProgress = [](int position) { WriteEvent({{"e", "progress"}, {"v", position}}); };
  window.onMessage = [](const std::string& text) { WriteEvent({{"e", "message"}, {"v", text}}); };
  SetMessageBoxOwner(&window);
  const auto end = [&](const char* outcome, const std::string& version) {
    WriteEvent({{"e", "end"}, {"outcome", outcome}, {"version", version}});
    SetMessageBoxOwner(nullptr);
    ::_exit(0);
  };

  JournalStart("Upgrade of a VQ7310");
  DeviceRecord* record = nullptr;
  std::int32_t row = -1;
  if (job.listed) {
    std::memset(g_devices, 0, sizeof g_devices);
    g_devices[0] = job.record;
    g_deviceCount = 1;
    record = &g_devices[0];
    row = 0;
  } else {
    g_manualDevice = job.record;
    record = &g_manualDevice;
  }
  JournalDevice(job.listed ? "listed" : "typed", job.address, *record);

  WriteEvent({{"e", "step"}, {"v", "Connect"}});
  window.SetText(Control::StatusLine, kConnectingStatusText);
  // Before the password or the firmware goes to a listed address, the device there must be
  // the one the search listed.
  if (job.listed) {
    const std::string refusal = OtherDeviceRefusal(job.address, *record);
    if (!refusal.empty()) {
      window.MessageBox(refusal.c_str(), MessageButtons::kOk);
      end("refused", ShownVersion(job.record.versionText));
    }
  }
  if (record->passwordRequired != 0) {
    if (!passwordGiven) {
      window.MessageBox(kNoPasswordGivenText, MessageButtons::kOk);
      end("failed", ShownVersion(job.record.versionText));
    }
    WriteEvent({{"e", "step"}, {"v", "Login"}});
    if (ConnectToDevice(HostToNet32(job.address)) != 0) {
      end("failed", ShownVersion(job.record.versionText));
    }
  }

  SetUpgradeTarget(job.address, record, row);
  g_upgradeStepObserver = StepObserved;
  const UpgradeStep ended = RunUpgrade(window);
  end(EndName(ended), ShownVersion(record->versionText));
  ::_exit(0);
}

// ---- The parent's side.

int g_signalPipe[2] = {-1, -1};

void OnInterrupt(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!::write(g_signalPipe[1], &byte, 1);
  errno = saved;
}

JobOutcome OutcomeFromName(const std::string& name) {
  if (name == "succeeded") return JobOutcome::kSucceeded;
  if (name == "unconfirmed") return JobOutcome::kUnconfirmed;
  if (name == "refused") return JobOutcome::kRefused;
  return JobOutcome::kFailed;
}

void CloseParentSide(DeviceJob& job) {
  if (job.events >= 0) ::close(job.events);
  if (job.relay >= 0) SocketClose(job.relay);
  job.events = -1;
  job.relay = -1;
}

class Runner {
 public:
  Runner(std::vector<DeviceJob>& jobs, const JobSettings& settings, JobListener& listener)
      : jobs_(jobs), settings_(settings), parallel_(std::max(1, settings.parallel)),
        listener_(listener) {}

  void Run() {
    // The computer must not suspend while any device is in the middle of its upgrade.
    SleepInhibitorGuard stayAwake;
    std::size_t next = 0;
    for (;;) {
      while (!stopping_ && running_ < parallel_ && next < jobs_.size()) {
        Start(jobs_[next++]);
      }
      if (stopping_ || next >= jobs_.size()) {
        // No child will be forked any more: the password is not needed here now.
        WipePassword();
      }
      if (running_ == 0) break;
      Wait();
    }
    for (; next < jobs_.size(); ++next) {
      jobs_[next].outcome = JobOutcome::kNotStarted;
      listener_.Finished(jobs_[next]);
    }
  }

 private:
  void WipePassword() {
    if (settings_.password != nullptr) settings_.password->Wipe();
  }

  void Start(DeviceJob& job) {
    int pipeEnds[2] = {-1, -1};
    SocketHandle parentEnd = kInvalidSocket;
    SocketHandle childEnd = kInvalidSocket;
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
      return StartFailed(job);
    }
    if (SocketCreateLocalPair(&parentEnd, &childEnd) != 0) {
      ::close(pipeEnds[0]);
      ::close(pipeEnds[1]);
      return StartFailed(job);
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Its own process group: Ctrl+C on the terminal reaches this process only, which decides.
      (void)::setpgid(0, 0);
      ::close(pipeEnds[0]);
      SocketClose(parentEnd);
      SocketClose(g_discoverySocket);
      ::close(g_signalPipe[0]);
      ::close(g_signalPipe[1]);
      for (const DeviceJob& other : jobs_) {
        if (other.events >= 0) ::close(other.events);
        if (other.relay >= 0) SocketClose(other.relay);
      }
      (void)SocketSetNonBlocking(childEnd, true);
      RunChild(job, childEnd, pipeEnds[1], settings_.password);
    }
    ::close(pipeEnds[1]);
    SocketClose(childEnd);
    if (pid < 0) {
      ::close(pipeEnds[0]);
      SocketClose(parentEnd);
      return StartFailed(job);
    }
    (void)::setpgid(pid, pid);
    job.pid = pid;
    job.events = pipeEnds[0];
    job.relay = parentEnd;
    job.outcome = JobOutcome::kRunning;
    ++running_;
    listener_.Changed(job);
  }

  void StartFailed(DeviceJob& job) {
    job.outcome = JobOutcome::kFailed;
    job.messages.emplace_back(kChildStartFailedText);
    listener_.Said(job, kChildStartFailedText);
    listener_.Finished(job);
  }

  void Wait() {
    std::vector<pollfd> fds;
    std::vector<DeviceJob*> owners;
    fds.push_back({g_signalPipe[0], POLLIN, 0});
    owners.push_back(nullptr);
    fds.push_back({g_discoverySocket, POLLIN, 0});
    owners.push_back(nullptr);
    for (DeviceJob& job : jobs_) {
      if (job.events < 0) continue;
      fds.push_back({job.events, POLLIN, 0});
      owners.push_back(&job);
      fds.push_back({job.relay, POLLIN, 0});
      owners.push_back(&job);
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      return;  // interrupted by a signal: its byte waits in the pipe
    }
    if ((fds[0].revents & POLLIN) != 0) TakeInterrupts();
    if ((fds[1].revents & POLLIN) != 0) PassAnswersOn();
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      DeviceJob& job = *owners[i];
      if (fds[i].fd == job.relay) {
        SendQueryFor(job);
      } else if (fds[i].fd == job.events) {
        ReadEvents(job);
      }
    }
  }

  void TakeInterrupts() {
    char bytes[16];
    const ssize_t n = ::read(g_signalPipe[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < n; ++i) {
      ++interrupts_;
      if (interrupts_ == 1) {
        stopping_ = true;
        listener_.Note(kFirstInterruptText);
      } else if (interrupts_ == 2) {
        for (DeviceJob& job : jobs_) {
          if (job.pid > 0) (void)::kill(job.pid, SIGKILL);
        }
        killed_ = true;
        listener_.Note(kSecondInterruptText);
      }
    }
  }

  // Every answer waiting on the real socket goes to the runs whose device it names.
  void PassAnswersOn() {
    unsigned char datagram[kDiscoveryBufferSize];
    for (int i = 0; i < 4096; ++i) {
      const int received = SocketRecvFrom(g_discoverySocket, datagram, sizeof datagram);
      if (received < 0) {
        if (SocketLastFailure() == SocketFailure::kWouldBlock) return;
        continue;
      }
      if (received < kMinReplyLength) continue;
      for (DeviceJob& job : jobs_) {
        if (job.relay >= 0 && std::memcmp(datagram + 16, job.record.mac, kMacLength) == 0) {
          (void)SocketSendTo(job.relay, datagram, received, 0, 0);
        }
      }
    }
  }

  // A run sent its query: the same query goes out on the real socket.
  void SendQueryFor(DeviceJob& job) {
    unsigned char datagram[kDiscoveryBufferSize];
    while (SocketRecvFrom(job.relay, datagram, sizeof datagram) >= 0) {
      SendDiscoveryQuery();
    }
  }

  void ReadEvents(DeviceJob& job) {
    char buffer[4096];
    const ssize_t n = ::read(job.events, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n > 0) {
      job.pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t newline = 0;
      while ((newline = job.pending.find('\n')) != std::string::npos) {
        const std::string line = job.pending.substr(0, newline);
        job.pending.erase(0, newline + 1);
        TakeEvent(job, line);
      }
      return;
    }
    // The child has closed its end: it has ended.
    Reap(job);
  }

  void TakeEvent(DeviceJob& job, const std::string& line) {
    const json event = json::parse(line, nullptr, false);
    if (!event.is_object() || !event.contains("e")) return;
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
    } else if (kind == "end") {
      ended_[&job] = true;
      job.outcome = OutcomeFromName(event.value("outcome", ""));
      job.versionAfter = event.value("version", "");
    }
  }

  void Reap(DeviceJob& job) {
    int status = 0;
    while (::waitpid(job.pid, &status, 0) < 0 && errno == EINTR) {
    }
    CloseParentSide(job);
    job.pid = -1;
    --running_;
    if (!ended_[&job]) {
      if (killed_) {
        job.outcome = JobOutcome::kInterrupted;
      } else {
        char how[64] = {};
        if (WIFSIGNALED(status)) {
          std::snprintf(how, sizeof how, "signal %d", WTERMSIG(status));
        } else {
          std::snprintf(how, sizeof how, "exit status %d", WEXITSTATUS(status));
        }
        char message[512] = {};
        std::snprintf(message, sizeof message, kRunEndedUnexpectedlyFormat, how);
        job.outcome = JobOutcome::kFailed;
        job.messages.emplace_back(message);
        listener_.Said(job, message);
      }
    }
    listener_.Finished(job);
  }

  std::vector<DeviceJob>& jobs_;
  const JobSettings& settings_;
  int parallel_;
  JobListener& listener_;
  int running_ = 0;
  int interrupts_ = 0;
  bool stopping_ = false;
  bool killed_ = false;
  std::map<const DeviceJob*, bool> ended_;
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
  }
  return "?";
}

void RunDeviceJobs(std::vector<DeviceJob>& jobs, const JobSettings& settings,
                   JobListener& listener) {
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_signalPipe[0] = g_signalPipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ::sigaction(SIGINT, &action, &previous);
  Runner(jobs, settings, listener).Run();
  ::sigaction(SIGINT, &previous, nullptr);
  ::close(g_signalPipe[0]);
  ::close(g_signalPipe[1]);
  g_signalPipe[0] = g_signalPipe[1] = -1;
}

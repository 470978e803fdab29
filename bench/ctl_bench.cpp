// vq7310ctl upgrading many emulated devices at once (64, or the number given as the one
// argument, at most 256), against the same command upgrading one device alone.
//
// Runs inside a private network namespace (scripts/run-bench.sh starts it with
// tests/run_in_netns.sh) and refuses to run where the network holds more than loopback. In it,
// a veth pair: vqb0 carries the computer (10.215.0.1/16) and every device address, vqb1 has no
// address, so vqb0 is the one adapter the program lists; the queries leave from 10.215.0.1 and
// loop back to the emulator's sockets joined on vqb0. The devices are played by the
// vq7310-emulator program, a process of its own started afresh for every run (an upgraded device
// keeps its new version), so that a device always needs the upgrade and the emulator's work is
// never counted as the program's.
//
// Both sides are the same command, `vq7310ctl upgrade --all --yes --jobs N --json` with N the
// number of devices: its search, then each device's run. Only the network differs: N devices, or
// one. The goal is that N devices take at most 1.5 times as long as one, which they can only when
// their runs go on side by side. Each side is timed here around the whole process, from its start
// to its end, and checked: exit status 0 and its summary line counting every device succeeded. From
// wait4, the CPU time (user and system) of the program and its children, and the largest resident
// set of any one of them; sampled meanwhile, the sum of their proportional set sizes (what the run
// holds in memory together, each shared page counted once).
//
// First, for comparison and as a warm-up, the same command with --jobs 1 over 3 devices, the
// runs one after another. Then rounds of the two sides, which alternate going first, while the
// time budget lasts (at least 3 rounds); the ratio is taken round by round and its median is the
// second to last line printed. The last gives the figures the design of the runs is judged by at
// that number of devices: that ratio, the CPU time of all the processes of the run together, and
// their memory together (the peak of the summed PSS), each the median of the rounds.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
using bench::Seconds;
using bench::Verdict;
using nlohmann::json;

constexpr int kDefaultManyDevices = 64;
// As many as --jobs takes.
constexpr int kMostManyDevices = 256;
constexpr int kSequentialDevices = 3;
constexpr int kMinRounds = 3;
constexpr int kMaxRounds = 9;
constexpr double kRatioGoal = 1.5;
// The whole benchmark, the run one after another included; a round starts only while the last
// round's length still fits.
constexpr auto kBudget = std::chrono::seconds(180);
constexpr char kComputer[] = "10.215.0.1";
constexpr char kFirstDevice[] = "10.215.0.2";
constexpr char kAdapter[] = "vqb0";
constexpr auto kMemorySampleInterval = std::chrono::milliseconds(100);
// A run that has not ended by then is interrupted twice, as a user would, then killed.
constexpr auto kRunLimit = std::chrono::seconds(300);
constexpr auto kSecondInterruptAfter = std::chrono::seconds(1);
constexpr auto kKillAfter = std::chrono::seconds(10);

double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The veth pair with the computer and every device on vqb0.
bool MakeNetwork(int devices) {
  return bench::MakeDeviceNetwork(kAdapter, "vqb1", kComputer, devices);
}

// The proportional set size of the process and its descendants, in KiB.
long TreeProportionalKiB(pid_t pid) {
  long total = 0;
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(rollup, line)) {
    if (line.rfind("Pss:", 0) == 0) {
      total += std::strtol(line.c_str() + 4, nullptr, 10);
      break;
    }
  }
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  for (pid_t child = 0; children >> child;) total += TreeProportionalKiB(child);
  return total;
}

// While a run goes on: samples its memory, and ends it when it outlasts kRunLimit.
class RunWatch {
 public:
  explicit RunWatch(pid_t pid) : thread_([this, pid] { Watch(pid); }) {}
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;
  ~RunWatch() { End(); }

  // Stops watching; the peak sum of the proportional set sizes in KiB.
  long End() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    return peakKiB_;
  }
  bool TimedOut() const { return timedOut_; }

 private:
  void Watch(pid_t pid) {
    const auto start = SteadyClock::now();
    int interrupts = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, kMemorySampleInterval, [this] { return ended_; })) {
      peakKiB_ = std::max(peakKiB_, TreeProportionalKiB(pid));
      const auto spent = SteadyClock::now() - start;
      if (spent > kRunLimit + kKillAfter) {
        kill(pid, SIGKILL);
      } else if (spent > kRunLimit + kSecondInterruptAfter && interrupts == 1) {
        kill(pid, SIGINT);
        interrupts = 2;
      } else if (spent > kRunLimit && interrupts == 0) {
        timedOut_ = true;
        kill(pid, SIGINT);
        interrupts = 1;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool ended_ = false;
  long peakKiB_ = 0;
  bool timedOut_ = false;
  std::thread thread_;
};

struct CtlRun {
  bool ok = false;
  std::string fault;
  double wallSeconds = 0;
  double cpuSeconds = 0;  // user and system, the program and its children
  double largestMiB = 0;  // the largest resident set of any one of them
  double sumMiB = 0;      // the peak sum of their proportional set sizes, sampled
};

// The summary line says every device of the network was upgraded.
std::string CheckSummary(const std::string& output, int devices) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const json event = json::parse(line, nullptr, false);
    if (!event.is_object() || event.value("type", "") != "summary") continue;
    const int listed = event.value("devices", -1);
    const int succeeded = event.contains("outcomes") && event["outcomes"].is_object()
                              ? event["outcomes"].value("succeeded", 0)
                              : 0;
    if (listed != devices || succeeded != devices) {
      return "the summary counts " + std::to_string(succeeded) + " of " + std::to_string(listed) +
             " devices succeeded, not " + std::to_string(devices);
    }
    return {};
  }
  return "no summary line";
}

// `vq7310ctl upgrade --all --yes --jobs JOBS --json` on a network of `devices` fresh devices.
CtlRun RunCtl(int devices, int jobs) {
  CtlRun run;
  bench::EmulatorProcess emulator;
  if (!emulator.Start(VQ7310_EMULATOR_PROGRAM, kFirstDevice, devices)) {
    run.fault = "the emulator cannot start " + std::to_string(devices) + " devices";
    return run;
  }
  char outName[] = "/tmp/vq7310-ctl-bench-out-XXXXXX";
  char errName[] = "/tmp/vq7310-ctl-bench-err-XXXXXX";
  const int out = mkstemp(outName);
  const int err = mkstemp(errName);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
  const std::string jobText = std::to_string(jobs);
  char* arguments[] = {const_cast<char*>(VQ7310_CTL_PROGRAM),
                       const_cast<char*>("upgrade"),
                       const_cast<char*>("--all"),
                       const_cast<char*>("--yes"),
                       const_cast<char*>("--jobs"),
                       const_cast<char*>(jobText.c_str()),
                       const_cast<char*>("--json"),
                       const_cast<char*>("--adapter"),
                       const_cast<char*>(kComputer),
                       nullptr};
  pid_t pid = -1;
  const SteadyClock::time_point start = SteadyClock::now();
  const int spawned = out < 0 || err < 0 ? -1
                                         : posix_spawn(&pid, VQ7310_CTL_PROGRAM, &actions, nullptr,
                                                       arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  bool timedOut = false;
  if (spawned == 0) {
    RunWatch watch(pid);
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.wallSeconds = Seconds(SteadyClock::now() - start);
    run.sumMiB = static_cast<double>(watch.End()) / 1024.0;
    timedOut = watch.TimedOut();
  }
  if (out >= 0) close(out);
  if (err >= 0) close(err);
  const std::string output = ReadAll(outName);
  const std::string errors = ReadAll(errName);
  unlink(outName);
  unlink(errName);
  if (spawned != 0) {
    run.fault = "vq7310ctl cannot start";
    return run;
  }
  run.cpuSeconds = CpuSeconds(usage);
  run.largestMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (timedOut) {
    run.fault = "vq7310ctl had not ended after " +
                std::to_string(std::chrono::seconds(kRunLimit).count()) + " s";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.fault = "vq7310ctl ended with status " + std::to_string(status);
  } else {
    run.fault = CheckSummary(output, devices);
  }
  if (!run.fault.empty()) {
    run.fault += "\n--- its output:\n" + output + "--- its errors:\n" + errors;
  }
  run.ok = run.fault.empty();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int manyDevices = argc > 1 ? std::atoi(argv[1]) : kDefaultManyDevices;
  if (argc > 2 || manyDevices < 2 || manyDevices > kMostManyDevices) {
    std::fprintf(stderr, "usage: vq7310-ctl-bench [DEVICES], 2 to %d devices (%d without)\n",
                 kMostManyDevices, kDefaultManyDevices);
    return 2;
  }
  const int jobs = manyDevices;
  if (!bench::InFreshNetwork()) {
    std::fprintf(stderr,
                 "this benchmark sets up a network of its own, only in a fresh network namespace: "
                 "run it in scripts/run-bench.sh\n");
    return 2;
  }
  if (!MakeNetwork(manyDevices)) {
    std::fprintf(stderr, "the veth pair cannot be set up (run this in scripts/run-bench.sh)\n");
    return 1;
  }
  const SteadyClock::time_point benchStart = SteadyClock::now();

  const CtlRun sequential = RunCtl(kSequentialDevices, 1);
  if (!sequential.ok) {
    std::fprintf(stderr, "one after another: %s\n", sequential.fault.c_str());
    return 1;
  }
  std::printf(
      "one after another (--jobs 1), %d devices: %.2f s, %.2f s a device; CPU %.0f ms, largest "
      "process %.1f MiB, together %.1f MiB\n",
      kSequentialDevices, sequential.wallSeconds, sequential.wallSeconds / kSequentialDevices,
      1000 * sequential.cpuSeconds, sequential.largestMiB, sequential.sumMiB);

  std::vector<double> ratios, many, ones, manyCpu, oneCpu, manyLargest, oneLargest, manySum, oneSum;
  for (int round = 1; round <= kMaxRounds; ++round) {
    const SteadyClock::duration spent = SteadyClock::now() - benchStart;
    if (round > kMinRounds &&
        spent + std::chrono::duration_cast<SteadyClock::duration>(
                    std::chrono::duration<double>(many.back() + ones.back())) >
            kBudget) {
      break;
    }
    const bool manyFirst = round % 2 == 1;
    CtlRun first = RunCtl(manyFirst ? manyDevices : 1, jobs);
    CtlRun second = first.ok ? RunCtl(manyFirst ? 1 : manyDevices, jobs) : CtlRun{};
    const CtlRun& manyRun = manyFirst ? first : second;
    const CtlRun& oneRun = manyFirst ? second : first;
    if (!first.ok || !second.ok) {
      const bool manyFailed = !first.ok ? manyFirst : !manyFirst;
      std::fprintf(stderr, "round %d, %s: %s\n", round,
                   manyFailed ? "the many devices" : "one device",
                   (!first.ok ? first : second).fault.c_str());
      return 1;
    }
    const double ratio = manyRun.wallSeconds / oneRun.wallSeconds;
    std::printf(
        "round %d (%s first): %d devices %.2f s, one device %.2f s, ratio %.2f; CPU %.0f ms / "
        "%.0f ms; largest process %.1f / %.1f MiB; together %.1f / %.1f MiB\n",
        round, manyFirst ? "many devices" : "one device", manyDevices, manyRun.wallSeconds,
        oneRun.wallSeconds, ratio, 1000 * manyRun.cpuSeconds, 1000 * oneRun.cpuSeconds,
        manyRun.largestMiB, oneRun.largestMiB, manyRun.sumMiB, oneRun.sumMiB);
    std::fflush(stdout);
    ratios.push_back(ratio);
    many.push_back(manyRun.wallSeconds);
    ones.push_back(oneRun.wallSeconds);
    manyCpu.push_back(manyRun.cpuSeconds);
    oneCpu.push_back(oneRun.cpuSeconds);
    manyLargest.push_back(manyRun.largestMiB);
    oneLargest.push_back(oneRun.largestMiB);
    manySum.push_back(manyRun.sumMiB);
    oneSum.push_back(oneRun.sumMiB);
  }

  using bench::Median;
  std::printf("\nmedians over %zu rounds:\n", ratios.size());
  std::printf("  wall time: %d devices %.2f s (%.2f s a device), one device %.2f s\n", manyDevices,
              Median(many), Median(many) / manyDevices, Median(ones));
  std::printf("  one after another (--jobs 1): %.2f s a device\n",
              sequential.wallSeconds / kSequentialDevices);
  // Beyond the first device, whose run carries the search: what each further one adds.
  std::printf("  each device beyond the first adds: one after another %.2f s, at once %.1f ms\n",
              (sequential.wallSeconds - Median(ones)) / (kSequentialDevices - 1),
              1000 * (Median(many) - Median(ones)) / (manyDevices - 1));
  std::printf(
      "  CPU time (user+sys, with the children): %d devices %.0f ms (%.1f ms a device), "
      "one device %.0f ms\n",
      manyDevices, 1000 * Median(manyCpu), 1000 * Median(manyCpu) / manyDevices,
      1000 * Median(oneCpu));
  std::printf(
      "  peak memory, largest process (max RSS): %d devices %.1f MiB, one device %.1f "
      "MiB\n",
      manyDevices, Median(manyLargest), Median(oneLargest));
  std::printf(
      "  peak memory, all processes together (PSS): %d devices %.1f MiB, one device %.1f "
      "MiB\n",
      manyDevices, Median(manySum), Median(oneSum));
  const double ratio = Median(ratios);
  std::printf("median ratio (%d devices/one device): %.2f (goal at most %.1f: %s)\n", manyDevices,
              ratio, kRatioGoal, Verdict(ratio <= kRatioGoal));
  std::printf(
      "figures at %d devices: wall ratio %.2f, CPU %.2f s, memory %.1f MiB (PSS of all "
      "processes together)\n",
      manyDevices, ratio, Median(manyCpu), Median(manySum));
  return 0;
}

// What the benchmarks share: the median of a round's figures, and the emulator program run in a
// process of its own, so that the devices' work is never counted as the measured program's.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

inline constexpr auto kEmulatorStartLimit = std::chrono::seconds(30);
inline constexpr auto kEmulatorLogPollInterval = std::chrono::milliseconds(50);

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The emulator program playing `count` consecutive devices from `firstAddress` on; its output
// goes to a file, whose line "device COUNT:" tells that every device is up. Stopped (SIGTERM)
// when it goes out of scope.
class EmulatorProcess {
 public:
  EmulatorProcess() = default;
  EmulatorProcess(const EmulatorProcess&) = delete;
  EmulatorProcess& operator=(const EmulatorProcess&) = delete;
  ~EmulatorProcess() { Stop(); }

  [[nodiscard]] bool Start(const char* program, const std::string& firstAddress, int count) {
    char name[] = "/tmp/vq7310-bench-emulator-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return false;
    close(fd);
    log_ = name;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_TRUNC, 0);
    const std::string devices = std::to_string(count);
    char* arguments[] = {const_cast<char*>(program),
                         const_cast<char*>("--address"),
                         const_cast<char*>(firstAddress.c_str()),
                         const_cast<char*>("--devices"),
                         const_cast<char*>(devices.c_str()),
                         nullptr};
    const int spawned = posix_spawn(&pid_, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return false;
    }
    const std::string ready = "device " + devices + ":";
    const auto deadline = std::chrono::steady_clock::now() + kEmulatorStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream log(log_);
      std::string line;
      while (std::getline(log, line)) {
        if (line.rfind(ready, 0) == 0) return true;
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      usleep(static_cast<useconds_t>(std::chrono::microseconds(kEmulatorLogPollInterval).count()));
    }
    return false;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (!log_.empty()) {
      unlink(log_.c_str());
      log_.clear();
    }
  }

 private:
  pid_t pid_ = -1;
  std::string log_;
};

}  // namespace bench

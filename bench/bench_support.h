// What the benchmarks share: the median of a round's figures, the network of a veth pair
// set up in the benchmark's own namespace, and the emulator program run in a process of its
// own, so that the devices' work is never counted as the measured program's.
#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

inline constexpr auto kEmulatorStartLimit = std::chrono::seconds(30);
inline constexpr auto kEmulatorLogPollInterval = std::chrono::milliseconds(50);
inline constexpr auto kLinkUpLimit = std::chrono::seconds(5);
inline constexpr auto kLinkPollInterval = std::chrono::milliseconds(20);

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The devices follow the computer's address 10.215.0.1 in the order the emulator numbers
// consecutive devices: 10.215.0.2 to 10.215.0.254, then on at 10.215.1.1 (never an address
// ending in 0 or 255).
inline std::string DeviceAddress(int index) {
  int net = 0;
  int host = 2 + index;
  if (host > 254) {
    net = 1 + (host - 255) / 254;
    host = 1 + (host - 255) % 254;
  }
  return "10.215." + std::to_string(net) + "." + std::to_string(host);
}

// Only in a fresh namespace, which holds nothing but loopback: the network set up below must
// never be added to the machine's own.
inline bool InFreshNetwork() {
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) return false;
  bool onlyLoopback = true;
  for (const struct if_nameindex* name = names; name->if_index != 0; ++name) {
    onlyLoopback = onlyLoopback && std::strcmp(name->if_name, "lo") == 0;
  }
  if_freenameindex(names);
  return onlyLoopback;
}

inline bool LinkRunning(const char* interface) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", interface);
  const bool running = ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                       (request.ifr_flags & IFF_UP) != 0 && (request.ifr_flags & IFF_RUNNING) != 0;
  close(fd);
  return running;
}

// A veth pair: `adapter` carries the computer (/16) and the first `devices` device addresses,
// `peer` has no address, so `adapter` is the one adapter a program lists; queries leave from
// the computer's address and loop back to the emulator's sockets joined on `adapter`. Back once
// its link is running.
inline bool MakeDeviceNetwork(const char* adapter, const char* peer, const char* computer,
                              int devices) {
  std::string commands = "link add " + std::string(peer) + " type veth peer name " +
                         std::string(adapter) + "\nlink set " + peer + " up\nlink set " + adapter +
                         " up\n";
  commands += "addr add " + std::string(computer) + "/16 dev " + adapter + "\n";
  for (int i = 0; i < devices; ++i) {
    commands += "addr add " + DeviceAddress(i) + "/16 dev " + adapter + "\n";
  }
  FILE* batch = popen("ip -batch -", "w");
  if (batch == nullptr) return false;
  std::fputs(commands.c_str(), batch);
  if (pclose(batch) != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + kLinkUpLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (LinkRunning(adapter)) return true;
    usleep(static_cast<useconds_t>(std::chrono::microseconds(kLinkPollInterval).count()));
  }
  return false;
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

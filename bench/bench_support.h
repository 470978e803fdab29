// What the benchmarks share: the median of a round's figures, the network of a veth pair set
// up in the benchmark's own namespace (or several, each to a namespace of its own), and the
// emulator program run in a process of its own, so that the devices' work is never counted as
// the measured program's.
#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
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
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

inline constexpr auto kEmulatorStartLimit = std::chrono::seconds(30);
inline constexpr auto kEmulatorLogPollInterval = std::chrono::milliseconds(50);
inline constexpr auto kLinkUpLimit = std::chrono::seconds(5);
inline constexpr auto kLinkPollInterval = std::chrono::milliseconds(20);

// A span of the steady clock in seconds.
inline double Seconds(std::chrono::steady_clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

// How a figure stands against its goal, in the words every benchmark prints.
inline const char* Verdict(bool met) {
  return met ? "goal met" : "goal NOT met";
}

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
    return Start({program, "--address", firstAddress, "--devices", std::to_string(count)}, count);
  }

  // The same for any command line that runs the emulator playing `count` devices (its options
  // name each one, or it is run through nsenter in another namespace): command[0] is the
  // program's path.
  [[nodiscard]] bool Start(const std::vector<std::string>& command, int count) {
    if (command.empty()) return false;
    char name[] = "/tmp/vq7310-bench-emulator-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return false;
    close(fd);
    log_ = name;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_TRUNC, 0);
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
      arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, command[0].c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      return false;
    }
    const std::string ready = "device " + std::to_string(count) + ":";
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

// A network of its own behind one adapter of the computer: a veth pair whose computer end
// `adapter` carries the computer's address (/24) and whose other end lives in a network
// namespace of its own with the devices' addresses, where the emulator runs. The namespace has
// no name: a file descriptor keeps it, so closing it (with the pair) takes everything away on
// every path. A multicast query leaving through `adapter` reaches only this site's devices,
// and their answers come back through the same pair. Only in the benchmark's own namespace.
class Site {
 public:
  Site() = default;
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;
  ~Site() { Remove(); }

  // The namespace, the pair with both ends up and the computer's address on its end; back once
  // the adapter's link is running.
  [[nodiscard]] bool Make(const std::string& adapter, const std::string& peer,
                          const std::string& computer) {
    std::thread([this] {
      if (unshare(CLONE_NEWNET) == 0) {
        namespace_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
      }
    }).join();
    if (namespace_ < 0) return false;
    adapter_ = adapter;
    peer_ = peer;
    if (!Run("ip link add " + adapter + " type veth peer name " + peer + " netns " +
             NamespacePath())) {
      adapter_.clear();
      return false;
    }
    if (!Run(InsideShell("ip link set lo up && ip link set " + peer + " up")) ||
        !Run("ip addr add " + computer + "/24 dev " + adapter + " && ip link set " + adapter +
             " up")) {
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLinkUpLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (LinkRunning(adapter.c_str())) return true;
      usleep(static_cast<useconds_t>(std::chrono::microseconds(kLinkPollInterval).count()));
    }
    return false;
  }

  // The devices' addresses on the site's end of the pair.
  [[nodiscard]] bool AddAddresses(const std::vector<std::string>& addresses) {
    std::string commands = "true";
    for (const std::string& address : addresses) {
      commands += " && ip addr add " + address + "/24 dev " + peer_;
    }
    return Run(InsideShell(commands));
  }

  // The emulator program with these options (each device named), run inside the namespace, so
  // that its sockets are the site's.
  [[nodiscard]] bool StartEmulator(const char* program, const std::vector<std::string>& options,
                                   int count) {
    std::vector<std::string> command = {"/usr/bin/nsenter", "--net=" + NamespacePath(), "--",
                                        program};
    command.insert(command.end(), options.begin(), options.end());
    return emulator_.Start(command, count);
  }

  // The emulator stopped, the pair and the namespace gone.
  void Remove() {
    emulator_.Stop();
    if (!adapter_.empty()) {
      (void)Run("ip link del " + adapter_ + " 2>/dev/null");
      adapter_.clear();
    }
    if (namespace_ >= 0) {
      close(namespace_);
      namespace_ = -1;
    }
  }

 private:
  static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }
  std::string NamespacePath() const {
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(namespace_);
  }
  std::string InsideShell(const std::string& commands) const {
    return "nsenter --net=" + NamespacePath() + " sh -c '" + commands + "'";
  }

  int namespace_ = -1;
  std::string adapter_;
  std::string peer_;
  EmulatorProcess emulator_;
};

}  // namespace bench

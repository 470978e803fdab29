// A private system bus for the platform's tests, in a folder of its own and named to the code
// under test by DBUS_SYSTEM_BUS_ADDRESS, and the stand-ins that serve on it: the login manager
// and the service manager. Each is a program the test starts and stops.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/sleep_inhibitor.h"

extern char** environ;

namespace platformtest {

using SteadyClock = std::chrono::steady_clock;

// A program the test started, with its standard output read line by line.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Stop(); }

  [[nodiscard]] bool Start(const std::vector<std::string>& arguments) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    out_ = ends[0];
    if (spawned != 0) {
      pid_ = -1;
    }
    return spawned == 0;
  }

  // The next line of output, or false when none came within the time.
  [[nodiscard]] bool ReadLine(std::string* line, std::chrono::milliseconds within) {
    const auto deadline = SteadyClock::now() + within;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        *line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
      pollfd ready{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        return false;
      }
      char bytes[512];
      const ssize_t got = read(out_, bytes, sizeof bytes);
      if (got <= 0) {
        return false;
      }
      buffer_.append(bytes, static_cast<std::size_t>(got));
    }
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (out_ >= 0) {
      close(out_);
      out_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

constexpr std::chrono::seconds kStartLimit{10};

// A private system bus in a folder of its own, named to the code under test by
// DBUS_SYSTEM_BUS_ADDRESS; on it, when a test asks, the stand-in login manager.
class PrivateSystemBus : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/vq7310-bus-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    socketPath_ = folder_ + "/bus";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socketPath_).c_str(), 1);
  }

  void TearDown() override {
    ReleaseSleepInhibitor();
    SetClockRate(1);
    loginManager_.Stop();
    serviceManager_.Stop();
    bus_.Stop();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void StartBus() {
    ASSERT_TRUE(bus_.Start({"/usr/bin/dbus-daemon", "--config-file=" VQ7310_PRIVATE_BUS_CONFIG,
                            "--address=unix:path=" + socketPath_, "--nofork", "--nopidfile",
                            "--print-address=1"}));
    std::string address;
    ASSERT_TRUE(bus_.ReadLine(&address, kStartLimit)) << "the private bus did not start";
  }

  // mode: grant, refuse or silent (see the stand-in).
  void StartLoginManager(const char* mode) {
    StartBus();
    ASSERT_TRUE(loginManager_.Start({VQ7310_LOGIN_MANAGER_STANDIN, mode}));
    std::string line;
    ASSERT_TRUE(loginManager_.ReadLine(&line, kStartLimit));
    ASSERT_EQ(line, "ready");
  }

  // arguments: the units it knows, as UNIT=STATE, or "silent" (see the stand-in).
  void StartServiceManager(const std::vector<std::string>& arguments) {
    StartBus();
    std::vector<std::string> command{VQ7310_SERVICE_MANAGER_STANDIN};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ASSERT_TRUE(serviceManager_.Start(command));
    std::string line;
    ASSERT_TRUE(serviceManager_.ReadLine(&line, kStartLimit));
    ASSERT_EQ(line, "ready");
  }

  // The next report of the stand-in, "" when none came within two seconds.
  std::string NextReport() {
    std::string line;
    return loginManager_.ReadLine(&line, std::chrono::seconds(2)) ? line : std::string();
  }

  std::string folder_;
  std::string socketPath_;
  Child bus_;
  Child loginManager_;
  Child serviceManager_;
};

}  // namespace platformtest

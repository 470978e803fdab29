#include "platform/sleep_inhibitor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"

extern char** environ;

namespace {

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

  // The next report of the stand-in, "" when none came within two seconds.
  std::string NextReport() {
    std::string line;
    return loginManager_.ReadLine(&line, std::chrono::seconds(2)) ? line : std::string();
  }

  std::string folder_;
  std::string socketPath_;
  Child bus_;
  Child loginManager_;
};

constexpr char kInhibitCall[] =
    "inhibit\tsleep\tplatform_test\tUpgrading the VQ7310 firmware\tblock";

using SleepInhibitor = PrivateSystemBus;

TEST_F(SleepInhibitor, BlocksSleepForTheUpgradeAndHoldsTheLockUntilReleased) {
  StartLoginManager("grant");
  ASSERT_EQ(AcquireSleepInhibitor(), 0);
  EXPECT_EQ(NextReport(), kInhibitCall);
  EXPECT_EQ(SleepInhibitorHeld(), 1);
  std::string line;
  EXPECT_FALSE(loginManager_.ReadLine(&line, std::chrono::milliseconds(300)))
      << "the lock went early: " << line;

  ReleaseSleepInhibitor();
  EXPECT_EQ(NextReport(), "released");
  EXPECT_EQ(SleepInhibitorHeld(), 0);
}

TEST_F(SleepInhibitor, EachGuardTakesAFreshLockAndGivesItBackWhenItsScopeEnds) {
  StartLoginManager("grant");
  for (int upgrade = 0; upgrade < 2; ++upgrade) {
    {
      SleepInhibitorGuard guard;
      EXPECT_EQ(NextReport(), kInhibitCall) << "upgrade " << upgrade;
      EXPECT_EQ(SleepInhibitorHeld(), 1);
    }
    EXPECT_EQ(NextReport(), "released") << "upgrade " << upgrade;
    EXPECT_EQ(SleepInhibitorHeld(), 0);
  }
}

// Where the upgrade gets no lock.
enum class Peer {
  kNoBus,
  kBusWithoutLoginManager,
  kRefusingLoginManager,
  kSilentLoginManager,
  kMuteBus
};

struct NoLockCase {
  const char* name;
  Peer peer;
  // Waits bounded by the time limit run on a faster clock (5 s then take 0.1 s); the others
  // must end at once, on the real clock.
  int clockRate;
};

void PrintTo(const NoLockCase& row, std::ostream* out) {
  *out << row.name;
}

class NoLock : public PrivateSystemBus, public ::testing::WithParamInterface<NoLockCase> {};

TEST_P(NoLock, AcquiringFailsWithinItsTimeLimitAndHoldsNothing) {
  const NoLockCase& row = GetParam();
  int mute = -1;
  switch (row.peer) {
    case Peer::kNoBus:
      break;
    case Peer::kBusWithoutLoginManager:
      StartBus();
      break;
    case Peer::kRefusingLoginManager:
      StartLoginManager("refuse");
      break;
    case Peer::kSilentLoginManager:
      StartLoginManager("silent");
      break;
    case Peer::kMuteBus: {
      // Takes the connection and never says a word.
      mute = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
      ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      ASSERT_EQ(listen(mute, 4), 0);
      break;
    }
  }
  if (HasFatalFailure()) {
    return;
  }
  SetClockRate(row.clockRate);
  const auto start = SteadyClock::now();
  EXPECT_EQ(AcquireSleepInhibitor(), -1);
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(SleepInhibitorHeld(), 0);
  if (row.peer == Peer::kRefusingLoginManager || row.peer == Peer::kSilentLoginManager) {
    EXPECT_EQ(NextReport(), kInhibitCall);
  }
  if (mute >= 0) {
    close(mute);
  }
}

INSTANTIATE_TEST_SUITE_P(
    SleepInhibitor, NoLock,
    ::testing::Values(NoLockCase{"WithNoSystemBusAtAll", Peer::kNoBus, 1},
                      NoLockCase{"WhenNoLoginManagerIsOnTheBus", Peer::kBusWithoutLoginManager, 1},
                      NoLockCase{"WhenTheLoginManagerRefuses", Peer::kRefusingLoginManager, 1},
                      NoLockCase{"WhenTheLoginManagerNeverAnswers", Peer::kSilentLoginManager, 50},
                      NoLockCase{"WhenTheBusTakesTheConnectionButNeverSpeaks", Peer::kMuteBus, 50}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace

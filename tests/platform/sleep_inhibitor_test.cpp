#include "platform/sleep_inhibitor.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "tests/platform/private_system_bus.h"

namespace {

using namespace platformtest;

constexpr char kInhibitCall[] =
    "inhibit\tsleep\tplatform_test\tUpgrading the VQ7310 firmware\tblock";

using SleepInhibitor = PrivateSystemBus;

TEST_F(SleepInhibitor, BlocksSleepForTheUpgradeAndHoldsTheLockUntilReleased) {
  StartLoginManager("grant");
  ASSERT_EQ(AcquireSleepInhibitor(), 0);
  EXPECT_EQ(NextReport(), kInhibitCall);
  EXPECT_EQ(SleepInhibitorHeld(), 1);
  std::string line;
  // Silence is the expected result: a "released" line within these 300 ms would mean that the
  // lock's descriptor was closed while the upgrade still needed it.
  EXPECT_FALSE(loginManager_.ReadLine(&line, std::chrono::milliseconds(300)))
      << "the lock went early: " << line;

  ReleaseSleepInhibitor();
  EXPECT_EQ(NextReport(), "released");
  EXPECT_EQ(SleepInhibitorHeld(), 0);
}

TEST_F(SleepInhibitor, EachGuardTakesAFreshLockAndGivesItBackWhenItsScopeEnds) {
  StartLoginManager("grant");
  // The second round must produce a call of its own, so a guard that kept or reused the first lock
  // would fail.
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
      // This is the path SetUp has already put into DBUS_SYSTEM_BUS_ADDRESS, so the code under
      // test connects here instead of to a bus daemon.
      ASSERT_EQ(bind(mute, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
      // Listening is enough: the kernel completes the connection without an accept, and the client
      // is left waiting for a greeting.
      ASSERT_EQ(listen(mute, 4), 0);
      break;
    }
  }
  if (HasFatalFailure()) {
    return;
  }
  // Set once the peer is up. A row at rate 1 that ran into the 5 s limit would break the
  // one-second check below.
  SetClockRate(row.clockRate);
  const auto start = SteadyClock::now();
  EXPECT_EQ(AcquireSleepInhibitor(), -1);
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(SleepInhibitorHeld(), 0);
  // Only these two peers receive the call. Their report shows that the failure came from the
  // refusal or the silence, not from a request that was never sent.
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

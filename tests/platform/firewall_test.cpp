#include "platform/firewall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/platform/private_system_bus.h"

namespace {

using namespace platformtest;

struct FirewallCase {
  const char* name;
  bool bus;                        // a private system bus at all
  // A filled list starts the bus too, so the flag above counts only when this is empty.
  std::vector<std::string> units;  // the service manager's units; empty: none on the bus
  FirewallService expected;
  int clockRate;  // the silent case's time limit runs on a faster clock
};
void PrintTo(const FirewallCase& row, std::ostream* out) {
  *out << row.name;
}

class FirewallProbe : public PrivateSystemBus,
                      public ::testing::WithParamInterface<FirewallCase> {};

TEST_P(FirewallProbe, NamesTheActiveFirewallServiceAndNeverWaitsLong) {
  const FirewallCase& row = GetParam();
  if (!row.units.empty()) {
    StartServiceManager(row.units);
  } else if (row.bus) {
    StartBus();
  }
  // A failed ASSERT inside a start helper returns only from that helper, so the test has to stop
  // itself here.
  if (HasFatalFailure()) {
    return;
  }
  // The time check below uses the real steady clock, which this rate does not touch: at rate 20
  // its one second covers 20 s of the platform's clock. TearDown puts the rate back to 1.
  SetClockRate(row.clockRate);
  const auto start = SteadyClock::now();
  EXPECT_EQ(ActiveFirewallService(), row.expected);
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(1));
}

INSTANTIATE_TEST_SUITE_P(
    Services, FirewallProbe,
    ::testing::Values(
        FirewallCase{
            "FirewalldActive", true, {"firewalld.service=active"}, FirewallService::kFirewalld, 1},
        FirewallCase{"UfwActive", true, {"ufw.service=active"}, FirewallService::kUfw, 1},
        FirewallCase{"UfwActiveBesideAnInactiveFirewalld",
                     true,
                     {"firewalld.service=inactive", "ufw.service=active"},
                     FirewallService::kUfw,
                     1},
        FirewallCase{"BothLoadedNeitherActive",
                     true,
                     {"firewalld.service=failed", "ufw.service=activating"},
                     FirewallService::kNone,
                     1},
        FirewallCase{
            "OnlyOtherUnitsLoaded", true, {"ssh.service=active"}, FirewallService::kNone, 1},
        FirewallCase{"NoServiceManagerOnTheBus", true, {}, FirewallService::kNone, 1},
        FirewallCase{"NoSystemBusAtAll", false, {}, FirewallService::kNone, 1},
        FirewallCase{
            "AServiceManagerThatNeverAnswers", true, {"silent"}, FirewallService::kNone, 20}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace

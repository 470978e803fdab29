#include "platform/firewall.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/platform/private_system_bus.h"

namespace {

using namespace platformtest;

struct FirewallCase {
  const char* name;
  bool bus;                        // a private system bus at all
  std::vector<std::string> units;  // the service manager's units; empty: none on the bus
  std::optional<std::string> ufw;  // ufw's configuration file; none: there is no such file
  FirewallService expected;
  int clockRate;  // the silent case's time limit runs on a faster clock
};
void PrintTo(const FirewallCase& row, std::ostream* out) {
  *out << row.name;
}

// ufw's configuration as the package ships it, enabled or not.
std::string UfwConfiguration(const char* enabled) {
  return std::string(
             "# /etc/ufw/ufw.conf\n#\n\n# Set to yes to start on boot. If setting this remotely, "
             "be sure to add a rule\n# to allow your remote connection before starting ufw. "
             "Eg: 'ufw allow 22/tcp'\n") +
         "ENABLED=" + enabled +
         "\n\n# Please use the 'ufw' command to set the loglevel. Eg: 'ufw logging medium'.\n"
         "# See 'man ufw' for details.\nLOGLEVEL=low\n";
}

class FirewallProbe : public PrivateSystemBus,
                      public ::testing::WithParamInterface<FirewallCase> {};

TEST_P(FirewallProbe, NamesTheFirewallThatRunsAndNeverWaitsLong) {
  const FirewallCase& row = GetParam();
  if (!row.units.empty()) {
    StartServiceManager(row.units);
  } else if (row.bus) {
    StartBus();
  }
  if (HasFatalFailure()) {
    return;
  }
  const std::string configuration = folder_ + "/ufw.conf";
  if (row.ufw) {
    std::ofstream(configuration) << *row.ufw;
  }
  SetClockRate(row.clockRate);
  const auto start = SteadyClock::now();
  EXPECT_EQ(ActiveFirewallService(configuration.c_str()), row.expected);
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(1));
}

INSTANTIATE_TEST_SUITE_P(
    Services, FirewallProbe,
    ::testing::Values(
        FirewallCase{"FirewalldActive",
                     true,
                     {"firewalld.service=active"},
                     std::nullopt,
                     FirewallService::kFirewalld,
                     1},
        FirewallCase{"UfwEnabledInItsConfiguration",
                     true,
                     {"ufw.service=active"},
                     UfwConfiguration("yes"),
                     FirewallService::kUfw,
                     1},
        // The one-shot service stays active after it found the firewall disabled.
        FirewallCase{"UfwsServiceActiveButUfwDisabled",
                     true,
                     {"ufw.service=active"},
                     UfwConfiguration("no"),
                     FirewallService::kNone,
                     1},
        FirewallCase{"UfwsServiceActiveWithoutItsConfiguration",
                     true,
                     {"ufw.service=active"},
                     std::nullopt,
                     FirewallService::kNone,
                     1},
        FirewallCase{"UfwEnabledBesideAnInactiveFirewalld",
                     true,
                     {"firewalld.service=inactive", "ufw.service=active"},
                     UfwConfiguration("yes"),
                     FirewallService::kUfw,
                     1},
        FirewallCase{"AnActiveFirewalldIsNamedBeforeAnEnabledUfw",
                     true,
                     {"firewalld.service=active", "ufw.service=active"},
                     UfwConfiguration("yes"),
                     FirewallService::kFirewalld,
                     1},
        FirewallCase{"FirewalldLoadedButNotActive",
                     true,
                     {"firewalld.service=failed", "ssh.service=active"},
                     UfwConfiguration("no"),
                     FirewallService::kNone,
                     1},
        FirewallCase{"NoServiceManagerOnTheBus", true, {}, std::nullopt, FirewallService::kNone, 1},
        FirewallCase{"NoSystemBusAtAllAndUfwEnabled",
                     false,
                     {},
                     UfwConfiguration("yes"),
                     FirewallService::kUfw,
                     1},
        FirewallCase{"NoSystemBusAtAll", false, {}, std::nullopt, FirewallService::kNone, 1},
        FirewallCase{"AServiceManagerThatNeverAnswers",
                     true,
                     {"silent"},
                     std::nullopt,
                     FirewallService::kNone,
                     20}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct ConfigurationCase {
  const char* name;
  const char* text;
  bool enabled;
};
void PrintTo(const ConfigurationCase& row, std::ostream* out) {
  *out << row.name;
}

class UfwConfigurationText : public ::testing::TestWithParam<ConfigurationCase> {};

TEST_P(UfwConfigurationText, EnablesTheFirewallOnlyWhenItsLastEnabledLineSaysYes) {
  const ConfigurationCase& row = GetParam();
  // The text is read as far as its length says: no terminating NUL is relied on.
  const std::vector<char> bytes(row.text, row.text + std::strlen(row.text));
  EXPECT_EQ(UfwConfigurationEnabled(bytes.data(), static_cast<int>(bytes.size())), row.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UfwConfigurationText,
    ::testing::Values(
        ConfigurationCase{"Yes", "ENABLED=yes\n", true},
        ConfigurationCase{"No", "ENABLED=no\n", false},
        ConfigurationCase{"YesInCapitalsQuotedAndWithoutTheLastNewline", "ENABLED=\"YES\"", true},
        ConfigurationCase{"YesInSingleQuotesWithBlanksAndACarriageReturn", "  \tENABLED='yes' \r\n",
                          true},
        ConfigurationCase{"ACommentedYes", "#ENABLED=yes\nENABLED=no\n", false},
        ConfigurationCase{"TheLastAssignmentCounts", "ENABLED=yes\nENABLED=no\n", false},
        ConfigurationCase{"TheLastAssignmentCountsTheOtherWay", "ENABLED=no\nENABLED=yes\n", true},
        ConfigurationCase{"AnotherKeyEndingInEnabled", "IPV6_ENABLED=yes\n", false},
        ConfigurationCase{"YesFollowedByMore", "ENABLED=yesterday\n", false},
        ConfigurationCase{"NoEnabledLineAtAll", "LOGLEVEL=low\n", false},
        ConfigurationCase{"AnEmptyFile", "", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(UfwConfigurationPath, IsTheSystemsUnlessTheEnvironmentNamesAnother) {
  unsetenv(kUfwConfigurationVariable);
  EXPECT_STREQ(UfwConfigurationPath(), "/etc/ufw/ufw.conf");
  setenv(kUfwConfigurationVariable, "", 1);
  EXPECT_STREQ(UfwConfigurationPath(), "/etc/ufw/ufw.conf");
  setenv(kUfwConfigurationVariable, "/tmp/vq7310-test/ufw.conf", 1);
  EXPECT_STREQ(UfwConfigurationPath(), "/tmp/vq7310-test/ufw.conf");
  unsetenv(kUfwConfigurationVariable);
}

}  // namespace

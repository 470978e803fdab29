// When searches find nothing: the window names the likely cause, through the real window, with
// a stand-in service manager on a private system bus that reports the firewall.
#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "tests/platform/private_system_bus.h"
#include "upgrade/upgrade_texts.h"

namespace e2e {
namespace {

constexpr char kNothingFound[] =
    "No VQ7310 devices were detected on the network\n\nPlease check that your VQ7310 is powered "
    "on and is connected to the same network as this computer.";
constexpr char kFirewalldCause[] =
    "This computer's firewall (firewalld) is running and probably drops the answers of the "
    "devices, which come to UDP port 5200. This command opens that port until the firewall is "
    "restarted:\n\nsudo firewall-cmd --add-port=5200/udp";
constexpr char kUfwCause[] =
    "This computer's firewall (ufw) is enabled and probably drops the answers of the devices, "
    "which come to UDP port 5200. This command opens that port:\n\nsudo ufw allow 5200/udp";
constexpr char kLikelyCause[] =
    "Most likely a firewall on this computer drops the answers of the devices, which come to UDP "
    "port 5200, or the network in between does not carry multicast.";

// A search that finds nothing, then the same device reached by its typed address.
struct SilentCase {
  const char* name;
  std::vector<std::string> units;  // the service manager's units; empty: no service manager
  std::optional<std::string> ufw;  // ufw's configuration; none: no such file
  // Null leaves the expected search message at kNothingFound alone, without a blank line after it.
  const char* cause;               // in the search's message; null: none
  // Must not be null: it is joined into a string without a check. The case without a firewall has
  // a null cause but still gives kLikelyCause here.
  const char* typedCause;          // in the note after the question
};
void PrintTo(const SilentCase& c, std::ostream* out) {
  *out << c.name;
}

class SilentToSearches : public WizardEndToEnd, public testing::WithParamInterface<SilentCase> {
 protected:
  // Runs after a failed assertion too, so the children may not have been started. The service
  // manager stops before the bus it is connected to, and the variable is unset so that a later
  // test in this process does not look for a socket that is gone.
  void TearDown() override {
    WizardEndToEnd::TearDown();
    serviceManager_.Stop();
    bus_.Stop();
    qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (!folder_.empty()) {
      // With an error code remove_all reports a failure there instead of throwing, so a leftover
      // folder does not fail the test.
      std::error_code ignored;
      std::filesystem::remove_all(folder_, ignored);
    }
  }

  // A folder of the test's own for the bus and ufw's configuration.
  void MakeFolder() {
    char folder[] = "/tmp/vq7310-e2e-bus-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }

  // ufw's configuration with that text, where the probe is told to read it.
  void WriteUfwConfiguration(const std::string& text) {
    const std::string path = folder_ + "/ufw.conf";
    ASSERT_TRUE(static_cast<bool>(std::ofstream(path) << text));
    qputenv(kUfwConfigurationVariable, QByteArray::fromStdString(path));
  }

  // A private system bus in the test's own folder, and on it the stand-in service manager.
  void StartServiceManager(const std::vector<std::string>& units) {
    const std::string socket = folder_ + "/bus";
    ASSERT_TRUE(bus_.Start({"/usr/bin/dbus-daemon", "--config-file=" VQ7310_PRIVATE_BUS_CONFIG,
                            "--address=unix:path=" + socket, "--nofork", "--nopidfile",
                            "--print-address=1"}));
    std::string line;
    ASSERT_TRUE(bus_.ReadLine(&line, platformtest::kStartLimit)) << "the bus did not start";
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray::fromStdString("unix:path=" + socket));
    std::vector<std::string> command{VQ7310_SERVICE_MANAGER_STANDIN};
    command.insert(command.end(), units.begin(), units.end());
    ASSERT_TRUE(serviceManager_.Start(command));
    ASSERT_TRUE(serviceManager_.ReadLine(&line, platformtest::kStartLimit));
    ASSERT_EQ(line, "ready");
  }

  std::string folder_;
  platformtest::Child bus_;
  platformtest::Child serviceManager_;
};

TEST_P(SilentToSearches, TheLikelyCauseIsNamedAndATypedAddressStillUpgrades) {
  const SilentCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(MakeFolder());
  if (c.ufw) {
    ASSERT_NO_FATAL_FAILURE(WriteUfwConfiguration(*c.ufw));
  }
  if (!c.units.empty()) {
    ASSERT_NO_FATAL_FAILURE(StartServiceManager(c.units));
  }
  emu::DeviceScenario device;
  device.address = kFirstDeviceAddress;
  device.discoveryFault = emu::DiscoveryFault::kNever;
  ASSERT_NO_FATAL_FAILURE(StartDevices({device}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(Search());

  std::string nothing = kNothingFound;
  if (c.cause != nullptr) {
    nothing += std::string("\n\n") + c.cause;
  }
  ASSERT_EQ(window_->messages, std::vector<std::string>{nothing});

  ASSERT_NO_FATAL_FAILURE(TypeAddress({"10", "214", "0", "2"}));
  ASSERT_NO_FATAL_FAILURE(UpgradeAndWait());
  const std::vector<std::string> expected = {
      nothing, Question(kUpgradeQuestion, "10.214.0.2"),
      std::string("The VQ7310 at 10.214.0.2 answers on its web page, but it did not answer the "
                  "search for devices: the answers to a search do not reach this "
                  "computer.\n\n") +
          c.typedCause + "\n\nThe upgrade goes on at the address you typed."};
  EXPECT_EQ(window_->messages, expected);
  ExpectUpgradePageEndedWith(kUpgradeSucceededText);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, SilentToSearches,
    testing::Values(SilentCase{"FirewalldIsNamedWithItsCommand",
                               {"firewalld.service=active"},
                               std::nullopt,
                               kFirewalldCause,
                               kFirewalldCause},
                    SilentCase{"AnEnabledUfwIsNamedWithItsCommand",
                               {"firewalld.service=inactive", "ufw.service=active"},
                               "# ufw\nENABLED=yes\nLOGLEVEL=low\n",
                               kUfwCause,
                               kUfwCause},
                    // ufw's one-shot service stays active after it found the firewall disabled.
                    SilentCase{"ADisabledUfwIsNotNamedThoughItsServiceIsActive",
                               {"firewalld.service=inactive", "ufw.service=active"},
                               "# ufw\nENABLED=no\nLOGLEVEL=low\n",
                               nullptr,
                               kLikelyCause},
                    SilentCase{"WithoutAKnownFirewallTheLikelyCausesAreSaid",
                               {},
                               std::nullopt,
                               nullptr,
                               kLikelyCause}),
    [](const testing::TestParamInfo<SilentCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace e2e

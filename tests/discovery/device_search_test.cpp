#include "discovery/device_search.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/discovery/discovery_test_support.h"

using namespace discoverytest;

namespace {

const std::string kNoDevices =
    "No VQ7310 devices were detected on the network\n\nPlease check that your VQ7310 is powered "
    "on and is connected to the same network as this computer.";
const std::string kUfwOneAdapter =
    "This computer's firewall (ufw) is enabled and probably drops the answers of the devices, "
    "which come to UDP port 5200. This command opens that port:\n\nsudo ufw allow 5200/udp";
const std::string kFirewalldAdapters =
    "This computer's firewall (firewalld) is running and probably drops the answers of the "
    "devices, which come to UDP port 5200 on each adapter searched. This command opens that port "
    "until the firewall is restarted:\n\nsudo firewall-cmd --add-port=5200/udp";
const std::string kOtherAdapter =
    "This computer has more than one network adapter, and the one chosen on the first page may "
    "not be the one on the network of your VQ7310: press Back to choose another.";

struct SearchedCase {
  const char* name;
  FirewallService firewall;
  int adapters;
  std::vector<std::string> searched;
  std::vector<std::string> paragraphsAfterTheFirstTwo;
};
void PrintTo(const SearchedCase& row, std::ostream* out) {
  *out << row.name;
}

class NoDevicesFoundFrom : public ::testing::TestWithParam<SearchedCase> {};

TEST_P(NoDevicesFoundFrom, NamesTheAdaptersSearchedThenTheLikelyCauses) {
  const SearchedCase& row = GetParam();
  std::string expected = kNoDevices;
  for (const std::string& paragraph : row.paragraphsAfterTheFirstTwo) {
    expected += "\n\n" + paragraph;
  }
  EXPECT_EQ(NoDevicesFoundMessage(row.firewall, row.adapters, row.searched), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, NoDevicesFoundFrom,
    ::testing::Values(
        SearchedCase{
            "TheOnlyAdapterGoesWithoutSaying", FirewallService::kNone, 1, {"eth0 (10.0.0.2)"}, {}},
        SearchedCase{"OneOfTwoAdaptersPointsToTheOther",
                     FirewallService::kUfw,
                     2,
                     {"eth0 (10.0.0.2)"},
                     {"The search was made from the network adapter eth0 (10.0.0.2).",
                      kUfwOneAdapter, kOtherAdapter}},
        SearchedCase{"EveryAdapterAtOnceNamesThemAllAndPointsToNoOther",
                     FirewallService::kFirewalld,
                     3,
                     {"eth0 (10.0.0.2)", "wlan0 (192.168.1.5)", "br0 (172.17.0.1)"},
                     {"The search was made from these network adapters at once: eth0 (10.0.0.2), "
                      "wlan0 (192.168.1.5), br0 (172.17.0.1).",
                      kFirewalldAdapters}},
        SearchedCase{"TwoOfThreeAdaptersAtOnce",
                     FirewallService::kNone,
                     3,
                     {"eth0 (10.0.0.2)", "10.1.0.2"},
                     {"The search was made from these network adapters at once: eth0 (10.0.0.2), "
                      "10.1.0.2."}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(SearchedAdapter, IsNamedByItsInterfaceAndAddressOrByTheAddressAlone) {
  std::vector<AdapterInfo> adapters(2);
  std::memset(adapters.data(), 0, sizeof(AdapterInfo) * adapters.size());
  std::strcpy(adapters[0].name, "wlan0");
  std::strcpy(adapters[0].address, "192.168.1.5");
  std::strcpy(adapters[1].name, "eth0");
  std::strcpy(adapters[1].address, "10.0.0.2");
  EXPECT_EQ(SearchedAdapterLabel(adapters, 0x0A000002u), "eth0 (10.0.0.2)");
  EXPECT_EQ(SearchedAdapterLabel(adapters, 0x0A000003u), "10.0.0.3");
}

// The fixture's namespace lists no adapter (loopback never is): the adapters searched are named
// by their addresses.
TEST_F(DiscoveryTest, ASearchOnSeveralAdaptersThatFindsNothingNamesThemAll) {
  vq7310emu::DeviceScenario silent = Device(2, {0x00, 0x16, 0xE3, 0x0A, 0x0B, 0x0C});
  silent.discoveryFault = vq7310emu::DiscoveryFault::kNever;
  StartDevices({silent});
  DiscoveryChannel second;
  ASSERT_EQ(second.Open(DeviceAddress(20)), 0);
  DiscoveryChannel* const channels[] = {&channel_, &second};

  ASSERT_EQ(RunSearch(channels, journal_, sink_, &findings_), 0);
  TellSearchOutcome(journal_, sink_, findings_, 0, true);

  EXPECT_EQ(findings_.searchedFrom,
            (std::vector<std::uint32_t>{kComputerAddress, DeviceAddress(20)}));
  EXPECT_EQ(window_.Messages(),
            std::vector<std::string>{kNoDevices +
                                     "\n\nThe search was made from these network adapters at "
                                     "once: 10.213.0.1, 10.213.0.20."});
  EXPECT_NE(journal_.Text().find("from the adapters at 10.213.0.1, 10.213.0.20"), std::string::npos)
      << journal_.Text();
}

}  // namespace

#include "platform/adapters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "tests/platform/platform_test_support.h"

namespace {

// A veth pair, va0 and va1, made in the test's own network namespace. A veth end has a link
// only while both ends are up.
struct AdapterCase {
  const char* name;
  const char* commands;           // run after the pair is made
  bool linked;                    // both ends are up: wait until the link is reported
  std::vector<std::string> rows;  // "address/netmask name" per listed adapter
};
void PrintTo(const AdapterCase& row, std::ostream* out) {
  *out << row.name;
}

bool RunShell(const std::string& commands) {
  return std::system(commands.c_str()) == 0;
}

// The link is reported a moment after both ends are up.
bool WaitForLink(const char* interface) {
  return RunShell(std::string("for i in $(seq 100); do ip -o link show ") + interface +
                  " | grep -q 'state UP' && exit 0; sleep 0.02; done; exit 1");
}

class Adapters : public PlatformTest, public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(Adapters, AreListedOncePerInterfaceThatIsUpWithALink) {
  const AdapterCase& row = GetParam();
  ASSERT_TRUE(RunShell("ip link add va0 type veth peer name va1"));
  ASSERT_TRUE(RunShell(row.commands));
  if (row.linked) {
    ASSERT_TRUE(WaitForLink("va0") && WaitForLink("va1"));
  }
  std::vector<AdapterInfo> adapters;
  ASSERT_EQ(EnumerateAdapters(&adapters), 0);
  std::vector<std::string> rows;
  for (const AdapterInfo& adapter : adapters) {
    // The description starts with the interface's name, then its kind in parentheses.
    EXPECT_EQ(std::string(adapter.description).rfind(std::string(adapter.name) + " (", 0), 0u)
        << adapter.description;
    rows.push_back(std::string(adapter.address) + "/" + adapter.netmask + " " + adapter.name);
  }
  EXPECT_EQ(rows, row.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Interfaces, Adapters,
    ::testing::Values(
        AdapterCase{"BothEndsUpInTheSystemsOrder",
                    "ip addr add 10.215.0.1/24 dev va0 && ip addr add 10.215.0.2/24 dev va1 && "
                    "ip link set va0 up && ip link set va1 up",
                    true,
                    {"10.215.0.2/255.255.255.0 va1", "10.215.0.1/255.255.255.0 va0"}},
        AdapterCase{"ALabelledExtraAddressIsFoldedIntoItsInterface",
                    "ip addr add 10.215.0.1/16 dev va0 && "
                    "ip addr add 10.216.1.1/24 dev va0 label va0:1 && "
                    "ip addr add 10.217.2.1/24 dev va0 && "
                    "ip link set va0 up && ip link set va1 up",
                    true,
                    {"10.215.0.1/255.255.0.0 va0"}},
        AdapterCase{"AnInterfaceThatIsDownIsLeftOut",
                    "ip addr add 10.215.0.1/24 dev va0 && ip addr add 10.215.0.2/24 dev va1",
                    false,
                    {}},
        AdapterCase{"AnInterfaceThatIsUpWithoutALinkIsLeftOut",
                    "ip addr add 10.215.0.1/24 dev va0 && ip link set va0 up",
                    false,
                    {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Two adapters, va1 (10.215.1.1/24, listed first) and va0 (10.215.0.1/16, which holds va1's
// network too), with a route to 10.220.0.0/16 through a gateway on va1's network and one to
// 10.221.0.0/16 through loopback, which is never listed.
struct DestinationCase {
  const char* name;
  const char* destination;
  int result;
  const char* adapter;  // the name of the adapter chosen
};
void PrintTo(const DestinationCase& row, std::ostream* out) {
  *out << row.name;
}

class AdapterForDestination : public PlatformTest,
                              public ::testing::WithParamInterface<DestinationCase> {};

TEST_P(AdapterForDestination, IsTheFirstWhoseNetworkHoldsItElseTheRoutesChoice) {
  const DestinationCase& row = GetParam();
  ASSERT_TRUE(
      RunShell("ip link add va0 type veth peer name va1 && ip addr add 10.215.0.1/16 dev va0 && "
               "ip addr add 10.215.1.1/24 dev va1 && ip link set va0 up && ip link set va1 up && "
               "ip link set lo up && ip addr add 10.221.0.1/32 dev lo"));
  ASSERT_TRUE(WaitForLink("va0") && WaitForLink("va1"));
  ASSERT_TRUE(
      RunShell("ip route add 10.220.0.0/16 via 10.215.1.2 dev va1 && "
               "ip route add 10.221.0.0/16 dev lo"));
  std::vector<AdapterInfo> adapters;
  ASSERT_EQ(EnumerateAdapters(&adapters), 0);
  ASSERT_EQ(adapters.size(), 2u);
  ASSERT_STREQ(adapters[0].name, "va1");

  std::uint32_t destination = 0;
  ASSERT_TRUE(ParseStrictDottedAddress(row.destination, &destination));
  std::size_t index = 99;
  EXPECT_EQ(AdapterForAddress(adapters, destination, &index), row.result);
  if (row.result == 0) {
    ASSERT_LT(index, adapters.size());
    EXPECT_STREQ(adapters[index].name, row.adapter);
  } else {
    EXPECT_EQ(index, 99u) << "the index was changed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, AdapterForDestination,
    ::testing::Values(DestinationCase{"OnTheNetworkOfTheSecondListed", "10.215.7.9", 0, "va0"},
                      DestinationCase{"OnTwoNetworksTheFirstListedWins", "10.215.1.20", 0, "va1"},
                      DestinationCase{"OutsideBothTheRoutesAdapter", "10.220.3.4", 0, "va1"},
                      DestinationCase{"RoutedThroughAnUnlistedAdapterIsNone", "10.221.3.4", -1, ""},
                      DestinationCase{"WithoutARouteIsNone", "192.0.2.1", -1, ""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace

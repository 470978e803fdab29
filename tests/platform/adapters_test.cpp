#include "platform/adapters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/platform/platform_test_support.h"

namespace {

// A veth pair, va0 and va1, made in the test's own network namespace. A veth end has a link
// only while both ends are up.
struct AdapterCase {
  const char* name;
  const char* commands;           // run after the pair is made
  bool linked;                    // both ends are up: wait until the link is reported
  std::vector<std::string> rows;  // "address description" per listed adapter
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
    const std::string description = adapter.description;
    rows.push_back(std::string(adapter.address) + " " +
                   description.substr(0, description.find(' ')));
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
                    {"10.215.0.2 va1", "10.215.0.1 va0"}},
        AdapterCase{"ALabelledExtraAddressIsFoldedIntoItsInterface",
                    "ip addr add 10.215.0.1/24 dev va0 && "
                    "ip addr add 10.215.1.1/24 dev va0 label va0:1 && "
                    "ip addr add 10.215.2.1/24 dev va0 && "
                    "ip link set va0 up && ip link set va1 up",
                    true,
                    {"10.215.0.1 va0"}},
        AdapterCase{"AnInterfaceThatIsDownIsLeftOut",
                    "ip addr add 10.215.0.1/24 dev va0 && ip addr add 10.215.0.2/24 dev va1",
                    false,
                    {}},
        AdapterCase{"AnInterfaceThatIsUpWithoutALinkIsLeftOut",
                    "ip addr add 10.215.0.1/24 dev va0 && ip link set va0 up",
                    false,
                    {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace

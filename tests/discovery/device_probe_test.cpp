#include "discovery/device_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/discovery/discovery_test_support.h"

using namespace discoverytest;
using vq7310emu::DeviceScenario;

namespace {

// Put into the destination before the call, so a refusal that clears or half fills the field is
// told apart from one that leaves it alone.
constexpr char kUntouched[] = "untouched";

// ---- The version in a firmware banner.

struct BannerCase {
  const char* fixture;  // under tests/fixtures/banners
  // 0 when a version was taken, -1 when the banner was refused; the rows with -1 expect the text
  // to be kUntouched still.
  int result;
  const char* version;
};
// GoogleTest finds PrintTo by argument-dependent lookup and prints the fixture's name in a failure
// instead of the raw bytes of the row.
void PrintTo(const BannerCase& row, std::ostream* out) {
  *out << row.fixture;
}

class BannerVersion : public ::testing::TestWithParam<BannerCase> {};

TEST_P(BannerVersion, IsTakenFromEitherFormOrRefused) {
  const BannerCase& row = GetParam();
  const std::string banner = Fixture(std::string("banners/") + row.fixture);
  // Four guard bytes lie behind the field. The '#' fill has to come before the strcpy, which
  // overwrites only the start and leaves the guard as it was.
  char destination[kRecordTextSize + 4];
  std::memset(destination, '#', sizeof destination);
  std::strcpy(destination, kUntouched);
  EXPECT_EQ(ExtractBannerVersion(banner.c_str(), destination), row.result);
  EXPECT_STREQ(destination, row.version);
  // The field's 16 bytes hold the text; nothing behind them is written.
  EXPECT_EQ(std::string(destination + kRecordTextSize, 4), "####");
}

// The row long-version.txt shows the cut: "0.3.19-release-" is 15 characters, which with the
// terminator fill the 16 bytes exactly, and the result is still 0.
INSTANTIATE_TEST_SUITE_P(
    Banners, BannerVersion,
    ::testing::Values(BannerCase{"first-form.txt", 0, "0.3.19"},
                      BannerCase{"second-form.txt", 0, "0.3.19"},
                      BannerCase{"second-form-us-before.txt", 0, "0.3.19"},
                      BannerCase{"second-form-without-maker.txt", -1, kUntouched},
                      BannerCase{"second-form-unclosed.txt", -1, kUntouched},
                      BannerCase{"no-version-word.txt", -1, kUntouched},
                      BannerCase{"other-model.txt", -1, kUntouched},
                      BannerCase{"unknown.txt", -1, kUntouched},
                      BannerCase{"long-version.txt", 0, "0.3.19-release-"},
                      BannerCase{"no-parenthesis.txt", -1, kUntouched},
                      BannerCase{"ends-at-version.txt", -1, kUntouched},
                      BannerCase{"ends-behind-version-blank.txt", -1, kUntouched},
                      BannerCase{"long-banner.txt", 0, "0.3.19"}),
    [](const auto& testCase) {
      // Test names take no dots or hyphens, so "first-form.txt" becomes "first_form". The names
      // must also be unique, so two fixtures that differ only in their extension would clash.
      std::string name = testCase.param.fixture;
      name = name.substr(0, name.find('.'));
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

// ---- The identity checks.

TEST(MacPrefix, IsOneOfTheFourAcceptedPrefixes) {
  const unsigned char accepted[][6] = {{0x00, 0x16, 0xE3, 1, 2, 3},
                                       {0x00, 0x11, 0xF5, 1, 2, 3},
                                       {0x00, 0x90, 0x96, 1, 2, 3},
                                       {0x00, 0x1B, 0x9E, 1, 2, 3}};
  // The conversion to int makes a failure print the third byte as a number; an unsigned char would
  // be streamed as a character.
  for (const auto& mac : accepted) EXPECT_EQ(HasKnownMacPrefix(mac), 1) << int{mac[2]};
  // Each of the three prefix bytes counts: 0xE4 misses an accepted prefix in the third byte alone,
  // 0x01 in the first. The empty braces give six zero bytes, which are refused as well.
  const unsigned char refused[][6] = {
      {0x00, 0x16, 0xE4, 1, 2, 3}, {0x00, 0x1A, 0x2B, 1, 2, 3}, {0x01, 0x16, 0xE3, 1, 2, 3}, {}};
  for (const auto& mac : refused) EXPECT_EQ(HasKnownMacPrefix(mac), 0) << int{mac[2]};
  EXPECT_EQ(IsSupportedDevice(nullptr), 0);
}

// ---- The probe against a device's status page.

struct ProbeCase {
  const char* name;
  // Applied to the default scenario before the emulator starts; an empty lambda keeps the
  // defaults.
  std::function<void(DeviceScenario&)> device;
  int result;
  const char* versionText;
  int passwordRequired;  // -1: as the record had it (untouched)
  int addressIsDynamic;
};
void PrintTo(const ProbeCase& row, std::ostream* out) {
  *out << row.name;
}

class ProbeDeviceStatusPage : public DiscoveryTest,
                              public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeDeviceStatusPage, ChecksModelBannerAndMacAddress) {
  const ProbeCase& row = GetParam();
  DeviceScenario device = Device(2, {0x00, 0x16, 0xE3, 0x0A, 0x0B, 0x0C});
  row.device(device);
  StartDevices({device});

  DeviceRecord record;
  std::memset(&record, 0, sizeof record);
  record.address = DeviceAddress(2);
  std::copy(device.mac.begin(), device.mac.end(), record.mac);
  record.passwordRequired = -1;
  record.addressIsDynamic = -1;
  const DeviceRecord before = record;

  EXPECT_EQ(ProbeDevice(link_, &record), row.result);
  EXPECT_STREQ(record.versionText, row.versionText);
  EXPECT_EQ(record.passwordRequired, row.passwordRequired);
  EXPECT_EQ(record.addressIsDynamic, row.addressIsDynamic);
  EXPECT_EQ(record.address, before.address);
  EXPECT_EQ(std::memcmp(record.mac, before.mac, sizeof record.mac), 0);
  EXPECT_EQ(record.versionStatus, VersionUnknown);
  EXPECT_EQ(record.needsUpgradeMode, 0);
}

// A result of -1 does not mean an untouched record. Another model leaves the version empty but the
// flags written, and a MAC address mismatch leaves "0.3.18" in place. A missing banner row passes
// with an empty version, whereas a banner that is there but gives no version fails.
INSTANTIATE_TEST_SUITE_P(
    Pages, ProbeDeviceStatusPage,
    ::testing::Values(
        ProbeCase{"PassesWithTheBannersVersion", [](DeviceScenario&) {}, 0, "0.3.18", 0, 0},
        ProbeCase{"PassesWithoutABannerRowAndNoVersion",
                  [](DeviceScenario& d) { d.banner.reset(); }, 0, "", 0, 0},
        ProbeCase{"TakesThePasswordAndDynamicAddressFlags",
                  [](DeviceScenario& d) {
                    d.password = "secret";
                    d.dynamicAddress = true;
                    d.macMarker = vq7310emu::MacMarker::kWithBlank;
                  },
                  0, "0.3.18", 1, 1},
        ProbeCase{"FailsOnTheBannerUnknown",
                  [](DeviceScenario& d) { d.bannerValue = std::string(""); }, -1, "", 0, 0},
        ProbeCase{"FailsOnABannerWithoutAVersion",
                  [](DeviceScenario& d) { d.banner = "RVQN430 version 2.1 (other)"; }, -1, "", 0,
                  0},
        ProbeCase{"FailsOnAnotherModelWithTheFlagsWritten",
                  [](DeviceScenario& d) {
                    d.model = "VQ7320X";
                    d.password = "secret";
                    d.dynamicAddress = true;
                  },
                  -1, "", 1, 1},
        ProbeCase{"FailsWhenThePageShowsAnotherMacAddress",
                  [](DeviceScenario& d) { d.macCell = std::string("00:16:E3:0A:0B:0D"); }, -1,
                  "0.3.18", 0, 0},
        ProbeCase{"FailsWhenThePageShowsNoMacAddress", [](DeviceScenario& d) { d.macRow = false; },
                  -1, "0.3.18", 0, 0},
        ProbeCase{"FailsOnAnUnacceptedPrefixThatBothShow",
                  [](DeviceScenario& d) { d.mac = {0x00, 0x16, 0xE4, 0x0A, 0x0B, 0x0C}; }, -1,
                  "0.3.18", 0, 0},
        ProbeCase{"FailsWhenTheWebServerRefusesWithNothingWritten",
                  [](DeviceScenario& d) { d.httpFault = vq7310emu::HttpFault::kRefuse; }, -1, "",
                  -1, -1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace

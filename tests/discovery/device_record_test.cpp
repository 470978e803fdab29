#include "discovery/device_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "link/firmware_images.h"
#include "wizard/device_list.h"
#include "wizard/testing/recording_window.h"
#include "wizard/wizard_pages.h"

namespace {

// ---- The version a text gives.

struct ReadCase {
  const char* name;
  const char* text;
  // 1 for text that came from a device, 0 for the image's own version. Only device text may use
  // the form of six digits without dots.
  int deviceText;
  std::vector<std::int32_t> parts;  // empty: no version
  // 1 when the parts were read as three fields of two characters, 0 for dotted text and for no
  // version.
  int sixDigit;
};
void PrintTo(const ReadCase& row, std::ostream* out) {
  *out << row.name;
}

class VersionOfText : public ::testing::TestWithParam<ReadCase> {};

TEST_P(VersionOfText, IsReadAsTheScanFormatsReadIt) {
  const ReadCase& row = GetParam();
  const VersionParts version = ReadVersion(row.text, row.deviceText);
  // Building the vector from the first count parts checks the count and the values in one
  // comparison.
  EXPECT_EQ(std::vector<std::int32_t>(version.parts, version.parts + version.count), row.parts);
  EXPECT_EQ(version.sixDigit, row.sixDigit);
  for (int i = version.count; i < 4; ++i) EXPECT_EQ(version.parts[i], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VersionOfText,
    ::testing::Values(
        ReadCase{"ThreeParts", "0.3.19", 1, {0, 3, 19}, 0},
        ReadCase{"FourParts", "0.3.19.1", 1, {0, 3, 19, 1}, 0},
        ReadCase{"APartAbove255StaysItsOwnNumber", "1.300.0", 1, {1, 300, 0}, 0},
        ReadCase{"SixDigitsOfADeviceAreThreeParts", "000318", 1, {0, 3, 18}, 1},
        ReadCase{"SixDigitsReadTwoAtATime", "010203", 1, {1, 2, 3}, 1},
        ReadCase{"SixDigitsOfTheImageAreNoVersion", "000318", 0, {}, 0},
        ReadCase{"TwoPartsAreNoVersion", "3.19", 1, {}, 0},
        ReadCase{"AnEmptyTextIsNoVersion", "", 1, {}, 0},
        ReadCase{"WordsBehindTheVersionAreIgnored", "1.2.3 beta build", 1, {1, 2, 3}, 0},
        ReadCase{"ADotBehindTheThirdPartIsIgnored", "1.2.3.", 1, {1, 2, 3}, 0},
        ReadCase{"WhiteSpaceBeforeANumberIsSkipped", " 1.\t2. 3", 1, {1, 2, 3}, 0},
        ReadCase{"WhiteSpaceBeforeADotIsAMismatch", "1 .2.3", 1, {}, 0},
        ReadCase{"APlusSignIsRead", "+1.2.3", 1, {1, 2, 3}, 0},
        ReadCase{"ANegativePartIsRead", "1.2.-3", 1, {1, 2, -3}, 0},
        ReadCase{"ASignCountsAsOneOfTheTwoSixDigitCharacters", "-50102", 1, {-5, 1, 2}, 1},
        ReadCase{"SixDigitNumbersSkipWhiteSpaceToo", "12 34 56", 1, {12, 34, 56}, 1},
        ReadCase{
            "ANumberTooLargeReadsAsTheLargestValue", "99999999999.1.2", 1, {2147483647, 1, 2}, 0},
        ReadCase{"ANumberTooSmallReadsAsTheSmallestValue",
                 "-99999999999.1.2",
                 1,
                 {-2147483647 - 1, 1, 2},
                 0},
        ReadCase{
            "NothingPastTheSixteenByteFieldIsRead", "1.2.3.0000000000045", 1, {1, 2, 3, 0}, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A null text is taken like an empty one and must not be dereferenced.
TEST(VersionOfNoText, IsNoVersion) {
  const VersionParts version = ReadVersion(nullptr, 1);
  EXPECT_EQ(version.count, 0);
  EXPECT_TRUE(IsUnknownVersion(version));
}

// Versions are ordered part by part as numbers; no part spills into another.
struct OrderCase {
  const char* a;
  const char* b;
  // The order of a against b as exactly -1, 0 or 1; the test compares and negates the value
  // itself, so a result with merely the right sign would not do.
  int order;
};

class VersionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrder, ComparesThePartsAsNumbersOneAfterTheOther) {
  const OrderCase& row = GetParam();
  // Here b is read as image text. The second comparison swaps the sides and must give the opposite
  // sign, so an order that holds in one direction only is caught.
  EXPECT_EQ(CompareVersions(ReadVersion(row.a, 1), ReadVersion(row.b, 0)), row.order)
      << row.a << " against " << row.b;
  EXPECT_EQ(CompareVersions(ReadVersion(row.b, 1), ReadVersion(row.a, 1)), -row.order)
      << row.b << " against " << row.a;
}

// The pairs rule out shortcuts. With one byte per part, 0.2.300 would carry over into 0.3.44 and
// pass 0.3.19, and 300 cut to a byte would be 44 and tie with 1.44.0. Subtracting the parts would
// overflow on the pair of extreme values. In the last pair the third part decides, 20 against 19,
// before the 255 is looked at.
INSTANTIATE_TEST_SUITE_P(Pairs, VersionOrder,
                         ::testing::Values(OrderCase{"0.2.300", "0.3.19", -1},
                                           OrderCase{"130.0.0", "0.3.19", 1},
                                           OrderCase{"1.300.0", "1.44.0", 1},
                                           OrderCase{"2147483647.0.0", "-2147483648.0.0", 1},
                                           OrderCase{"0.3.19.1", "0.3.19", 1},
                                           OrderCase{"0.3.19.0", "0.3.19", 0},
                                           OrderCase{"0.3.20", "0.3.19.255", 1}));

TEST(VersionText, ShowsThePartsAsTheDeviceWroteThem) {
  char text[48];
  const std::pair<const char*, const char*> cases[] = {
      {"0.2.300", "0.2.300"},    {"0.3.19.1", "0.3.19.1"}, {"000318", "0.3.18"},
      {" 1. 2.3 beta", "1.2.3"}, {"1.2.-3", "1.2.-3"},     {"3.19", ""}};
  for (const auto& [written, shown] : cases) {
    FormatVersion(ReadVersion(written, 1), text, sizeof text);
    EXPECT_STREQ(text, shown) << written;
  }
  // A short buffer is cut, never overrun.
  char small[5];
  FormatVersion(ReadVersion("10.20.30", 1), small, sizeof small);
  EXPECT_STREQ(small, "10.2");
}

// ---- The verdict and the row.

DeviceRecord Record(const char* versionText) {
  DeviceRecord record;
  std::memset(&record, 0, sizeof record);
  // The address is kept as a number with the first octet in the highest byte, here 192.168.1.20.
  record.address = (192u << 24) | (168u << 16) | (1u << 8) | 20u;
  const unsigned char mac[6] = {0x00, 0x16, 0xE3, 0x0A, 0x0B, 0x0C};
  std::memcpy(record.mac, mac, sizeof mac);
  // Copying at most one byte less than the field leaves the last zero from the memset in place, so
  // the text stays terminated at any length.
  std::strncpy(record.versionText, versionText, sizeof record.versionText - 1);
  return record;
}

struct ClassifyCase {
  const char* name;
  const char* device;
  const char* image;
  VersionStatus status;
  // The picture follows the verdict: 0 unknown, 1 device older, 2 same, 3 device newer.
  int picture;
  const char* versionCell;
  // Set for six-digit text and for an unknown version, independently of the verdict: 000318 is a
  // readable, older version and still sets it.
  int needsUpgradeMode;
};
void PrintTo(const ClassifyCase& row, std::ostream* out) {
  *out << row.name;
}

class ClassifyDeviceVersion : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyDeviceVersion, GivesTheVerdictPictureAndVersionCell) {
  const ClassifyCase& row = GetParam();
  std::strcpy(g_carriedImage.primaryVersion, row.image);
  DeviceRecord record = Record(row.device);
  RecordingWindow window;
  window.ListInsertRow(Control::DeviceList, 0, "", 0);
  ClassifyDevice(window, &record, 0);
  EXPECT_EQ(record.versionStatus, row.status);
  EXPECT_EQ(record.needsUpgradeMode, row.needsUpgradeMode);
  EXPECT_EQ(window.RowPicture(Control::DeviceList, 0), row.picture);
  EXPECT_EQ(window.Cell(Control::DeviceList, 0, 2), row.versionCell);
  EXPECT_EQ(window.Cell(Control::DeviceList, 0, 0), "0016E30A0B0C");
  EXPECT_EQ(window.Cell(Control::DeviceList, 0, 1), "192.168.1.20");
}

// An image without a readable version counts as zero, so any positive device version is newer.
// This also holds for the image text "000319", because six digits are not read for an image:
// 0.3.18 comes out as newer than it. A device version of 0.0.0 is unknown, not older.
INSTANTIATE_TEST_SUITE_P(
    Versions, ClassifyDeviceVersion,
    ::testing::Values(ClassifyCase{"SameVersionIsAGreenDisc", "0.3.19", "0.3.19", VersionSame, 2,
                                   "Firmware version 0.3.19", 0},
                      ClassifyCase{"OlderVersionIsARedDisc", "0.3.18", "0.3.19", VersionDeviceOlder,
                                   1, "Firmware version 0.3.18", 0},
                      ClassifyCase{"NewerVersionIsABlueDisc", "0.4.0", "0.3.19", VersionDeviceNewer,
                                   3, "Firmware version 0.4.0", 0},
                      ClassifyCase{"AFourthPartCountsAndIsShown", "0.3.19.1", "0.3.19",
                                   VersionDeviceNewer, 3, "Firmware version 0.3.19.1", 0},
                      ClassifyCase{"AFourthPartOfZeroIsTheSame", "0.3.19.0", "0.3.19", VersionSame,
                                   2, "Firmware version 0.3.19.0", 0},
                      ClassifyCase{"SixDigitsAskForUpgradeMode", "000318", "0.3.19",
                                   VersionDeviceOlder, 1, "Firmware version 0.3.18", 1},
                      ClassifyCase{"SixDigitsAreThreeParts", "010203", "0.3.19", VersionDeviceNewer,
                                   3, "Firmware version 1.2.3", 1},
                      ClassifyCase{"TwoPartsAreUnknown", "3.19", "0.3.19", VersionUnknown, 0,
                                   "Firmware version unknown", 1},
                      ClassifyCase{"NoVersionIsUnknown", "", "0.3.19", VersionUnknown, 0,
                                   "Firmware version unknown", 1},
                      ClassifyCase{"TheTextUnknownIsUnknown", "Unknown", "0.3.19", VersionUnknown,
                                   0, "Firmware version unknown", 1},
                      ClassifyCase{"VersionZeroIsUnknown", "0.0.0", "0.3.19", VersionUnknown, 0,
                                   "Firmware version unknown", 1},
                      ClassifyCase{"WordsBehindTheVersionAreIgnored", "1.2.3 (beta)", "0.3.19",
                                   VersionDeviceNewer, 3, "Firmware version 1.2.3", 0},
                      ClassifyCase{"WithoutAnImageVersionEveryPositiveNumberIsNewer", "0.0.1", "",
                                   VersionDeviceNewer, 3, "Firmware version 0.0.1", 0},
                      ClassifyCase{"WithoutAnImageVersionAHighFirstPartIsNewer", "200.0.0", "",
                                   VersionDeviceNewer, 3, "Firmware version 200.0.0", 0},
                      ClassifyCase{"APartAbove255CountsAsItsOwnNumber", "0.2.300", "0.3.19",
                                   VersionDeviceOlder, 1, "Firmware version 0.2.300", 0},
                      ClassifyCase{"AFirstPartAbove127IsNewer", "130.0.0", "0.3.19",
                                   VersionDeviceNewer, 3, "Firmware version 130.0.0", 0},
                      ClassifyCase{"AnImageVersionOfSixDigitsCountsAsZero", "0.3.18", "000319",
                                   VersionDeviceNewer, 3, "Firmware version 0.3.18", 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ClassifyDeviceWithoutRow, WritesTheRecordAndLeavesTheListAlone) {
  std::strcpy(g_carriedImage.primaryVersion, "0.3.19");
  DeviceRecord record = Record("000318");
  RecordingWindow window;
  ClassifyDevice(window, &record, -1);
  EXPECT_EQ(record.versionStatus, VersionDeviceOlder);
  EXPECT_EQ(record.needsUpgradeMode, 1);
  EXPECT_TRUE(window.Calls().empty());
}

TEST(ClassifyDeviceAgain, KeepsTheUpgradeModeFlagOnceSet) {
  std::strcpy(g_carriedImage.primaryVersion, "0.3.19");
  DeviceRecord record = Record("");
  RecordingWindow window;
  ClassifyDevice(window, &record, -1);
  ASSERT_EQ(record.needsUpgradeMode, 1);
  std::strcpy(record.versionText, "0.3.19");
  ClassifyDevice(window, &record, -1);
  EXPECT_EQ(record.versionStatus, VersionSame);
  EXPECT_EQ(record.needsUpgradeMode, 1);
}

TEST(ClassifyDeviceRow, WritesMacAddressAdaptersAndVersionCellsThenThePicture) {
  std::strcpy(g_carriedImage.primaryVersion, "0.3.19");
  DeviceRecord record = Record("0.3.19");
  record.address = (10u << 24) | 5u;
  // Heard on a listed adapter first, then on one the window does not know by name.
  AdapterInfo listed = {};
  std::strcpy(listed.name, "eth0");
  std::strcpy(listed.address, "10.0.0.2");
  g_adapters.listed = {listed};
  record.heardOn[0] = (10u << 24) | 2u;
  record.heardOn[1] = (192u << 24) | (168u << 16) | 7u;
  RecordingWindow window;
  window.ListInsertRow(Control::DeviceList, 0, "", 0);
  window.ListInsertRow(Control::DeviceList, 1, "", 0);
  window.Clear();
  ClassifyDevice(window, &record, 1);
  EXPECT_EQ(window.Log(), (std::vector<std::string>{
                              "ListSetCell DeviceList row 1 col 0 0016E30A0B0C",
                              "ListSetCell DeviceList row 1 col 1 10.0.0.5",
                              "ListSetCell DeviceList row 1 col 3 eth0 (10.0.0.2), 192.168.0.7",
                              "ListSetCell DeviceList row 1 col 2 Firmware version 0.3.19",
                              "ListSetPicture DeviceList row 1 2",
                          }));
  g_adapters.listed.clear();
}

}  // namespace

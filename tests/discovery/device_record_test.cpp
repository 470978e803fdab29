#include "discovery/device_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/firmware_images.h"
#include "platform/testing/recording_window.h"

namespace {

// ---- The version number of a text.

struct NumberCase {
  const char* name;
  const char* text;
  int deviceText;
  std::uint32_t number;
  int sixDigit;
};
void PrintTo(const NumberCase& row, std::ostream* out) {
  *out << row.name;
}

class VersionNumberOfText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(VersionNumberOfText, IsReadAsTheScanFormatsReadIt) {
  const NumberCase& row = GetParam();
  int sixDigit = -1;
  EXPECT_EQ(VersionNumber(row.text, row.deviceText, &sixDigit), row.number)
      << std::hex << VersionNumber(row.text, row.deviceText, nullptr);
  EXPECT_EQ(sixDigit, row.sixDigit);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VersionNumberOfText,
    ::testing::Values(
        NumberCase{"ThreePartsLeaveTheLowestByteZero", "0.3.19", 1, 0x00031300, 0},
        NumberCase{"FourPartsFillEveryByte", "0.3.19.1", 1, 0x00031301, 0},
        NumberCase{"APartAbove255OverlapsTheNextHigherPart", "1.300.0", 1, 0x012C0000, 0},
        NumberCase{"TheSameAsThatOverlap", "1.44.0", 1, 0x012C0000, 0},
        NumberCase{"SixDigitsOfADeviceAreThreeParts", "000318", 1, 0x00031200, 1},
        NumberCase{"SixDigitsReadTwoAtATime", "010203", 1, 0x01020300, 1},
        NumberCase{"SixDigitsOfTheImageAreNoVersion", "000318", 0, 0, 0},
        NumberCase{"TwoPartsAreNoVersion", "3.19", 1, 0, 0},
        NumberCase{"AnEmptyTextIsNoVersion", "", 1, 0, 0},
        NumberCase{"WordsBehindTheVersionAreIgnored", "1.2.3 beta build", 1, 0x01020300, 0},
        NumberCase{"ADotBehindTheThirdPartIsIgnored", "1.2.3.", 1, 0x01020300, 0},
        NumberCase{"WhiteSpaceBeforeANumberIsSkipped", " 1.\t2. 3", 1, 0x01020300, 0},
        NumberCase{"WhiteSpaceBeforeADotIsAMismatch", "1 .2.3", 1, 0, 0},
        NumberCase{"APlusSignIsRead", "+1.2.3", 1, 0x01020300, 0},
        NumberCase{"ANegativePartIsOredInTwosComplement", "1.2.-3", 1, 0xFFFFFD00, 0},
        NumberCase{"ASignCountsAsOneOfTheTwoSixDigitCharacters", "-50102", 1, 0xFB010200, 1},
        NumberCase{"SixDigitNumbersSkipWhiteSpaceToo", "12 34 56", 1, 0x0C223800, 1},
        NumberCase{"ANumberTooLargeReadsAsTheLargestValue", "99999999999.1.2", 1, 0xFF010200, 0},
        NumberCase{"ANumberTooSmallReadsAsTheSmallestValue", "-99999999999.1.2", 1, 0x00010200, 0},
        NumberCase{"NothingPastTheSixteenByteFieldIsRead", "1.2.3.0000000000045", 1, 0x01020300,
                   0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(VersionNumberOfNoText, IsZero) {
  int sixDigit = -1;
  EXPECT_EQ(VersionNumber(nullptr, 1, &sixDigit), 0u);
  EXPECT_EQ(sixDigit, 0);
}

// ---- The verdict and the row.

DeviceRecord Record(const char* versionText) {
  DeviceRecord record;
  std::memset(&record, 0, sizeof record);
  record.address = (192u << 24) | (168u << 16) | (1u << 8) | 20u;
  const unsigned char mac[6] = {0x00, 0x16, 0xE3, 0x0A, 0x0B, 0x0C};
  std::memcpy(record.mac, mac, sizeof mac);
  std::strncpy(record.versionText, versionText, sizeof record.versionText - 1);
  return record;
}

struct ClassifyCase {
  const char* name;
  const char* device;
  const char* image;
  VersionStatus status;
  int picture;
  const char* versionCell;
  int needsUpgradeMode;
};
void PrintTo(const ClassifyCase& row, std::ostream* out) {
  *out << row.name;
}

class ClassifyDeviceVersion : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyDeviceVersion, GivesTheVerdictPictureAndVersionCell) {
  const ClassifyCase& row = GetParam();
  std::strcpy(g_primaryImageVersion, row.image);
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

INSTANTIATE_TEST_SUITE_P(
    Versions, ClassifyDeviceVersion,
    ::testing::Values(ClassifyCase{"SameVersionIsAGreenDisc", "0.3.19", "0.3.19", VersionSame, 2,
                                   "Firmware version 0.3.19", 0},
                      ClassifyCase{"OlderVersionIsARedDisc", "0.3.18", "0.3.19", VersionDeviceOlder,
                                   1, "Firmware version 0.3.18", 0},
                      ClassifyCase{"NewerVersionIsABlueDisc", "0.4.0", "0.3.19", VersionDeviceNewer,
                                   3, "Firmware version 0.4.0", 0},
                      ClassifyCase{"AFourthPartCountsButIsNotShown", "0.3.19.1", "0.3.19",
                                   VersionDeviceNewer, 3, "Firmware version 0.3.19", 0},
                      ClassifyCase{"AFourthPartOfZeroIsTheSame", "0.3.19.0", "0.3.19", VersionSame,
                                   2, "Firmware version 0.3.19", 0},
                      ClassifyCase{"SixDigitsAskForUpgradeMode", "000318", "0.3.19",
                                   VersionDeviceOlder, 1, "Firmware version 0.3.18", 1},
                      ClassifyCase{"SixDigitsAreThreeParts", "010203", "0.3.19", VersionDeviceNewer,
                                   3, "Firmware version 1.2.3", 1},
                      ClassifyCase{"TwoPartsAreUnknown", "3.19", "0.3.19", VersionUnknown, 0,
                                   "Firmware version 0.0.0", 1},
                      ClassifyCase{"NoVersionIsUnknown", "", "0.3.19", VersionUnknown, 0,
                                   "Firmware version 0.0.0", 1},
                      ClassifyCase{"TheTextUnknownIsUnknown", "Unknown", "0.3.19", VersionUnknown,
                                   0, "Firmware version 0.0.0", 1},
                      ClassifyCase{"VersionZeroIsUnknown", "0.0.0", "0.3.19", VersionUnknown, 0,
                                   "Firmware version 0.0.0", 1},
                      ClassifyCase{"WordsBehindTheVersionAreIgnored", "1.2.3 (beta)", "0.3.19",
                                   VersionDeviceNewer, 3, "Firmware version 1.2.3", 0},
                      ClassifyCase{"WithoutAnImageVersionEveryPositiveNumberIsNewer", "0.0.1", "",
                                   VersionDeviceNewer, 3, "Firmware version 0.0.1", 0},
                      ClassifyCase{"WithoutAnImageVersionANumberNegativeAsSigned32BitsIsOlder",
                                   "200.0.0", "", VersionDeviceOlder, 1, "Firmware version 200.0.0",
                                   0},
                      ClassifyCase{"AnImageVersionOfSixDigitsCountsAsZero", "0.3.18", "000319",
                                   VersionDeviceNewer, 3, "Firmware version 0.3.18", 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ClassifyDeviceWithoutRow, WritesTheRecordAndLeavesTheListAlone) {
  std::strcpy(g_primaryImageVersion, "0.3.19");
  DeviceRecord record = Record("000318");
  RecordingWindow window;
  ClassifyDevice(window, &record, -1);
  EXPECT_EQ(record.versionStatus, VersionDeviceOlder);
  EXPECT_EQ(record.needsUpgradeMode, 1);
  EXPECT_TRUE(window.Calls().empty());
}

TEST(ClassifyDeviceAgain, KeepsTheUpgradeModeFlagOnceSet) {
  std::strcpy(g_primaryImageVersion, "0.3.19");
  DeviceRecord record = Record("");
  RecordingWindow window;
  ClassifyDevice(window, &record, -1);
  ASSERT_EQ(record.needsUpgradeMode, 1);
  std::strcpy(record.versionText, "0.3.19");
  ClassifyDevice(window, &record, -1);
  EXPECT_EQ(record.versionStatus, VersionSame);
  EXPECT_EQ(record.needsUpgradeMode, 1);
}

TEST(ClassifyDeviceRow, WritesMacAddressAndVersionCellsThenThePicture) {
  std::strcpy(g_primaryImageVersion, "0.3.19");
  DeviceRecord record = Record("0.3.19");
  record.address = (10u << 24) | 5u;
  RecordingWindow window;
  window.ListInsertRow(Control::DeviceList, 0, "", 0);
  window.ListInsertRow(Control::DeviceList, 1, "", 0);
  window.Clear();
  ClassifyDevice(window, &record, 1);
  EXPECT_EQ(window.Log(), (std::vector<std::string>{
                              "ListSetCell DeviceList row 1 col 0 0016E30A0B0C",
                              "ListSetCell DeviceList row 1 col 1 10.0.0.5",
                              "ListSetCell DeviceList row 1 col 2 Firmware version 0.3.19",
                              "ListSetPicture DeviceList row 1 2",
                          }));
}

}  // namespace

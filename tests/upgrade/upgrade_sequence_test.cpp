#include "upgrade/upgrade_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/device_probe.h"
#include "link/link_texts.h"
#include "platform/sleep_inhibitor.h"
#include "tests/upgrade/upgrade_test_support.h"
#include "upgrade/preflight.h"
#include "upgrade/upgrade_texts.h"

using namespace upgradetest;
using vq7310emu::DeviceScenario;
using vq7310emu::HttpFault;
using vq7310emu::ResetKind;
using vq7310emu::UploadVerdict;

namespace {

using Segment = std::pair<std::string, std::vector<int>>;

// `first` is taken by value, so a shared list such as kUpToTheVersion can be extended without
// being changed.
std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// Positions of the pauses the sequence shows on the bar.
const std::vector<int> kConfirmWait = {0, 50, 100};
// A 6 s pause: after second n the bar stands at n * 100 / 6 rounded down, so 1 gives 16, 2 gives
// 33 and 5 gives 83.
const std::vector<int> kRebootWait = {0, 16, 33, 50, 66, 83, 100};
// Tries at 0, 5, ... 25 s at most of the 30 s version-read window; the bar never reaches 100.
const std::vector<int> kVersionReadTries = {0, 16, 33, 50, 66, 83};
// The same rule for 15 s: 1 * 100 / 15 is 6, 2 gives 13 and 14 gives 93.
const std::vector<int> kUpgradeModeWait = {0,  6,  13, 20, 26, 33, 40, 46,
                                           53, 60, 66, 73, 80, 86, 93, 100};
// One position a second for 60 s: 1, 3, 5, 6, 8 ... 100.
std::vector<int> InstallWait() {
  // The result has 61 entries, the starting 0 and one for each second. The product is taken before
  // the integer division; dividing first would give 0 up to second 59. Second 5 gives 500 / 60 =
  // 8.
  std::vector<int> positions{0};
  for (int second = 1; second <= 60; ++second) positions.push_back(second * 100 / 60);
  return positions;
}

// Up to the reading of the new version, then each of the three outcomes.
const std::vector<std::string> kUpToTheVersion = {kUploadingText,  kUploadAcknowledgeWaitText,
                                                  kConfirmingText, kRebootingText,
                                                  kInstallingText, kReadingVersionText};
const std::vector<std::string> kUpgradeStatuses = Then(kUpToTheVersion, {kUpgradeSucceededText});
const std::vector<std::string> kUnreadStatuses = Then(kUpToTheVersion, {kVersionUnreadStatus});
// The versions are written out here: 0.3.18 is what the emulated device reports by default and
// 0.3.19 is the carried image, which UpgradeTest::SetUp checks. A change to either needs a change
// to these texts.
const std::string kStillOldStatus = "Upgrade failed! The VQ7310 runs firmware 0.3.18";
const std::string kStillOldMessage =
    "Upgrade Failed!\n\nThe VQ7310 runs firmware version 0.3.18, not 0.3.19.\n\nThe device is "
    "still usable with the firmware it runs, and the upgrade can be tried again.";
const std::vector<std::string> kStillOldStatuses = Then(kUpToTheVersion, {kStillOldStatus});

// An alternate image for the cases that give the program one: a header naming 0.3.19 and a
// few bytes behind it.
const std::vector<unsigned char>& AlternateImageBytes() {
  // The static vector keeps its address until the program ends. g_alternateImage is given that
  // address, so a local buffer would be gone by the time the sequence reads the image.
  static const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> image(kImageHeaderSize + 2000, 0x5A);
    // The field is zeroed first because the six characters are copied without a terminator;
    // otherwise the 0x5A filler would follow straight after the version.
    std::memset(image.data() + kImageVersionOffset, 0, kImageVersionFieldSize);
    std::memcpy(image.data() + kImageVersionOffset, "0.3.19", 6);
    return image;
  }();
  return bytes;
}

// Decides which record the target points at, and whether the list row is checked afterwards.
// kTypedAddress rows leave rowAddress and rowVersion null.
enum class Reached { kFromList, kTypedAddress };
// What the test does to the device while the run goes on.
enum class Interference { kNone, kStopServingAtConfirm, kStopServingAtNormalReboot };

// The rows are filled by position, so a new field has to be added at the same place in the rows of
// the table. A kFromList row must give rowAddress and rowVersion, since the test builds a
// std::string from the address.
struct SequenceCase {
  const char* name;
  Reached reached;
  DeviceScenario device;
  bool alternateImage;
  Interference interference;
  // The complete lists in order: the test compares statuses, messages and resets for equality, so
  // an extra or repeated entry fails as a missing one does.
  std::vector<std::string> statuses;
  std::vector<std::string> messages;
  std::vector<std::string> resets;
  // Uploads the device recorded. With 0 here and no resets, the test also demands that the device
  // saw no connection.
  std::size_t uploads;
  // Segments of the bar's positions that must appear exactly, keyed by the status line.
  std::vector<Segment> exactProgress;
  // From the list: the row afterwards (address and version cells, picture).
  const char* rowAddress;
  const char* rowVersion;
  int rowPicture;
  // From the list: whether the device was found only at the second attempt (the bar passes 50).
  bool secondAttempt;
};
// GoogleTest finds this by argument type and prints the case name in a failure instead of the raw
// bytes of the struct.
void PrintTo(const SequenceCase& row, std::ostream* out) {
  *out << row.name;
}

// Works on a copy, so a base such as kSixDigitDevice can serve several rows. `change` is a plain
// function pointer and accepts only lambdas that capture nothing.
DeviceScenario With(DeviceScenario device, void (*change)(DeviceScenario&)) {
  change(device);
  return device;
}

// The digits 031800 are read in pairs as 3.18.0, which counts as newer than the carried 0.3.19.
// The rows using this device also expect it to need upgrade mode.
const DeviceScenario kSixDigitDevice =
    With(Device(2), [](DeviceScenario& d) { d.banner = "RVQN430 version 031800 (US)"; });

const SequenceCase kSequenceCases[] = {
    {"a listed device is found again and its row shows the installed version",
     Reached::kFromList,
     Device(2),
     false,
     Interference::kNone,
     kUpgradeStatuses,
     {},
     {"RESET=NORMAL"},
     1,
     {{"", {0}},
      {kConfirmingText, kConfirmWait},
      {kRebootingText, kRebootWait},
      {kUpgradeSucceededText, {}}},
     "10.213.0.2",
     "Firmware version 0.3.19",
     kPictureSame,
     false},
    {"a typed address gets the 60 s install wait and no discovery query",
     Reached::kTypedAddress,
     Device(2),
     false,
     Interference::kNone,
     kUpgradeStatuses,
     {},
     {"RESET=NORMAL"},
     1,
     {{"", {0}},
      {kConfirmingText, kConfirmWait},
      {kRebootingText, kRebootWait},
      {kInstallingText, InstallWait()},
      {kReadingVersionText, {0, 100}},
      {kUpgradeSucceededText, {}}},
     nullptr,
     nullptr,
     0,
     false},
    {"a listed device that moves on the final reboot is shown at its new address",
     Reached::kFromList,
     With(Device(2),
          [](DeviceScenario& d) {
            d.addressAfterReset = "10.213.0.9";
            d.moveOnReset = ResetKind::kNormalMode;
          }),
     false,
     Interference::kNone,
     kUpgradeStatuses,
     {},
     {"RESET=NORMAL"},
     1,
     {},
     "10.213.0.9",
     "Firmware version 0.3.19",
     kPictureSame,
     false},
    {"a listed device found only at the second attempt still succeeds",
     Reached::kFromList,
     With(Device(2), [](DeviceScenario& d) { d.silentAfterResetMs = 40000; }),
     false,
     Interference::kNone,
     kUpgradeStatuses,
     {},
     {"RESET=NORMAL"},
     1,
     {},
     "10.213.0.2",
     "Firmware version 0.3.19",
     kPictureSame,
     true},
    {"a listed device found again whose pages stay down is not called upgraded",
     Reached::kFromList,
     With(Device(2), [](DeviceScenario& d) { d.pagesDownAfterResetMs = 120000; }),
     false,
     Interference::kNone,
     kUnreadStatuses,
     {kVersionUnreadMessage},
     {"RESET=NORMAL"},
     1,
     // Tries every 5 s of the 30 s window; the bar goes through kVersionReadTries, never 100.
     {},
     "10.213.0.2",
     "Firmware version unknown",
     kPictureUnknown,
     false},
    {"a listed device whose pages come back during the reading is upgraded",
     Reached::kFromList,
     With(Device(2), [](DeviceScenario& d) { d.pagesDownAfterResetMs = 18000; }),
     false,
     Interference::kNone,
     kUpgradeStatuses,
     {},
     {"RESET=NORMAL"},
     1,
     {},
     "10.213.0.2",
     "Firmware version 0.3.19",
     kPictureSame,
     false},
    {"a listed device that keeps its old version after the install is an upgrade failed",
     Reached::kFromList,
     With(Device(2), [](DeviceScenario& d) { d.installFails = true; }),
     false,
     Interference::kNone,
     kStillOldStatuses,
     {kStillOldMessage},
     {"RESET=NORMAL"},
     1,
     {},
     "10.213.0.2",
     "Firmware version 0.3.18",
     kPictureOlder,
     false},
    {"a typed device that keeps its old version after the install is an upgrade failed",
     Reached::kTypedAddress,
     With(Device(2), [](DeviceScenario& d) { d.installFails = true; }),
     false,
     Interference::kNone,
     kStillOldStatuses,
     {kStillOldMessage},
     {"RESET=NORMAL"},
     1,
     {{kReadingVersionText, {0}}},
     nullptr,
     nullptr,
     0,
     false},
    {"a typed device whose pages stay down after the install is not called upgraded",
     Reached::kTypedAddress,
     With(Device(2), [](DeviceScenario& d) { d.pagesDownAfterResetMs = 200000; }),
     false,
     Interference::kNone,
     kUnreadStatuses,
     {kVersionUnreadMessage},
     {"RESET=NORMAL"},
     1,
     {},
     nullptr,
     nullptr,
     0,
     false},
    {"an upload check the device does not answer sends no reset and says to leave it alone",
     Reached::kTypedAddress,
     Device(2),
     false,
     Interference::kStopServingAtConfirm,
     {kUploadingText, kUploadAcknowledgeWaitText, kConfirmingText, kUploadCheckNoAnswerStatus},
     {kUploadCheckNoAnswerMessage},
     {},
     1,
     {{kConfirmingText, kConfirmWait}},
     nullptr,
     nullptr,
     0,
     false},
    // It took the firmware and may be installing: unconfirmed, with the bar short of 100.
    {"a listed device missing at both attempts is unconfirmed and its row stays as it was",
     Reached::kFromList,
     With(Device(2), [](DeviceScenario& d) { d.silentAfterResetMs = 120000; }),
     false,
     Interference::kNone,
     {kUploadingText, kUploadAcknowledgeWaitText, kConfirmingText, kRebootingText, kInstallingText,
      kMissingAfterUpgradeStatus},
     {kMissingAfterUpgradeMessage},
     {"RESET=NORMAL"},
     1,
     {},
     "10.213.0.2",
     "Firmware version 0.3.18",
     kPictureOlder,
     true},
    {"an upload the device reports failed ends before any reset",
     Reached::kTypedAddress,
     With(Device(2), [](DeviceScenario& d) { d.verdict = UploadVerdict::kFailed; }),
     false,
     Interference::kNone,
     {kUploadingText, kUploadAcknowledgeWaitText, kConfirmingText, kUploadRejectedStatus},
     {kUploadRejectedMessage},
     {},
     1,
     {{kConfirmingText, kConfirmWait}},
     nullptr,
     nullptr,
     0,
     false},
    {"an upload that cannot reach the device fails",
     Reached::kTypedAddress,
     With(Device(2), [](DeviceScenario& d) { d.httpFault = HttpFault::kRefuse; }),
     false,
     Interference::kNone,
     {kUploadingText, kUploadFailedStatus},
     {kUploadNotReceivedMessage},
     {},
     0,
     {},
     nullptr,
     nullptr,
     0,
     false},
    // The device is gone for good here, so its new version cannot be read either.
    {"a normal-mode reset that cannot be sent asks for a power cycle and goes on",
     Reached::kTypedAddress,
     Device(2),
     false,
     Interference::kStopServingAtNormalReboot,
     kUnreadStatuses,
     {kNormalRebootFailedMessage, kVersionUnreadMessage},
     {},
     1,
     {{kRebootingText, kRebootWait}, {kInstallingText, InstallWait()}},
     nullptr,
     nullptr,
     0,
     false},
    {"a typed device that wants upgrade mode is sent nothing without an alternate image",
     Reached::kTypedAddress,
     With(Device(2), [](DeviceScenario& d) { d.bannerValue = ""; }),
     false,
     Interference::kNone,
     {kUploadFailedStatus},
     {kUploadFailedMessage},
     {},
     0,
     {},
     nullptr,
     nullptr,
     0,
     false},
    {"a listed device that wants upgrade mode is sent nothing without an alternate image",
     Reached::kFromList,
     kSixDigitDevice,
     false,
     Interference::kNone,
     {kUploadFailedStatus},
     {kUploadFailedMessage},
     {},
     0,
     {},
     "10.213.0.2",
     "Firmware version 3.18.0",
     kPictureNewer,
     false},
    {"with an alternate image, a listed device moved by the upgrade-mode reboot is upgraded at "
     "its new address",
     Reached::kFromList,
     With(kSixDigitDevice,
          [](DeviceScenario& d) {
            d.addressAfterReset = "10.213.0.9";
            d.moveOnReset = ResetKind::kUpgradeMode;
          }),
     true,
     Interference::kNone,
     Then({kRebootingToUpgradeModeText, kCheckingAddressText}, kUpgradeStatuses),
     {},
     {"RESET=STAGE1", "RESET=NORMAL"},
     1,
     {{kRebootingToUpgradeModeText, kUpgradeModeWait}},
     "10.213.0.9",
     "Firmware version 0.3.19",
     kPictureSame,
     false},
    {"with an alternate image, a typed device in upgrade mode is not looked for",
     Reached::kTypedAddress,
     With(Device(2), [](DeviceScenario& d) { d.bannerValue = ""; }),
     true,
     Interference::kNone,
     Then({kRebootingToUpgradeModeText}, kUpgradeStatuses),
     {},
     {"RESET=STAGE1", "RESET=NORMAL"},
     1,
     {{kRebootingToUpgradeModeText, kUpgradeModeWait}, {kInstallingText, InstallWait()}},
     nullptr,
     nullptr,
     0,
     false},
};

// The end a run reports, by its last status text: succeeded only with the success text; a
// device that took the firmware but was not seen with it afterwards is unconfirmed.
UpgradeStep EndOfStatus(const std::string& status) {
  if (status == kUpgradeSucceededText) return UpgradeStep::kSucceeded;
  for (const char* unconfirmed : {kVersionUnreadStatus, kMissingAfterUpgradeStatus,
                                  kSameMacAfterUpgradeStatus, kUploadCheckNoAnswerStatus}) {
    if (status == unconfirmed) return UpgradeStep::kUnconfirmed;
  }
  return UpgradeStep::kFailed;
}

// UpgradeTest is a fixture without parameters, so GetParam comes from the second base.
class UpgradeSequence : public UpgradeTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(UpgradeSequence, RunsTheStepsInOrderAndGivesTheWindowBack) {
  const SequenceCase& row = GetParam();
  StartDevices({row.device});
  if (row.alternateImage) {
    CarryAlternateImage(AlternateImageBytes());
  }
  if (row.reached == Reached::kFromList) {
    SearchAndChoose(0);
    PrepareRun(0);
  } else {
    // The record the pre-flight leaves for a typed address, as the device's page gives it.
    g_manualDevice = TypedRecord(DeviceAddress(2), row.device);
    PrepareRun(-1);
    window_.Clear();
    emulator_.ClearRecords();
  }
  if (row.interference != Interference::kNone) {
    const std::string stopAt =
        row.interference == Interference::kStopServingAtConfirm ? kConfirmingText : kRebootingText;
    window_.OnStatus([this, stopAt](const std::string& text) {
      if (text == stopAt) emulator_.Stop();
    });
  }

  RunWorker();

  EXPECT_EQ(window_.StatusTexts(), row.statuses);
  ASSERT_FALSE(row.statuses.empty());
  // The run tells its steps from kStart on: Connect and Login are the chain's, before it.
  ASSERT_FALSE(sink_.Steps().empty());
  EXPECT_EQ(sink_.Steps().front(), UpgradeStep::kStart);
  EXPECT_EQ(UpgradeStepName(sink_.LastStep()),
            std::string(UpgradeStepName(EndOfStatus(row.statuses.back()))));
  EXPECT_EQ(window_.Messages(), row.messages);
  EXPECT_EQ(emulator_.Resets(0), row.resets);
  EXPECT_EQ(emulator_.Uploads(0).size(), row.uploads);
  if (row.uploads == 0 && row.resets.empty()) {
    EXPECT_TRUE(emulator_.Connections(0).empty()) << "something was sent to the device";
  }
  if (row.reached == Reached::kTypedAddress || row.uploads == 0) {
    EXPECT_TRUE(emulator_.Queries(0).empty()) << "a discovery query was sent";
  }

  const auto segments = window_.ProgressByStatus();
  for (const Segment& expected : row.exactProgress) {
    bool seen = false;
    for (const Segment& segment : segments) {
      if (segment.first == expected.first) {
        EXPECT_EQ(segment.second, expected.second) << "bar under \"" << expected.first << "\"";
        seen = true;
      }
    }
    EXPECT_TRUE(seen) << "no status \"" << expected.first << "\"";
  }

  if (row.reached == Reached::kFromList) {
    EXPECT_EQ(window_.Cell(Control::DeviceList, 0, kAddressColumn), row.rowAddress);
    EXPECT_EQ(window_.Cell(Control::DeviceList, 0, kVersionColumn), row.rowVersion);
    EXPECT_EQ(window_.RowPicture(Control::DeviceList, 0), row.rowPicture);
    EXPECT_EQ(g_devices[0].address,
              DeviceAddress(std::stoi(std::string(row.rowAddress).substr(9))));
    if (row.uploads == 1 && row.messages.empty()) {
      // The record found again replaces the old one whole, with the version its page shows.
      EXPECT_STREQ(g_devices[0].versionText, "0.3.19");
      EXPECT_EQ(g_devices[0].versionStatus, VersionSame);
    }
    for (const Segment& segment : segments) {
      if (segment.first != kInstallingText) continue;
      bool pastHalf = false;
      for (int position : segment.second) pastHalf = pastHalf || (position > 50 && position < 100);
      EXPECT_EQ(pastHalf, row.secondAttempt) << "the bar of the final search";
    }
  }

  // While the version is read, the bar stands at 0 and moves on by one pause after each try
  // that found no version: a beginning of kVersionReadTries, then 100 when the carried version
  // was read. How many tries fit depends on how long they take, never where the bar stands.
  for (const Segment& segment : segments) {
    if (segment.first != kReadingVersionText) continue;
    std::vector<int> tries = segment.second;
    if (!tries.empty() && tries.back() == 100) tries.pop_back();
    ASSERT_FALSE(tries.empty());
    ASSERT_LE(tries.size(), kVersionReadTries.size());
    EXPECT_TRUE(std::equal(tries.begin(), tries.end(), kVersionReadTries.begin()))
        << "bar under \"" << kReadingVersionText << "\"";
  }
  // Once the device has rebooted, the bar ends at 100 only when it was seen with the carried
  // version.
  if (std::find(row.statuses.begin(), row.statuses.end(), kInstallingText) != row.statuses.end()) {
    const bool succeeded = row.statuses.back() == kUpgradeSucceededText;
    const std::vector<int> positions = window_.ProgressPositions();
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back() == 100, succeeded) << "last position " << positions.back();
  }
  // The window asks for the user's attention once, at the end.
  const std::vector<WindowCall> calls = window_.Calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const WindowCall& call) { return call.op == "Attention"; }),
            1);
  EXPECT_EQ(calls.back().op, "Attention");

  // Every end gives the window back.
  EXPECT_TRUE(window_.Enabled(Control::BackButton));
  EXPECT_FALSE(window_.Visible(Control::ProgressBar));
  EXPECT_EQ(window_.LastWaitCursor(), 0);
  EXPECT_EQ(g_busy, 0);
  EXPECT_EQ(g_upgradeRunning, 0);
  EXPECT_EQ(SleepInhibitorHeld(), 0);
}

// Instances are numbered by their place in the table, so a row inserted in the middle renumbers
// those after it; the case name appears in the failure output.
INSTANTIATE_TEST_SUITE_P(Paths, UpgradeSequence, ::testing::ValuesIn(kSequenceCases));

// A second device with the MAC address, not heard by the search, answers the search after the
// reboot first, while the device upgraded is still silent: both addresses are heard, and the
// run cannot tell which one runs what.
TEST_F(UpgradeTest, AListedDeviceWhoseMacAnswersFromTwoAddressesAfterItsRebootIsUnconfirmed) {
  DeviceScenario upgraded = Device(2);
  upgraded.silentAfterResetMs = 15000;
  DeviceScenario second = Device(7);
  second.mac = upgraded.mac;
  second.banner = "RVQN430 version 0.3.19 (US)";
  second.discoveryFault = vq7310emu::DiscoveryFault::kLate;
  second.discoveryDelayMs = 11000;  // after the search's 10 s window
  StartDevices({upgraded, second});
  SearchAndChoose(0);
  PrepareRun(0);

  RunWorker();

  EXPECT_STREQ(UpgradeStepName(sink_.LastStep()), "Unconfirmed");
  EXPECT_EQ(
      window_.StatusTexts(),
      (std::vector<std::string>{kUploadingText, kUploadAcknowledgeWaitText, kConfirmingText,
                                kRebootingText, kInstallingText, kSameMacAfterUpgradeStatus}));
  char message[768] = {};
  std::snprintf(message, sizeof message, kSameMacAfterUpgradeFormat, "0016E30A0B02", "10.213.0.2",
                "10.213.0.7");
  EXPECT_EQ(window_.Messages(), std::vector<std::string>{message});
  // The row keeps what it showed, marked with the other address, so it is not upgraded again
  // as it is.
  EXPECT_EQ(window_.Cell(Control::DeviceList, 0, kAddressColumn), "10.213.0.2");
  EXPECT_EQ(window_.Cell(Control::DeviceList, 0, kVersionColumn),
            "MAC also at 10.213.0.7; firmware 0.3.18");
  EXPECT_EQ(g_devices[0].twinAddress, DeviceAddress(7));
  const std::vector<int> positions = window_.ProgressPositions();
  ASSERT_FALSE(positions.empty());
  EXPECT_LT(positions.back(), 100);
  // Neither page was read as the upgraded device's.
  EXPECT_TRUE(emulator_.Connections(1).empty());
  EXPECT_EQ(emulator_.Uploads(0).size(), 1u);
}

// The search heard the device on two adapters; the run goes through the first, whose targeted
// search alone finds it again: the record found again still names both.
TEST_F(UpgradeTest, AListedDeviceKeepsEveryAdapterItsSearchHeardItOn) {
  StartDevices({Device(2)});
  SearchAndChoose(0);
  ASSERT_EQ(g_devices[0].heardOn[0], kComputerAddress);
  const std::uint32_t otherAdapter = DeviceAddress(200);
  g_devices[0].heardOn[1] = otherAdapter;
  PrepareRun(0);

  RunWorker();

  EXPECT_STREQ(UpgradeStepName(sink_.LastStep()), "Succeeded");
  EXPECT_STREQ(g_devices[0].versionText, "0.3.19");
  const std::uint32_t expected[kMaxHeardOn] = {kComputerAddress, otherAdapter, 0, 0};
  EXPECT_EQ(std::memcmp(g_devices[0].heardOn, expected, sizeof expected), 0);
}

// After the reboot into upgrade mode the device answers from a new address, and a second device
// with its MAC address (not heard by the search) from another: no image goes to either.
TEST_F(UpgradeTest, AMacAnsweringFromTwoAddressesInUpgradeModeIsSentNoImage) {
  DeviceScenario upgraded = kSixDigitDevice;
  upgraded.addressAfterReset = "10.213.0.9";
  upgraded.moveOnReset = ResetKind::kUpgradeMode;
  DeviceScenario second = Device(7);
  second.mac = upgraded.mac;
  second.discoveryFault = vq7310emu::DiscoveryFault::kLate;
  second.discoveryDelayMs = 11000;  // after the search's 10 s window
  StartDevices({upgraded, second});
  CarryAlternateImage(AlternateImageBytes());
  SearchAndChoose(0);
  PrepareRun(0);

  RunWorker();

  EXPECT_EQ(window_.StatusTexts(),
            (std::vector<std::string>{kRebootingToUpgradeModeText, kCheckingAddressText,
                                      kSameMacInUpgradeModeStatus}));
  char message[768] = {};
  std::snprintf(message, sizeof message, kSameMacInUpgradeModeFormat, "0016E30A0B02", "10.213.0.9",
                "10.213.0.7");
  EXPECT_EQ(window_.Messages(), std::vector<std::string>{message});
  EXPECT_EQ(emulator_.Resets(0), std::vector<std::string>{"RESET=STAGE1"});
  EXPECT_TRUE(emulator_.Uploads(0).empty());
  EXPECT_TRUE(emulator_.Connections(1).empty());
}

// ---- The timed pause.

struct WaitCase {
  const char* name;
  std::uint32_t totalMs;
  // Holds one entry more than pauses: the starting 0, then the position after each slice.
  std::vector<int> positions;
  std::vector<std::uint32_t> pauses;
};
void PrintTo(const WaitCase& row, std::ostream* out) {
  *out << row.name;
}

// Global because the observer is a plain function and has no object to store into. SetUp empties
// it, or the slices of the previous case would be counted again.
std::vector<std::uint32_t> g_pauses;
// Receives the nominal length, not the shortened one: a full slice is recorded as 1000 even with
// the clock running 100 times faster.
void RecordPause(std::uint32_t milliseconds) {
  g_pauses.push_back(milliseconds);
}

class WaitWithProgressTest : public ::testing::TestWithParam<WaitCase> {
 protected:
  void SetUp() override {
    ResetPlatformState();
    SetClockRate(100);
    g_pauses.clear();
    SetPauseObserver(&RecordPause);
  }
  void TearDown() override { ResetPlatformState(); }
  RecordingWindow window_;
  WindowSink sink_{window_};
};

TEST_P(WaitWithProgressTest, MovesTheBarOnceASecondFromZero) {
  const WaitCase& row = GetParam();
  WaitWithProgress(sink_, row.totalMs);
  EXPECT_EQ(window_.ProgressPositions(), row.positions);
  EXPECT_EQ(g_pauses, row.pauses);
}

// The 6 s and 15 s cases reuse the lists the sequence rows expect, which ties those rows to the
// behaviour of WaitWithProgress itself.
INSTANTIATE_TEST_SUITE_P(
    Totals, WaitWithProgressTest,
    ::testing::Values(
        WaitCase{"a pause of 0 only sets the bar to 0", 0, {0}, {}},
        WaitCase{"a pause of 1500 ends with a half-second slice", 1500, {0, 66, 100}, {1000, 500}},
        WaitCase{"the 2 s check pause", 2000, {0, 50, 100}, {1000, 1000}},
        WaitCase{"the 6 s reboot pause", 6000, kRebootWait, std::vector<std::uint32_t>(6, 1000)},
        WaitCase{"the 15 s upgrade-mode pause", 15000, kUpgradeModeWait,
                 std::vector<std::uint32_t>(15, 1000)}));

// A window with nobody at it to power-cycle the device answers that request Cancel: the run ends
// there, unconfirmed, and waits for no installation.
TEST_F(UpgradeTest, ARequestToPowerCycleAnsweredCancelEndsTheRunUnconfirmed) {
  StartDevices({Device(2)}, channel_);
  run_.device = TypedRecord(DeviceAddress(2), Device(2));
  run_.address = DeviceAddress(2);
  run_.channel = &channel_;
  run_.sink = &sink_;
  window_.Clear();
  window_.OnStatus([this](const std::string& text) {
    if (text == kRebootingText) emulator_.Stop();
  });
  window_.QueueAnswers({MessageChoice::kCancel});

  EXPECT_EQ(RunUpgrade(run_), UpgradeStep::kUnconfirmed);
  EXPECT_EQ(window_.Messages(), std::vector<std::string>{kNormalRebootFailedMessage});
  EXPECT_EQ(window_.StatusTexts(),
            (std::vector<std::string>{kUploadingText, kUploadAcknowledgeWaitText, kConfirmingText,
                                      kRebootingText}));
}

// ---- The sleep inhibitor.

TEST_F(UpgradeTest, ARunWithoutALoginManagerDoesNotWaitForOne) {
  // A device that wants upgrade mode fails at once: the run's time is the lock's.
  StartDevices({With(Device(2), [](DeviceScenario& d) { d.bannerValue = ""; })});
  ClearDeviceRecord(&g_manualDevice);
  g_manualDevice.address = DeviceAddress(2);
  ClassifyVersion(&g_manualDevice);
  ASSERT_EQ(g_manualDevice.needsUpgradeMode, 1);
  PrepareRun(-1);
  SetClockRate(1);

  const auto start = SteadyClock::now();
  RunWorker();
  const auto took = SteadyClock::now() - start;

  EXPECT_LT(took, std::chrono::seconds(1)) << "the run waited for the login manager";
  EXPECT_EQ(window_.StatusTexts(), std::vector<std::string>{kUploadFailedStatus});
  EXPECT_EQ(SleepInhibitorHeld(), 0);
  EXPECT_EQ(g_upgradeRunning, 0);
}

}  // namespace

#include "wizard/many_upgrades.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "link/firmware_images.h"
#include "link/link_texts.h"
#include "platform/clock.h"
#include "platform/firewall.h"
#include "platform/sleep_inhibitor.h"
#include "tests/platform/private_system_bus.h"
#include "tests/support/device_fixture.h"
#include "upgrade/upgrade_texts.h"
#include "wizard/device_list.h"
#include "wizard/testing/recording_window.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_texts.h"
#include "wizard/wizard_workers.h"

using devicetest::DeviceDotted;
using devicetest::kComputerAddress;
using vq7310emu::DeviceScenario;

namespace {

// One second of the system's clock takes 50 ms.
constexpr int kClockRate = 20;
constexpr auto kRunsEndWithin = std::chrono::seconds(120);

constexpr char kPassword[] = "secret";

// A device at 10.213.0.<last>, its MAC address ending in <last>, running 0.3.18.
DeviceScenario Device(int last) {
  DeviceScenario device;
  device.address = DeviceDotted(last);
  device.mac = {0x00, 0x16, 0xE3, 0x0A, 0x00, static_cast<unsigned char>(last)};
  return device;
}
DeviceScenario WithPassword(DeviceScenario device, const char* password) {
  device.password = password;
  return device;
}
DeviceScenario WithoutBanner(DeviceScenario device) {
  device.banner.reset();
  return device;
}
DeviceScenario FailingInstall(DeviceScenario device) {
  device.installFails = true;
  return device;
}

std::string Mac(int last) {
  char text[16] = {};
  std::snprintf(text, sizeof text, "0016E30A00%02X", last);
  return text;
}

// The recording window, whose password prompt the test answers as a user's typing would.
class ManyRunsTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    SetClockRate(kClockRate);
    if (!SlotHoldsImage(g_carriedImage.primary)) {
      ASSERT_EQ(LoadFirmwareImages(), 0);
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vq7310-test-system-bus", 1);
    setenv(kUfwConfigurationVariable, "/nonexistent/vq7310-test-ufw.conf", 1);
    g_adapters.searched = {kComputerAddress};
    g_currentPage = LocatePage;
    window_.SetPasswordPrompt([this](char* password, int capacity) {
      ++prompts_;
      std::snprintf(password, static_cast<std::size_t>(capacity), "%s", kPassword);
      return MessageChoice::kOk;
    });
  }
  void TearDown() override {
    CloseSearchChannels();
    g_deviceCount = 0;
    SetClockRate(1);
    DeviceFixture::TearDown();
  }

  // The devices listed by a search, every row selected; the rows by the last byte of the
  // address.
  void ListAndSelectAll(std::initializer_list<DeviceScenario> devices) {
    StartDevices(devices, WindowChannel(0));
    RunListedSearch(window_);
    ASSERT_EQ(g_deviceCount, static_cast<int>(devices.size()));
    for (int row = 0; row < g_deviceCount; ++row) {
      rowOf_[static_cast<int>(g_devices[row].address & 0xFF)] = row;
      window_.ListSetRowState(Control::DeviceList, row, kRowSelected, kRowSelected);
    }
    window_.Clear();
  }

  void WaitForTheRunsToEnd() {
    const auto until = std::chrono::steady_clock::now() + kRunsEndWithin;
    while (g_upgradeRunning != 0 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(g_upgradeRunning, 0) << "the runs did not end";
  }

  std::string StatusCell(int last) {
    return window_.Cell(Control::DeviceList, rowOf_.at(last), kStatusColumn);
  }

  // The most runs that went on at once, from the order of the status cells: a run goes on from
  // its first cell after "Waiting for its turn" to its last.
  int MostRunsAtOnce() {
    std::map<int, std::pair<int, int>> spans;  // row: first and last call
    const std::vector<WindowCall> calls = window_.Calls();
    for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
      const WindowCall& call = calls[static_cast<std::size_t>(i)];
      if (call.op != "ListSetCell" || call.column != kStatusColumn ||
          call.text == kWaitingTurnCell) {
        continue;
      }
      auto [at, added] = spans.try_emplace(call.row, i, i);
      at->second.second = i;
    }
    int most = 0;
    for (const auto& [row, span] : spans) {
      int atOnce = 0;
      for (const auto& [other, otherSpan] : spans) {
        if (otherSpan.first <= span.first && span.first <= otherSpan.second) ++atOnce;
      }
      most = std::max(most, atOnce);
    }
    return most;
  }

  RecordingWindow window_;
  std::map<int, int> rowOf_;
  int prompts_ = 0;
};

TEST_F(ManyRunsTest, OneQuestionAndOnePasswordForAllThenEachRowShowsItsOwnEndAndTheSumIsTold) {
  ListAndSelectAll({Device(2), WithPassword(Device(3), kPassword),
                    WithPassword(Device(4), "another"), WithoutBanner(Device(5)),
                    FailingInstall(Device(6))});
  ASSERT_EQ(StartManyUpgrades(window_, window_.ListSelectedRows(Control::DeviceList), 2), 0);
  // The locate page stays, with everything that could start other work held.
  EXPECT_TRUE(window_.Visible(Control::DeviceList));
  for (Control held : {Control::SearchButton, Control::NextButton, Control::BackButton,
                       Control::AddressBox1, Control::SelectOutdatedButton}) {
    EXPECT_FALSE(window_.Enabled(held)) << ControlName(held);
  }
  WaitForTheRunsToEnd();

  const std::vector<std::string> messages = window_.Messages();
  ASSERT_EQ(messages.size(), 2u) << "one question, then one summary";
  const std::string& question = messages[0];
  EXPECT_EQ(question.rfind("Are you sure you want to upgrade these 4 VQ7310 devices?", 0), 0u)
      << question;
  const std::size_t refusedAt = question.find(kManyRefusedHeading);
  ASSERT_NE(refusedAt, std::string::npos) << question;
  for (int last : {2, 3, 4, 6}) {
    const std::string line = Mac(last) + "  " + DeviceDotted(last) + "  0.3.18 -> ";
    EXPECT_LT(question.find(line), refusedAt) << question;
  }
  EXPECT_GT(question.find(Mac(5) + "  " + DeviceDotted(5) + ": "), refusedAt) << question;
  EXPECT_EQ(prompts_, 1);

  EXPECT_EQ(StatusCell(2), kUpgradeSucceededText);
  EXPECT_EQ(StatusCell(3), kUpgradeSucceededText);
  EXPECT_EQ(StatusCell(4), kAccessDeniedText);
  EXPECT_EQ(StatusCell(5).rfind("Not upgraded: ", 0), 0u) << StatusCell(5);
  EXPECT_EQ(StatusCell(6).rfind(kUploadRejectedStatus, 0), 0u) << StatusCell(6);
  // Nothing went to the refused device; the one whose login failed got no firmware.
  EXPECT_TRUE(emulator_.Uploads(3).empty());
  EXPECT_TRUE(emulator_.Logins(3).empty());
  EXPECT_TRUE(emulator_.Uploads(2).empty());
  EXPECT_EQ(emulator_.Uploads(0).size(), 1u);
  EXPECT_EQ(emulator_.Uploads(1).size(), 1u);

  const std::string& summary = messages[1];
  EXPECT_NE(summary.find("Succeeded: 2\nFailed: 2\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("could not be read): 0"), std::string::npos) << summary;
  // Its details: each device's journal in turn, headed by its MAC and address.
  ASSERT_EQ(window_.MessageDetails().size(), 1u);
  const std::string details = window_.MessageDetails()[0];
  std::vector<int> byRow = {2, 3, 4, 6};
  std::sort(byRow.begin(), byRow.end(), [this](int a, int b) { return rowOf_[a] < rowOf_[b]; });
  std::size_t from = 0;
  for (int last : byRow) {
    from = details.find("=== " + Mac(last) + " at " + DeviceDotted(last) + " ===", from);
    ASSERT_NE(from, std::string::npos) << Mac(last) << " in:\n" << details;
  }
  EXPECT_NE(details.find(kAccessDeniedText), std::string::npos);
  EXPECT_EQ(MostRunsAtOnce(), 2);
  // The page is the user's again, Next counting the rows still chosen.
  for (Control usable : {Control::SearchButton, Control::BackButton, Control::AutoSearchOption,
                         Control::ManualAddressOption}) {
    EXPECT_TRUE(window_.Enabled(usable)) << ControlName(usable);
  }
  EXPECT_EQ(window_.Text(Control::NextButton), "Upgrade 5 devices >");
  EXPECT_TRUE(window_.Enabled(Control::NextButton));
}

TEST_F(ManyRunsTest, CancelAtTheQuestionSendsNothingAndNoneLeftIsToldWithoutAQuestion) {
  ListAndSelectAll({WithPassword(Device(2), kPassword), Device(3), WithoutBanner(Device(4))});
  window_.QueueAnswers({MessageChoice::kCancel});
  EXPECT_EQ(StartManyUpgrades(window_, window_.ListSelectedRows(Control::DeviceList)), -1);
  EXPECT_EQ(window_.Messages().size(), 1u);
  EXPECT_EQ(prompts_, 0);
  EXPECT_EQ(g_upgradeRunning, 0);
  EXPECT_TRUE(emulator_.Logins(0).empty());
  EXPECT_TRUE(StatusCell(2).empty());

  window_.Clear();
  EXPECT_EQ(StartManyUpgrades(window_, {rowOf_.at(4)}), -1);
  ASSERT_EQ(window_.Messages().size(), 1u);
  EXPECT_EQ(window_.Messages()[0].rfind(kNoneToUpgradeText, 0), 0u);
}

struct QuestionCase {
  const char* name;
  std::vector<VersionStatus> statuses;
  MessageButtons buttons;
  std::vector<const char*> headings;
};

class ManyQuestionTest : public testing::TestWithParam<QuestionCase> {};

TEST_P(ManyQuestionTest, DowngradesAndReinstallsAreNamedApartAndMakeCancelTheDefault) {
  std::vector<ChosenRow> rows;
  for (VersionStatus status : GetParam().statuses) {
    ChosenRow row;
    row.row = static_cast<int>(rows.size());
    row.record.address = (10u << 24) | static_cast<std::uint32_t>(rows.size() + 2);
    row.record.versionStatus = status;
    std::snprintf(row.record.versionText, sizeof row.record.versionText, "0.3.18");
    rows.push_back(row);
  }
  EXPECT_EQ(ManyDevicesButtons(rows), GetParam().buttons);
  const std::string question = ManyDevicesQuestion(rows);
  for (const char* heading : {kManyDowngradeHeading, kManyReinstallHeading}) {
    const bool wanted = std::find(GetParam().headings.begin(), GetParam().headings.end(),
                                  heading) != GetParam().headings.end();
    EXPECT_EQ(question.find(heading) != std::string::npos, wanted) << question;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, ManyQuestionTest,
    testing::Values(QuestionCase{"OnlyUpgrades",
                                 {VersionDeviceOlder, VersionDeviceOlder},
                                 MessageButtons::kOkCancel,
                                 {}},
                    QuestionCase{"OneDowngrade",
                                 {VersionDeviceOlder, VersionDeviceNewer},
                                 MessageButtons::kOkCancelDefaultCancel,
                                 {kManyDowngradeHeading}},
                    QuestionCase{"OneReinstall",
                                 {VersionSame, VersionDeviceOlder},
                                 MessageButtons::kOkCancelDefaultCancel,
                                 {kManyReinstallHeading}},
                    QuestionCase{"Both",
                                 {VersionSame, VersionDeviceNewer},
                                 MessageButtons::kOkCancelDefaultCancel,
                                 {kManyDowngradeHeading, kManyReinstallHeading}}),
    [](const testing::TestParamInfo<QuestionCase>& testCase) { return testCase.param.name; });

}  // namespace

namespace {

// Every run looks for its device after the restart at the same time as the others: each finds
// its own, however the answers of all the devices come in.
TEST_F(ManyRunsTest, RunsThatSearchAtOnceEachFindTheirOwnDevice) {
  ListAndSelectAll(
      {Device(2), Device(3), Device(4), Device(5), Device(6), Device(7), Device(8), Device(9)});
  ASSERT_EQ(StartManyUpgrades(window_, window_.ListSelectedRows(Control::DeviceList)), 0);
  WaitForTheRunsToEnd();
  for (int last = 2; last <= 9; ++last) {
    EXPECT_EQ(StatusCell(last), kUpgradeSucceededText) << DeviceDotted(last);
  }
  EXPECT_EQ(MostRunsAtOnce(), 8);
}

}  // namespace

namespace {

// ---- The computer kept awake, with the stand-in login manager on a private system bus.

constexpr auto kHoldLimit = std::chrono::seconds(60);

struct AwakeCase {
  const char* name;
  // At 10.213.0.2: held as its upload begins until every other run has ended.
  DeviceScenario slow;
  // At 10.213.0.3, .4 and .5.
  std::array<DeviceScenario, 3> others;
  // How the slow row's status cell begins once its run has ended, then the others'.
  const char* slowEnd;
  std::array<const char*, 3> otherEnds;
};

void PrintTo(const AwakeCase& row, std::ostream* out) {
  *out << row.name;
}

class KeptAwakeTest : public ManyRunsTest, public testing::WithParamInterface<AwakeCase> {
 protected:
  void SetUp() override {
    ManyRunsTest::SetUp();
    char folder[] = "/tmp/vq7310-bus-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    const std::string socket = folder_ + "/bus";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    ASSERT_TRUE(bus_.Start({"/usr/bin/dbus-daemon", "--config-file=" VQ7310_PRIVATE_BUS_CONFIG,
                            "--address=unix:path=" + socket, "--nofork", "--nopidfile",
                            "--print-address=1"}));
    std::string line;
    ASSERT_TRUE(bus_.ReadLine(&line, platformtest::kStartLimit)) << "the bus did not start";
    ASSERT_TRUE(loginManager_.Start({VQ7310_LOGIN_MANAGER_STANDIN, "grant"}));
    ASSERT_TRUE(loginManager_.ReadLine(&line, platformtest::kStartLimit));
    ASSERT_EQ(line, "ready");
  }
  void TearDown() override {
    letGo_ = true;
    window_.OnCellWritten(nullptr);
    ReleaseSleepInhibitor();
    loginManager_.Stop();
    bus_.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    ManyRunsTest::TearDown();
  }

  // The stand-in's next report, "" when none came within the time.
  std::string NextReport(std::chrono::milliseconds within = std::chrono::seconds(2)) {
    std::string line;
    return loginManager_.ReadLine(&line, within) ? line : std::string();
  }

  std::string folder_;
  platformtest::Child bus_;
  platformtest::Child loginManager_;
  // The slow run: held at its upload, let go, and whether the lock was held as it got there.
  std::atomic<bool> held_{false};
  std::atomic<bool> letGo_{false};
  std::atomic<int> lockAtUpload_{-1};
};

TEST_P(KeptAwakeTest, OneLockFromTheStartOfTheRunsUntilTheLastOneHasEnded) {
  const AwakeCase& row = GetParam();
  ListAndSelectAll({row.slow, row.others[0], row.others[1], row.others[2]});
  const int slowRow = rowOf_.at(2);
  window_.OnCellWritten([this, slowRow](int cellRow, int column, const std::string& text) {
    if (cellRow != slowRow || column != kStatusColumn || text != kUploadingText || held_) return;
    lockAtUpload_ = SleepInhibitorHeld();
    held_ = true;
    const auto until = std::chrono::steady_clock::now() + kHoldLimit;
    while (!letGo_ && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });

  ASSERT_EQ(StartManyUpgrades(window_, window_.ListSelectedRows(Control::DeviceList)), 0);
  const std::string inhibit = NextReport();
  EXPECT_EQ(inhibit.rfind("inhibit\tsleep\t", 0), 0u) << inhibit;
  EXPECT_NE(inhibit.find(std::string("\t") + kSleepInhibitorReason + "\tblock"), std::string::npos)
      << inhibit;

  // The slow run is held at its upload while the others go to their ends.
  const auto until = std::chrono::steady_clock::now() + kHoldLimit;
  while ((!held_ || g_manyRunsLeft.load() > 1) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(held_) << "the slow run never began its upload";
  for (int other = 0; other < 3; ++other) {
    EXPECT_EQ(StatusCell(3 + other).rfind(row.otherEnds[static_cast<std::size_t>(other)], 0), 0u)
        << StatusCell(3 + other);
  }
  // Also what closing the window asks about: one run not ended.
  EXPECT_EQ(g_manyRunsLeft.load(), 1) << "the other runs did not end";
  EXPECT_EQ(lockAtUpload_.load(), 1);
  EXPECT_EQ(SleepInhibitorHeld(), 1);
  const std::string early = NextReport(std::chrono::milliseconds(300));
  EXPECT_EQ(early, "") << "while the slow run is on";
  letGo_ = true;
  WaitForTheRunsToEnd();

  EXPECT_EQ(StatusCell(2).rfind(row.slowEnd, 0), 0u) << StatusCell(2);
  EXPECT_EQ(g_manyRunsLeft.load(), 0);
  EXPECT_EQ(NextReport(), "released");
  EXPECT_EQ(SleepInhibitorHeld(), 0);
  const std::string after = NextReport(std::chrono::milliseconds(300));
  EXPECT_EQ(after, "") << "after the runs";
}

INSTANTIATE_TEST_SUITE_P(
    SlowestRun, KeptAwakeTest,
    testing::Values(
        AwakeCase{"SucceedsAfterTheOthersFailedOrSucceeded",
                  Device(2),
                  {WithPassword(Device(3), "another"), FailingInstall(Device(4)), Device(5)},
                  kUpgradeSucceededText,
                  {kAccessDeniedText, kUploadRejectedStatus, kUpgradeSucceededText}},
        AwakeCase{"FailsAfterTheOthersSucceeded",
                  FailingInstall(Device(2)),
                  {Device(3), Device(4), Device(5)},
                  kUploadRejectedStatus,
                  {kUpgradeSucceededText, kUpgradeSucceededText, kUpgradeSucceededText}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace

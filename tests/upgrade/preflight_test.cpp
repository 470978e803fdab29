#include "upgrade/preflight.h"
#include "wizard/upgrade_start.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "link/run_journal.h"
#include "tests/upgrade/upgrade_test_support.h"
#include "upgrade/upgrade_texts.h"

using namespace upgradetest;
using vq7310emu::DeviceScenario;

namespace {

// The refusal of a typed address with the cause observed.
std::string CannotUpgrade(const std::string& address, const std::string& cause) {
  return "The device at " + address + " cannot be upgraded: " + cause + ".";
}
DeviceScenario With(DeviceScenario device, void (*change)(DeviceScenario&)) {
  change(device);
  return device;
}

// Looks at the full size and does not stop at the first zero, so text left behind a terminator is
// found too.
bool AllZero(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// Nothing of an upgrade reached the device: no login, no reset, no upload.
void ExpectDeviceUntouched(const vq7310emu::Emulator& emulator) {
  // Index 0 is the first device given to StartDevices. Connections are left out on purpose of this
  // check, because reading the status page of a typed device is allowed before a refusal.
  EXPECT_TRUE(emulator.Logins(0).empty());
  EXPECT_TRUE(emulator.Resets(0).empty());
  EXPECT_TRUE(emulator.Uploads(0).empty());
}

// ---- Refusals before the confirmation.

struct RefusalCase {
  // These names contain spaces and the suites below have no name generator, so GoogleTest numbers
  // the cases and the name shows up only through PrintTo.
  const char* name;
  DeviceScenario device;              // served at its own address
  const char* listedVersion;          // a listed row with this version text; null: typed
  std::vector<const char*> boxes;     // the four address boxes
  // Compared as a whole, so an extra message fails the case just as a missing one does. An empty
  // list means that the refusal is silent.
  std::vector<std::string> messages;  // what the user is told
};
void PrintTo(const RefusalCase& row, std::ostream* out) {
  *out << row.name;
}

class PreflightRefusal : public UpgradeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PreflightRefusal, RefusesWithNothingStarted) {
  const RefusalCase& row = GetParam();
  StartDevices({row.device});
  TypeAddress(row.boxes[0], row.boxes[1], row.boxes[2], row.boxes[3]);
  if (row.listedVersion != nullptr) {
    g_devices[0].address = DeviceAddress(2);
    std::memcpy(g_devices[0].mac, row.device.mac.data(), kMacLength);
    std::strcpy(g_devices[0].versionText, row.listedVersion);
    ClassifyDevice(window_, &g_devices[0], -1);
    g_deviceCount = 1;
    g_selectedDevice = 0;
    window_.Clear();
  }

  EXPECT_EQ(CheckUpgradePressed(), -1);

  EXPECT_EQ(window_.Messages(), row.messages);
  EXPECT_NE(window_.Text(Control::StatusLine), kConnectingStatusText);
  EXPECT_EQ(handed_.run, nullptr);
  EXPECT_EQ(g_upgradeRunning, 0);
  ExpectDeviceUntouched(emulator_);
  if (row.listedVersion != nullptr) {
    EXPECT_TRUE(emulator_.Connections(0).empty()) << "a listed device was asked";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Checks, PreflightRefusal,
    ::testing::Values(
        RefusalCase{"a box above 255 is an invalid address",
                    Device(2),
                    nullptr,
                    {"192", "168", "1", "256"},
                    {"Invalid IP Address!"}},
        RefusalCase{"255 in every box passes the number check and the device check decides",
                    Device(2),
                    nullptr,
                    {"255", "255", "255", "255"},
                    {CannotUpgrade("255.255.255.255", kCauseNoAnswerText)}},
        RefusalCase{"an empty box returns at once without a message",
                    Device(2),
                    nullptr,
                    {"10", "213", "", "2"},
                    {}},
        RefusalCase{"a listed device without a version is refused before the boxes are read",
                    Device(2),
                    "",
                    {"", "", "", ""},
                    {kVersionUnreadRefusalText}},
        RefusalCase{"a listed device whose version reads as no number is refused the same way",
                    Device(2),
                    "3.19",
                    {"10", "213", "0", "2"},
                    {kVersionUnreadRefusalText}},
        RefusalCase{"a listed device that wants upgrade mode is refused before the question",
                    Device(2),
                    "000318",
                    {"10", "213", "0", "2"},
                    {kUpgradeModeRefusalText}},
        RefusalCase{"a typed device whose banner reads Unknown is refused before the question",
                    With(Device(2), [](DeviceScenario& d) { d.bannerValue = ""; }),
                    nullptr,
                    {"10", "213", "0", "2"},
                    {kUpgradeModeRefusalText}},
        RefusalCase{"a typed address whose page names another model is told which",
                    With(Device(2), [](DeviceScenario& d) { d.model = "VQ7320"; }),
                    nullptr,
                    {"10", "213", "0", "2"},
                    {CannotUpgrade("10.213.0.2", "it is another model, VQ7320, not a VQ7310")}},
        RefusalCase{"a typed address whose page names no model at all",
                    With(Device(2),
                         [](DeviceScenario& d) {
                           d.mainPageOverride = "HTTP/1.1 200 OK\r\n\r\n<html>Printer</html>";
                         }),
                    nullptr,
                    {"10", "213", "0", "2"},
                    {CannotUpgrade("10.213.0.2", kCauseUnnamedModelText)}},
        RefusalCase{
            "a typed address that refuses the connection",
            With(Device(2), [](DeviceScenario& d) { d.httpFault = vq7310emu::HttpFault::kRefuse; }),
            nullptr,
            {"10", "213", "0", "2"},
            {CannotUpgrade("10.213.0.2", kCauseRefusedText)}},
        RefusalCase{
            "a typed address that takes the connection and never answers",
            With(Device(2),
                 [](DeviceScenario& d) { d.httpFault = vq7310emu::HttpFault::kNeverAnswer; }),
            nullptr,
            {"10", "213", "0", "2"},
            {CannotUpgrade("10.213.0.2", kCausePageTimedOutText)}},
        RefusalCase{
            "a typed address that closes the connection without a page",
            With(Device(2),
                 [](DeviceScenario& d) { d.httpFault = vq7310emu::HttpFault::kCloseWithoutData; }),
            nullptr,
            {"10", "213", "0", "2"},
            {CannotUpgrade("10.213.0.2", kCausePageBrokenText)}},
        RefusalCase{"a typed address whose MAC has a foreign prefix",
                    With(Device(2), [](DeviceScenario& d) { d.mac = {0x00, 0x1A, 0x2B, 1, 2, 3}; }),
                    nullptr,
                    {"10", "213", "0", "2"},
                    {CannotUpgrade("10.213.0.2",
                                   "its page names a VQ7310, but its MAC address 001A2B010203 is "
                                   "not one of a VQ7310")}},
        RefusalCase{
            "a typed VQ7310 whose banner is of another product has no version to read",
            With(Device(2), [](DeviceScenario& d) { d.banner = "XQ100 version 0.3.18 (US)"; }),
            nullptr,
            {"10", "213", "0", "2"},
            {CannotUpgrade("10.213.0.2", kCauseVersionUnreadText)}},
        RefusalCase{"a typed VQ7310 whose page has no banner has no version to read",
                    With(Device(2), [](DeviceScenario& d) { d.banner.reset(); }),
                    nullptr,
                    {"10", "213", "0", "2"},
                    {CannotUpgrade("10.213.0.2", kCauseVersionUnreadText)}},
        RefusalCase{"a typed address of this computer's network where nothing listens",
                    Device(2),
                    nullptr,
                    {"10", "213", "0", "20"},
                    {CannotUpgrade("10.213.0.20", kCauseRefusedText)}}));

// A row the search listed because the device answered, though its page could not be read: the
// row can be chosen, but nothing is asked of the device and nothing sent to it.
TEST_F(UpgradeTest, AListedDeviceWhosePageCouldNotBeReadIsRefusedWithNothingSent) {
  StartDevices({With(Device(2), [](DeviceScenario& d) {
    d.httpFault = vq7310emu::HttpFault::kResetAfterRequest;
  })});
  SearchAndChoose(0);

  EXPECT_EQ(CheckUpgradePressed(), -1);

  EXPECT_EQ(window_.Messages(), std::vector<std::string>{kPageNotReadRefusalText});
  EXPECT_EQ(handed_.run, nullptr);
  EXPECT_EQ(g_upgradeRunning, 0);
  EXPECT_TRUE(emulator_.Connections(0).empty()) << "the device was asked";
  ExpectDeviceUntouched(emulator_);
}

// ---- The confirmation, by verdict; Cancel sends nothing further.

struct ConfirmationCase {
  const char* name;
  DeviceScenario device;
  bool listed;
  std::vector<const char*> boxes;  // typed only
  const char* question;
  VersionStatus status;
  // Cancel is the default where Enter would reinstall or downgrade.
  MessageButtons buttons = MessageButtons::kOkCancel;
};
void PrintTo(const ConfirmationCase& row, std::ostream* out) {
  *out << row.name;
}

class PreflightConfirmation : public UpgradeTest,
                              public ::testing::WithParamInterface<ConfirmationCase> {};

TEST_P(PreflightConfirmation, AsksByVerdictAndCancelSendsNothingFurther) {
  const ConfirmationCase& row = GetParam();
  StartDevices({row.device});
  if (row.listed) {
    SearchAndChoose(0);
  } else {
    TypeAddress(row.boxes[0], row.boxes[1], row.boxes[2], row.boxes[3]);
  }
  window_.QueueAnswers({MessageChoice::kCancel});

  EXPECT_EQ(CheckUpgradePressed(), -1);

  const std::vector<WindowCall> calls = window_.Calls();
  std::vector<WindowCall> boxes;
  for (const WindowCall& call : calls) {
    if (call.op == "MessageBox") boxes.push_back(call);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, row.question);
  EXPECT_EQ(boxes[0].value, static_cast<int>(row.buttons)) << "not the question's buttons";
  const DeviceRecord& chosen = row.listed ? g_devices[0] : g_manualDevice;
  EXPECT_EQ(chosen.versionStatus, row.status);

  // A listed device is not asked at all; a typed one only for its status page.
  const auto connections = emulator_.Connections(0);
  if (row.listed) {
    EXPECT_TRUE(connections.empty());
  } else {
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].requestLine, "GET /main.htm HTTP/1.1");
  }
  ExpectDeviceUntouched(emulator_);
  EXPECT_EQ(handed_.run, nullptr);
  EXPECT_EQ(g_upgradeRunning, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, PreflightConfirmation,
    ::testing::Values(
        ConfirmationCase{"a listed older device gets the upgrade question with its MAC",
                         Device(2),
                         true,
                         {},
                         "Are you sure you want to upgrade your VQ7310 \"0016E30A0B02\"?",
                         VersionDeviceOlder},
        ConfirmationCase{
            "a listed device on the carried version is asked whether to go on",
            With(Device(2), [](DeviceScenario& d) { d.banner = "RVQN430 version 0.3.19 (US)"; }),
            true,
            {},
            "The firmware version on your VQ7310 \"0016E30A0B02\" appears to be up to date.\nAre "
            "you sure you wish to continue?",
            VersionSame,
            MessageButtons::kOkCancelDefaultCancel},
        ConfirmationCase{
            "a listed newer device gets the downgrade warning",
            With(Device(2), [](DeviceScenario& d) { d.banner = "RVQN430 version 0.3.20 (US)"; }),
            true,
            {},
            "WARNING: This utility contains an older version of firmware than what is detected "
            "on your VQ7310 \"0016E30A0B02\".\nContinuing will result in a firmware "
            "downgrade.\nAre you sure you wish to downgrade your VQ7310 firmware to an older "
            "version?",
            VersionDeviceNewer,
            MessageButtons::kOkCancelDefaultCancel},
        ConfirmationCase{"a typed older device is named by its address",
                         Device(2),
                         false,
                         {"10", "213", "0", "2"},
                         "Are you sure you want to upgrade your VQ7310 \"10.213.0.2\"?",
                         VersionDeviceOlder},
        ConfirmationCase{"a box of 1234 counts as 123",
                         Device(123),
                         false,
                         {"10", "213", "0", "1234"},
                         "Are you sure you want to upgrade your VQ7310 \"10.213.0.123\"?",
                         VersionDeviceOlder}));

TEST_F(UpgradeTest, ATypedAddressCheckStartsFromAClearedRecord) {
  // The first device reads as unknown, which asks for upgrade mode; the second must not
  // inherit that, nor the first one's anything.
  StartDevices({With(Device(2), [](DeviceScenario& d) { d.bannerValue = ""; }), Device(3)});
  TypeAddress("10", "213", "0", "2");
  // Each of the two calls shows one box, first the refusal for upgrade mode and then the question,
  // so there is an answer for both.
  window_.QueueAnswers({MessageChoice::kCancel, MessageChoice::kCancel});
  ASSERT_EQ(PrepareUpgrade(window_), -1);
  // Makes sure that the first check really left the flag set. Otherwise the comparison at the end
  // would pass even if the record were never cleared.
  ASSERT_EQ(g_manualDevice.needsUpgradeMode, 1);

  TypeAddress("10", "213", "0", "3");
  ASSERT_EQ(PrepareUpgrade(window_), -1);

  // The expected record is cleared before it is filled because memcmp compares every byte,
  // including those behind the end of the version text and any padding. A byte left over from the
  // first device therefore fails the test.
  DeviceRecord expected;
  ClearDeviceRecord(&expected);
  expected.address = DeviceAddress(3);
  std::memcpy(expected.mac, Device(3).mac.data(), 6);
  std::strcpy(expected.versionText, "0.3.18");
  expected.versionStatus = VersionDeviceOlder;
  EXPECT_EQ(std::memcmp(&g_manualDevice, &expected, sizeof expected), 0)
      << "needsUpgradeMode " << g_manualDevice.needsUpgradeMode << ", version "
      << g_manualDevice.versionText;
}

// ---- From the Upgrade button: the page that follows.

TEST_F(UpgradeTest, UpgradeConfirmedOnTheLocatePageRunsTheWorkerToTheEnd) {
  // The downgrade warning answered with OK goes on to the upgrade.
  StartDevices(
      {With(Device(2), [](DeviceScenario& d) { d.banner = "RVQN430 version 0.3.20 (US)"; })});
  SearchAndChoose(0);
  window_.QueueAnswers({MessageChoice::kOk});

  NextPressed(window_);
  ASSERT_TRUE(WaitForChecks());

  EXPECT_EQ(g_currentPage, UpgradePage);
  ASSERT_TRUE(WaitForWorker());
  EXPECT_EQ(window_.Text(Control::StatusLine), kUpgradeSucceededText);
  // The run was the listed row's, at its address: the row's record and cells show what it read.
  EXPECT_EQ(g_devices[0].address, DeviceAddress(2));
  EXPECT_STREQ(g_devices[0].versionText, "0.3.19");
  EXPECT_EQ(window_.Cell(Control::DeviceList, 0, kVersionColumn), "Firmware version 0.3.19");
  EXPECT_TRUE(window_.Enabled(Control::BackButton));
  EXPECT_EQ(window_.LastWaitCursor(), 0);
  EXPECT_EQ(emulator_.Uploads(0).size(), 1u);
}

// Two adapters searched: a listed device's checks and run go through the adapter that heard it
// first, and the question says which.
TEST_F(UpgradeTest, AListedDevicesChecksAndRunGoThroughTheAdapterThatHeardIt) {
  constexpr std::uint32_t kSecondAdapter = (10u << 24) | (213u << 16) | 30u;
  struct HeardCase {
    const char* name;
    std::uint32_t heardOn;
    const char* adapter;  // as the question names it: no adapter of these has a name
  };
  const HeardCase cases[] = {
      {"heard on the second adapter", kSecondAdapter, "10.213.0.30"},
      {"heard on the first adapter", kComputerAddress, "10.213.0.1"},
  };
  StartDevices({Device(2)});
  g_adapters.searched = {kComputerAddress, kSecondAdapter};
  ASSERT_EQ(WindowChannel(1).Open(kSecondAdapter), 0);
  SearchAndChoose(0);
  const std::string mac = window_.Cell(Control::DeviceList, 0, kMacColumn);
  for (const HeardCase& c : cases) {
    g_devices[0].heardOn[0] = c.heardOn;
    window_.Clear();
    UpgradeTarget target;
    ASSERT_EQ(CheckUpgrade(window_, ChosenDevice(), &target), 0) << c.name;
    ASSERT_NE(target.run->channel, nullptr) << c.name;
    EXPECT_EQ(target.run->channel->LocalAddress(), c.heardOn) << c.name;
    EXPECT_EQ(target.run->Link().localAddress, c.heardOn) << c.name;
    EXPECT_EQ(window_.Messages(),
              std::vector<std::string>({"Are you sure you want to upgrade your VQ7310 \"" + mac +
                                        "\"?\n\nThe device is reached through " + c.adapter + "."}))
        << c.name;
  }
}

TEST_F(UpgradeTest, TheJournalTellsWhatTheRunDidStepByStep) {
  StartDevices({Device(2)});
  SearchAndChoose(0);
  window_.QueueAnswers({MessageChoice::kOk});

  ASSERT_EQ(CheckUpgradePressed(), 0);
  RunHanded();
  ASSERT_EQ(window_.Text(Control::StatusLine), kUpgradeSucceededText);

  const std::string journal = handed_.run->journal.Text();
  const std::vector<std::string> expected = {
      "Upgrade of a VQ7310, ",
      "listed device at 10.213.0.2, MAC 0016E30A0B02, from the adapter at 10.213.0.1",
      "its version \"0.3.18\", the carried version \"0.3.19\"",
      "GET /main.htm HTTP/1.1 to 10.213.0.2: HTTP/1.1 200 OK",
      "step Upload",
      "POST /dummy.htm HTTP/1.1 to 10.213.0.2: the whole image sent",
      "GET /dnldstat.htm HTTP/1.1 to 10.213.0.2: HTTP/1.1 200 OK",
      "POST /dummy.htm HTTP/1.1 to 10.213.0.2: RESET=NORMAL sent",
      "discovery answer: 10.213.0.2, MAC 0016E30A0B02",
      "found again at 10.213.0.2, attempt 1",
      "step ReadVersion",
      "step Succeeded; the device reports version \"0.3.19\"",
  };
  std::size_t from = 0;
  for (const std::string& line : expected) {
    const std::size_t at = journal.find(line, from);
    ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << line << "\n" << journal;
    from = at + line.size();
  }
}

struct RefusedCase {
  const char* name;
  MessageChoice answer;  // to the confirmation
  // Makes the start of the worker fail after the question was answered with OK, which is a later
  // way out than Cancel and has to restore the same state.
  bool workerStartFails;
  std::vector<std::string> messagesAfterQuestion;
};
void PrintTo(const RefusedCase& row, std::ostream* out) {
  *out << row.name;
}

class RefusedUpgrade : public UpgradeTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedUpgrade, BringsTheLocatePageBackWithBackEnabled) {
  const RefusedCase& row = GetParam();
  StartDevices({Device(2)});
  SearchAndChoose(0);
  SetWorkerStartFailsForTesting(row.workerStartFails);
  window_.QueueAnswers({row.answer});

  NextPressed(window_);
  ASSERT_TRUE(WaitForChecks());

  const std::vector<std::string> messages = window_.Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(std::vector<std::string>(messages.begin() + 1, messages.end()),
            row.messagesAfterQuestion);
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_TRUE(window_.Enabled(Control::BackButton));
  EXPECT_TRUE(window_.Visible(Control::DeviceList));
  EXPECT_EQ(window_.LastWaitCursor(), 0);
  EXPECT_EQ(g_busy, 0);
  EXPECT_EQ(g_upgradeRunning, 0);
  ExpectDeviceUntouched(emulator_);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedUpgrade,
    ::testing::Values(RefusedCase{"Cancel at the confirmation", MessageChoice::kCancel, false, {}},
                      RefusedCase{"a worker that cannot be started is reported",
                                  MessageChoice::kOk,
                                  true,
                                  {kWorkerStartFailedText}}));

// ---- The login of a protected device: the end of the chain before a run, on a run of the
// device as a search listed it.

struct LoginCase {
  const char* name;
  std::optional<std::string> stalePassword;  // typed at an earlier run's prompt, then cancelled
  std::optional<std::string> typed;          // nullopt: the field is not touched
  MessageChoice answer;
  int result;                         // 0: the chain lets the run go on
  std::vector<std::string> messages;  // what the user is told
  // The passwords the device received, in order. An empty list means no login at all, while a list
  // with one empty string means a login with an empty password.
  std::vector<std::string> loginsSent;
};
void PrintTo(const LoginCase& row, std::ostream* out) {
  *out << row.name;
}

class PasswordLogin : public UpgradeTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(PasswordLogin, SendsWhatTheFieldShowsAndWipesIt) {
  const LoginCase& row = GetParam();
  StartDevices({With(Device(2), [](DeviceScenario& d) { d.password = "secret"; })}, channel_);
  ListedRunFromSearch();
  ASSERT_EQ(run_.device.passwordRequired, 1);
  if (row.stalePassword) {
    UpgradeRun earlier;
    earlier.device = run_.device;
    earlier.listed = true;
    earlier.address = run_.address;
    earlier.channel = &channel_;
    WindowSink earlierSink(window_, &earlier.journal);
    earlier.sink = &earlierSink;
    window_.SetPasswordPrompt([&](char* password, int capacity) {
      std::snprintf(password, static_cast<std::size_t>(capacity), "%s", row.stalePassword->c_str());
      return MessageChoice::kCancel;
    });
    ASSERT_EQ(ConnectAndLogIn(earlier, nullptr, nullptr).end, ChainEnd::kCancelled);
    window_.Clear();
    emulator_.ClearRecords();
  }
  std::vector<std::string> openedWith;
  window_.SetPasswordPrompt([&](char* password, int capacity) {
    openedWith.emplace_back(password);
    if (row.typed) {
      std::snprintf(password, static_cast<std::size_t>(capacity), "%s", row.typed->c_str());
    }
    return row.answer;
  });

  const ChainOutcome chain = ConnectAndLogIn(run_, nullptr, nullptr);
  EXPECT_EQ(chain.end == ChainEnd::kGoOn ? 0 : -1, row.result);
  // The chain tells its own steps, before any step of the run.
  EXPECT_EQ(sink_.Steps(), (std::vector<UpgradeStep>{UpgradeStep::kConnect, UpgradeStep::kLogin}));
  if (row.result == 0) {
    RunWorker();
    EXPECT_EQ(window_.Text(Control::StatusLine), kUpgradeSucceededText);
  }

  EXPECT_EQ(openedWith, std::vector<std::string>{""}) << "one prompt, opened empty";
  EXPECT_EQ(window_.Messages(), row.messages);
  std::vector<std::string> logins;
  for (const auto& login : emulator_.Logins(0)) logins.push_back(login.password);
  EXPECT_EQ(logins, row.loginsSent);
  if (row.answer == MessageChoice::kCancel) {
    // Only the status page, read to make sure the listed device is still there.
    const auto connections = emulator_.Connections(0);
    ASSERT_EQ(connections.size(), 1u) << "a cancelled prompt connected";
    EXPECT_EQ(connections[0].requestLine, "GET /main.htm HTTP/1.1");
  }
  EXPECT_TRUE(AllZero(run_.password.c_str(), static_cast<std::size_t>(RunPassword::capacity())))
      << "the password stayed in memory";
  if (row.typed && !row.typed->empty()) {
    EXPECT_EQ(run_.journal.Text().find(*row.typed), std::string::npos) << "the journal holds it";
  }
  EXPECT_EQ(emulator_.Uploads(0).size(), row.result == 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Logins, PasswordLogin,
    ::testing::Values(LoginCase{"the right password logs in and the upgrade runs",
                                std::nullopt,
                                "secret",
                                MessageChoice::kOk,
                                0,
                                {},
                                {"secret"}},
                      LoginCase{"a wrong password is refused",
                                std::nullopt,
                                "wrong",
                                MessageChoice::kOk,
                                -1,
                                {"Access denied. Invalid password."},
                                {"wrong"}},
                      LoginCase{"Cancel at the prompt sends no login",
                                std::nullopt,
                                "secret",
                                MessageChoice::kCancel,
                                -1,
                                {},
                                {}},
                      LoginCase{
                          "OK on an untouched field sends it empty, not an earlier prompt's text",
                          std::string("secret"),
                          std::nullopt,
                          MessageChoice::kOk,
                          -1,
                          {"Access denied. Invalid password."},
                          {""}}));

// ---- The device checked again, listed or typed, before anything is sent to it.

enum class Change {
  kListedMacDiffers,
  kOtherVq7310TakesTheAddress,
  kOtherModelTakesTheAddress,
  kGone
};
struct RecheckCase {
  const char* name;
  bool listed;
  Change change;
  bool passwordProtected;
  const char* checkedMac;  // as the check read it
  std::string cause;
};
void PrintTo(const RecheckCase& row, std::ostream* out) {
  *out << row.name;
}

class Recheck : public UpgradeTest, public ::testing::WithParamInterface<RecheckCase> {};

TEST_P(Recheck, RefusesADeviceThatIsNotTheCheckedOneBeforeThePasswordOrTheImage) {
  const RecheckCase& row = GetParam();
  DeviceScenario device = Device(2);
  if (row.passwordProtected) device.password = "secret";
  if (row.change == Change::kOtherVq7310TakesTheAddress ||
      row.change == Change::kOtherModelTakesTheAddress) {
    // A listed device's page is read once by the search, a typed one's once by its check.
    device.replacedAfterStatusPages = 1;
    device.replacementMac = {0x00, 0x16, 0xE3, 0x55, 0x55, 0x55};
    if (row.change == Change::kOtherModelTakesTheAddress) device.replacementModel = "VQ9999";
  }
  StartDevices({device});
  if (row.listed) {
    SearchAndChoose(0);
  } else {
    TypeAddress("10", "213", "0", "2");
  }
  bool prompted = false;
  window_.SetPasswordPrompt([&](char* password, int capacity) {
    prompted = true;
    std::snprintf(password, static_cast<std::size_t>(capacity), "%s", "secret");
    return MessageChoice::kOk;
  });
  bool gone = false;
  window_.OnStatus([&](const std::string& text) {
    // The question has been answered: the device goes while the window says it connects.
    if (text == kConnectingStatusText && row.change == Change::kGone && !gone) {
      gone = true;
      emulator_.Stop();
    }
  });
  if (row.change == Change::kListedMacDiffers) {
    // Since the search another device has taken the address: its page shows its own MAC.
    g_devices[0].mac[5] ^= 0x01;
  }

  EXPECT_EQ(CheckUpgradePressed(), -1);

  const std::vector<std::string> messages = window_.Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1],
            "The device at 10.213.0.2 is not the VQ7310 that was checked there (MAC "
            "address " +
                std::string(row.checkedMac) + "): " + row.cause +
                ".\n\nNo password and no firmware were sent to it. Please search "
                "again.");
  EXPECT_FALSE(prompted) << "the password was asked for";
  EXPECT_EQ(g_upgradeRunning, 0);
  EXPECT_EQ(handed_.run, nullptr);
  ExpectDeviceUntouched(emulator_);
  for (const auto& connection : emulator_.Connections(0)) {
    EXPECT_EQ(connection.requestLine, "GET /main.htm HTTP/1.1");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, Recheck,
    ::testing::Values(
        RecheckCase{"another MAC at the listed address", true, Change::kListedMacDiffers, false,
                    "0016E30A0B03",
                    "another VQ7310 answers there now, with the MAC address "
                    "0016E30A0B02"},
        RecheckCase{"another MAC at the address of a listed protected device", true,
                    Change::kListedMacDiffers, true, "0016E30A0B03",
                    "another VQ7310 answers there now, with the MAC address 0016E30A0B02"},
        RecheckCase{"no device at the listed address any more", true, Change::kGone, true,
                    "0016E30A0B02", kCauseRefusedText},
        RecheckCase{"another VQ7310 took the typed address while the question stood", false,
                    Change::kOtherVq7310TakesTheAddress, false, "0016E30A0B02",
                    "another VQ7310 answers there now, with the MAC address 0016E3555555"},
        RecheckCase{"another model took the typed address of a protected device", false,
                    Change::kOtherModelTakesTheAddress, true, "0016E30A0B02",
                    "it is another model, VQ9999, not a VQ7310"},
        RecheckCase{"no device at the typed address any more", false, Change::kGone, false,
                    "0016E30A0B02", kCauseRefusedText}));

// ---- Two devices with one MAC address.

struct SameMacCase {
  const char* name;
  bool secondAnswersSearches;  // the device at .7 answers the search too
  int row;                     // the row chosen; -1: an address is typed
  const char* typed;           // the fourth box of a typed address
  int named;                   // the address the refusal names first; the other is second
  int other;
};
void PrintTo(const SameMacCase& row, std::ostream* out) {
  *out << row.name;
}

class SameMacRefused : public UpgradeTest, public ::testing::WithParamInterface<SameMacCase> {};

TEST_P(SameMacRefused, NamesBothAddressesAndSendsNothing) {
  const SameMacCase& row = GetParam();
  DeviceScenario second = Device(7);
  second.mac = Device(2).mac;
  second.banner = "RVQN430 version 0.3.19 (US)";
  if (!row.secondAnswersSearches) second.discoveryFault = vq7310emu::DiscoveryFault::kNever;
  StartDevices({Device(2), second});
  SearchAndChoose(0, row.secondAnswersSearches ? 2 : 1);
  if (row.row >= 0) {
    DeviceRowChosen(window_, row.row);
  } else {
    TypeAddress("10", "213", "0", row.typed);
  }
  window_.Clear();

  EXPECT_EQ(CheckUpgradePressed(), -1);

  char message[768] = {};
  std::snprintf(message, sizeof message, kSameMacRefusalFormat, "0016E30A0B02",
                DeviceDotted(row.named).c_str(), DeviceDotted(row.other).c_str());
  EXPECT_EQ(window_.Messages(), std::vector<std::string>{message});
  EXPECT_EQ(g_upgradeRunning, 0);
  EXPECT_EQ(handed_.run, nullptr);
  for (std::size_t device = 0; device < 2; ++device) {
    EXPECT_TRUE(emulator_.Logins(device).empty()) << device;
    EXPECT_TRUE(emulator_.Resets(device).empty()) << device;
    EXPECT_TRUE(emulator_.Uploads(device).empty()) << device;
    // A listed row: nothing at all since the search; a typed address: its status page only.
    const bool typedHere =
        row.row < 0 && DeviceDotted(row.named) == (device == 0 ? DeviceDotted(2) : DeviceDotted(7));
    EXPECT_EQ(emulator_.Connections(device).size(), typedHere ? 1u : 0u) << device;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, SameMacRefused,
    ::testing::Values(
        SameMacCase{"the first of two listed rows with one MAC", true, 0, nullptr, 2, 7},
        SameMacCase{"the second of two listed rows with one MAC", true, 1, nullptr, 7, 2},
        SameMacCase{"a typed address of one of two listed rows", true, -1, "2", 2, 7},
        SameMacCase{"a typed address whose MAC the search heard elsewhere", false, -1, "7", 7, 2}));

// ---- A typed device that the searches never reached.

enum class Note { kNone, kSearchesDoNotReach, kOnlyThisDeviceUnheard };
struct UnreachedCase {
  const char* name;
  bool searchFirst;
  bool answersSearches;
  bool anotherDeviceAnswers;
  Note note;
  // After the search the user goes back and chooses another adapter, and types the address
  // without searching from it.
  bool adapterChangedAfterSearch = false;
  // The search is made from two adapters of this computer at once.
  bool twoAdapters = false;
};
void PrintTo(const UnreachedCase& row, std::ostream* out) {
  *out << row.name;
}

class SearchesDoNotReach : public UpgradeTest,
                           public ::testing::WithParamInterface<UnreachedCase> {};

TEST_P(SearchesDoNotReach, ATypedDeviceThatNoSearchHeardIsExplainedAfterTheQuestion) {
  const UnreachedCase& row = GetParam();
  DeviceScenario typed = Device(2);
  if (!row.answersSearches) {
    typed.discoveryFault = vq7310emu::DiscoveryFault::kNever;
  }
  if (row.anotherDeviceAnswers) {
    StartDevices({typed, Device(3)});
  } else {
    StartDevices({typed});
  }
  if (row.twoAdapters) {
    g_adapters.searched = {kComputerAddress, NetToHost32(ParseDottedAddress("10.213.0.30"))};
    ASSERT_EQ(WindowChannel(1).Open(g_adapters.searched[1]), 0);
  }
  if (row.searchFirst) {
    RunListedSearch(window_);
  }
  if (row.adapterChangedAfterSearch) {
    // Another address of this computer, as the locate page binds the channel to it.
    g_adapters.searched = {NetToHost32(ParseDottedAddress("10.213.0.30"))};
    ASSERT_EQ(WindowChannel(0).Open(g_adapters.searched[0]), 0);
  }
  TypeAddress("10", "213", "0", "2");
  // The run itself is not the point: the worker's start fails after the note.
  SetWorkerStartFailsForTesting(true);

  EXPECT_EQ(PrepareUpgrade(window_), -1);

  std::vector<std::string> expected = {
      "Are you sure you want to upgrade your VQ7310 \"10.213.0.2\"?"};
  if (row.note == Note::kOnlyThisDeviceUnheard) {
    expected.push_back(
        "The VQ7310 at 10.213.0.2 answers on its web page, but it did not answer the search for "
        "devices, while other devices did: the search does not reach it, or its answer does not "
        "reach this computer. It may be on another part of the network, one that the search's "
        "multicast query does not cross.\n\nThe upgrade goes on at the address you typed.");
  }
  if (row.note == Note::kSearchesDoNotReach) {
    expected.push_back(
        "The VQ7310 at 10.213.0.2 answers on its web page, but it did not answer the search for "
        "devices: the answers to a search do not reach this computer.\n\nMost likely a "
        "firewall on this computer drops the answers of the devices, which come to UDP port "
        "5200, or the network in between does not carry multicast.\n\nThe upgrade goes on at "
        "the address you typed.");
  }
  if (row.twoAdapters) {
    // The question and the note name the adapters the window searched (no adapter of this
    // namespace is listed, so each is named by its address).
    expected[0] += "\n\nThe device is reached through 10.213.0.1.";
    const std::string plain = "for devices: the answers";
    expected.back().replace(expected.back().find(plain), plain.size(),
                            "for devices on any of the adapters searched (10.213.0.1, "
                            "10.213.0.30): the answers");
  }
  expected.push_back(kWorkerStartFailedText);
  EXPECT_EQ(window_.Messages(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, SearchesDoNotReach,
    ::testing::Values(
        UnreachedCase{"a device silent to a search that nothing answered gets the note", true,
                      false, false, Note::kSearchesDoNotReach},
        UnreachedCase{"a device silent to a search that another device answered is told apart",
                      true, false, true, Note::kOnlyThisDeviceUnheard},
        UnreachedCase{"a device that answered the search gets none", true, true, false,
                      Note::kNone},
        UnreachedCase{"without any search nothing is known and nothing is said", false, false,
                      false, Note::kNone},
        UnreachedCase{"a search from another adapter than the one chosen now tells nothing", true,
                      false, false, Note::kNone, true},
        UnreachedCase{"a search from two adapters at once names both in the note", true, false,
                      false, Note::kSearchesDoNotReach, false, true}));

// Searches from two adapters at once (loopback's 10.213.0.1 and 10.213.0.20 stand for them),
// the typed device's own adapter the first: what either heard counts, and the note names both.
struct SeveralAdaptersCase {
  const char* name;
  const char* typedHeardBy;   // the adapter whose queries the typed device answers; null: none
  bool anotherDeviceAnswers;  // on the first adapter
  const char* note;           // the message after the question; null: none
};
void PrintTo(const SeveralAdaptersCase& row, std::ostream* out) {
  *out << row.name;
}

class SearchedFromSeveralAdapters : public UpgradeTest,
                                    public ::testing::WithParamInterface<SeveralAdaptersCase> {};

TEST_P(SearchedFromSeveralAdapters, ATypedDeviceIsExplainedByWhatEveryAdapterHeard) {
  const SeveralAdaptersCase& row = GetParam();
  DeviceScenario typed = Device(2);
  if (row.typedHeardBy != nullptr) {
    typed.answersQueriesFor = {row.typedHeardBy};
  } else {
    typed.discoveryFault = vq7310emu::DiscoveryFault::kNever;
  }
  DeviceScenario other = Device(3);
  other.answersQueriesFor = {"10.213.0.1"};
  if (!row.anotherDeviceAnswers) other.discoveryFault = vq7310emu::DiscoveryFault::kNever;
  DeviceFixture::StartDevices({typed, other}, channel_);
  DiscoveryChannel second;
  ASSERT_EQ(second.Open(DeviceAddress(20)), 0);
  DiscoveryChannel* const channels[] = {&channel_, &second};
  RunJournal journal;
  SilentSink quiet;
  SearchFindings found;
  ASSERT_EQ(SearchForDevices(channels, &journal, quiet, &found), 0);

  run_.address = DeviceAddress(2);
  std::memcpy(run_.device.mac, typed.mac.data(), kMacLength);
  run_.channel = &channel_;
  run_.searchedOn = {&channel_, &second};
  run_.sink = &sink_;
  TellWhenSearchesDoNotReach(run_);

  EXPECT_EQ(window_.Messages(),
            row.note != nullptr ? std::vector<std::string>{row.note} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, SearchedFromSeveralAdapters,
    ::testing::Values(
        SeveralAdaptersCase{"HeardOnlyByAnotherAdapterThanItsOwnGetsNone", "10.213.0.20", true,
                            nullptr},
        SeveralAdaptersCase{
            "UnheardWhileAnotherDeviceAnsweredNamesTheAdapters", nullptr, true,
            "The VQ7310 at 10.213.0.2 answers on its web page, but it did not answer the search "
            "for devices on any of the adapters searched (10.213.0.1, 10.213.0.20), while other "
            "devices did: the search does not reach it, or its answer does not reach this "
            "computer. It may be on another part of the network, one that the search's "
            "multicast query does not cross.\n\nThe upgrade goes on at the address you typed."},
        SeveralAdaptersCase{
            "NothingHeardOnAnyAdapterNamesThemWithTheLikelyCause", nullptr, false,
            "The VQ7310 at 10.213.0.2 answers on its web page, but it did not answer the search "
            "for devices on any of the adapters searched (10.213.0.1, 10.213.0.20): the answers "
            "to a search do not reach this computer.\n\nMost likely a firewall on this computer "
            "drops the answers of the devices, which come to UDP port 5200, or the network in "
            "between does not carry multicast.\n\nThe upgrade goes on at the address you "
            "typed."}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace

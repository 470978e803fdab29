// The wizard from the user's side: search, pick, confirm, log in, upgrade, and every way an
// upgrade can end, through the real window and emulated devices.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <map>
#include <optional>

#include "app/app_texts.h"
#include "discovery/device_search.h"
#include "link/link_texts.h"
#include "platform/socket.h"
#include "tests/e2e/e2e_fixture.h"
#include "upgrade/upgrade_texts.h"
#include "wizard/device_list.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_texts.h"

namespace e2e {
namespace {

// Drives the wizard as a user would and compares three things: what the window shows, which
// messages it asked or told, and what the emulated devices received. A test starts its devices,
// opens the window, goes to the locate page, then searches or types an address and presses
// Upgrade. The parameterised suites hold one expected ending per case, with a null status standing
// for a run that leaves the user on the locate page. The window's queued answers, message hooks
// and prompt answers have to be set before the press that uses them. Device indexes given to the
// emulator follow the order in which the devices were started.
constexpr char kUpgradedVersionCell[] = "Firmware version 0.3.19";
constexpr char kStillOldStatus[] = "Upgrade failed! The VQ7310 runs firmware 0.3.18";
// Expected in two situations: the device took the reset but kept its firmware, or the reset could
// not be sent at all.
const std::string kStillOldMessage =
    "Upgrade Failed!\n\nThe VQ7310 runs firmware version 0.3.18, not 0.3.19.\n\nThe device is "
    "still usable with the firmware it runs, and the upgrade can be tried again.";

// The requests a device got, by their request lines.
std::vector<std::string> RequestLines(const emu::Emulator& emulator) {
  // One line per connection to the first device, in the order they were recorded, so a comparison
  // with a whole list also checks the sequence.
  std::vector<std::string> lines;
  for (const emu::ConnectionRecord& connection : emulator.Connections(0)) {
    lines.push_back(connection.requestLine);
  }
  return lines;
}

// One row as the list shows it.
struct Row {
  std::string address;
  std::string version;
  // The number in the first column's user data. The tests expect 0 for an unknown version, 1 for
  // one that needs the upgrade, 2 for up to date and 3 for newer.
  int picture;
  // The picture's description for assistive tools, compared along with the number so that the two
  // cannot drift apart.
  std::string meaning;
  // Compares the four members, so a row with the right version but the wrong picture still fails.
  bool operator==(const Row&) const = default;
};

// Lets a failed comparison print the row's contents instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << row.address << " | " << row.version << " | picture " << row.picture << " ("
             << row.meaning << ")";
}

// The row must exist, because topLevelItem gives null outside the list and the result is used
// unchecked. Callers make sure of the row first.
Row RowAt(QTreeWidget* list, int row) {
  QTreeWidgetItem* item = list->topLevelItem(row);
  return {item->text(1).toStdString(), item->text(2).toStdString(),
          item->data(0, Qt::UserRole).toInt(),
          item->data(0, Qt::AccessibleDescriptionRole).toString().toStdString()};
}

// Search, then the upgrade of a listed device, with the README's pictures on the way (and the
// help, the About box and the password prompt for the looks' pictures).
TEST_F(WizardEndToEnd, TheSearchListsTheInventoryAndAPickedDeviceIsUpgradedToGreen) {
  const std::vector<emu::InventoryDevice> inventory = emu::Inventory(kFirstDeviceAddress);
  std::vector<emu::DeviceScenario> scenarios;
  for (const emu::InventoryDevice& device : inventory) {
    scenarios.push_back(device.scenario);
  }
  ASSERT_NO_FATAL_FAILURE(StartDevices(scenarios));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  EXPECT_EQ(Text(Control::LocalAddressLine), "Your computer's IP Address: 10.214.0.1");
  EXPECT_EQ(Text(Control::NextButton), "Next >");
  Snap("adapter-page");

  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  EXPECT_EQ(Text(Control::NextButton), "Upgrade >");
  EXPECT_FALSE(Enabled(Control::NextButton));
  EXPECT_FALSE(Visible(Control::WelcomeText));
  ASSERT_NO_FATAL_FAILURE(Search());
  EXPECT_TRUE(window_->messages.empty());

  // What each listed device shows; the other model, the foreign prefix and the device whose
  // page reports another MAC address are not listed.
  const std::map<std::string, Row> expected = {
      {"older", {"10.214.0.2", "Firmware version 0.3.18", 1, "Needs the upgrade"}},
      {"same", {"10.214.0.3", "Firmware version 0.3.19", 2, "Up to date"}},
      {"newer", {"10.214.0.4", "Firmware version 0.4.2", 3, "Newer than this program's image"}},
      {"unknown-version", {"10.214.0.5", "Firmware version unknown", 0, "Unknown version"}},
      {"password", {"10.214.0.6", "Firmware version 0.3.17", 1, "Needs the upgrade"}},
      {"late", {"10.214.0.10", "Firmware version 0.3.16", 1, "Needs the upgrade"}},
  };
  EXPECT_EQ(Devices()->topLevelItemCount(), static_cast<int>(expected.size()));
  for (const emu::InventoryDevice& device : inventory) {
    const int row = RowOfMac(MacText(device.scenario.mac));
    const auto want = expected.find(device.role);
    if (want == expected.end()) {
      EXPECT_EQ(row, -1) << device.role << " must not be listed";
      continue;
    }
    ASSERT_GE(row, 0) << device.role << " is not listed";
    EXPECT_EQ(RowAt(Devices(), row), want->second) << device.role;
  }
  // The late device answered last.
  EXPECT_EQ(RowOfMac(MacText(inventory.back().scenario.mac)), Devices()->topLevelItemCount() - 1);
  Snap("locate-page");
  SnapOwnWindows();

  const std::string olderMac = MacText(inventory[0].scenario.mac);
  const int row = RowOfMac(olderMac);
  ASSERT_NO_FATAL_FAILURE(PickRow(row));
  EXPECT_EQ(g_selectedDevice, row);
  EXPECT_EQ(Text(Control::AddressBox1) + "." + Text(Control::AddressBox2) + "." +
                Text(Control::AddressBox3) + "." + Text(Control::AddressBox4),
            "10.214.0.2");
  ASSERT_TRUE(Enabled(Control::NextButton));

  bool inProgressShot = false;
  window_->onMessage = [&](const char* text) {
    if (std::string(text).rfind("Are you sure", 0) == 0) {
      SnapMessageBox("confirmation", text);
    }
  };
  Click(Control::NextButton);
  ASSERT_TRUE(WaitForChecks());
  if (!ScreenshotDir().isEmpty()) {
    inProgressShot = QTest::qWaitFor(
        [this] {
          return Text(Control::StatusLine) == kRebootingText &&
                 W<Control::ProgressBar>()->value() >= 30 &&
                 W<Control::ProgressBar>()->value() <= 70;
        },
        kWaitMs);
    Snap("upgrade-in-progress");
  }
  ASSERT_TRUE(QTest::qWaitFor([] { return g_upgradeRunning == 0; }, kWaitMs))
      << Text(Control::StatusLine);
  ExpectUpgradePageEndedWith(kUpgradeSucceededText);
  EXPECT_EQ(window_->messages, std::vector<std::string>({Question(kUpgradeQuestion, olderMac)}));
  // The row shows the version the device runs now, in green.
  EXPECT_EQ(RowAt(Devices(), row), (Row{"10.214.0.2", kUpgradedVersionCell, 2, "Up to date"}));
  EXPECT_EQ(emulator_.CurrentBanner(0).value_or(""), "RVQN430 version 0.3.19 (US)");
  EXPECT_EQ(emulator_.Uploads(0).size(), 1u);
  EXPECT_EQ(emulator_.Resets(0), std::vector<std::string>({"RESET=NORMAL"}));
  Snap("upgrade-successful");
  if (!ScreenshotDir().isEmpty()) {
    EXPECT_TRUE(inProgressShot);
  }

  // Back: the locate page with the list as it was.
  Click(Control::BackButton);
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_TRUE(Visible(Control::DeviceList));
  EXPECT_EQ(Devices()->topLevelItemCount(), static_cast<int>(expected.size()));
}

TEST_F(WizardEndToEnd, TypingAListedAddressSelectsItsRowAndBackReturnsToTheAdapterPage) {
  emu::DeviceScenario first = InventoryDevice("older");
  emu::DeviceScenario second = InventoryDevice("newer");
  // InventoryDevice places its device at the first address, which the other one already has, so
  // this one is moved to 10.214.0.3.
  second.address = "10.214.0.3";
  ASSERT_NO_FATAL_FAILURE(StartDevices({first, second}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(Search());
  // Looked up by MAC address, since either device may have answered first.
  const int row = RowOfMac(MacText(second.mac));
  ASSERT_GE(row, 0);

  ASSERT_NO_FATAL_FAILURE(TypeAddress({"10", "214", "0", "3"}));
  EXPECT_EQ(g_selectedDevice, row);
  EXPECT_TRUE(Devices()->topLevelItem(row)->isSelected());
  EXPECT_TRUE(Enabled(Control::NextButton));
  // Another complete address: no row, but Upgrade stays usable.
  ASSERT_NO_FATAL_FAILURE(TypeAddress({"10", "214", "0", "9"}));
  // -1 stands for no chosen row. The list's own selection has to be cleared as well, or it would
  // show a device that is not the one to be upgraded.
  EXPECT_EQ(g_selectedDevice, -1);
  EXPECT_TRUE(Devices()->selectedItems().isEmpty());
  // A complete address is enough for Upgrade, whether or not it is in the list.
  EXPECT_TRUE(Enabled(Control::NextButton));

  Click(Control::BackButton);
  EXPECT_EQ(g_currentPage, AdapterPage);
  EXPECT_TRUE(Visible(Control::WelcomeText));
  EXPECT_TRUE(Visible(Control::LocalAddressLine));
  EXPECT_FALSE(Visible(Control::DeviceList));
  EXPECT_EQ(Text(Control::NextButton), "Next >");
  // And forward again: automatic search, the typed address kept.
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  // Going forward again starts from the automatic search, while the 9 typed before the way back is
  // still in its box.
  EXPECT_TRUE(W<Control::AutoSearchOption>()->isChecked());
  EXPECT_EQ(Text(Control::AddressBox4), "9");
}

// Another program holds UDP port 5200 on the adapter's address: Next says so and the adapter
// page stays, until the port is free and Next goes on to a search that works.
TEST_F(WizardEndToEnd, NextSaysThatTheDiscoveryPortIsHeldAndGoesOnOnceItIsFree) {
  ASSERT_NO_FATAL_FAILURE(StartDevices({InventoryDevice("older")}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  const SocketHandle other = SocketCreateUdp();
  ASSERT_EQ(SocketBind(other, ParseDottedAddress(kComputerAddress), kDiscoveryLocalPort), 0);
  window_->onMessage = [this](const char* text) { SnapMessageBox("port-held", text); };

  ASSERT_TRUE(Enabled(Control::NextButton));
  Click(Control::NextButton);
  EXPECT_EQ(window_->messages, std::vector<std::string>({kDiscoveryPortHeldText}));
  EXPECT_EQ(g_currentPage, AdapterPage);
  EXPECT_TRUE(Visible(Control::WelcomeText));
  EXPECT_TRUE(Visible(Control::LocalAddressLine));
  EXPECT_FALSE(Visible(Control::SearchButton));
  EXPECT_EQ(Text(Control::NextButton), "Next >");
  EXPECT_TRUE(Enabled(Control::NextButton));

  window_->onMessage = nullptr;
  SocketClose(other);
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(Search());
  EXPECT_EQ(Devices()->topLevelItemCount(), 1);
  EXPECT_EQ(window_->messages.size(), 1u);
}

// The row of the adapter list with that address.
int AdapterRowOf(QTreeWidget* adapters, const std::string& address) {
  for (int row = 0; row < adapters->topLevelItemCount(); ++row) {
    if (adapters->topLevelItem(row)->text(0).toStdString() == address) {
      return row;
    }
  }
  return -1;
}

TEST_F(WizardEndToEnd, ChoosingAnotherAdapterClearsTheDevicesTheEarlierOnesSearchListed) {
  ASSERT_NO_FATAL_FAILURE(StartDevices({InventoryDevice("older")}));
  // A second adapter: the other end of the pair, on a network of its own.
  ASSERT_TRUE(e2e::Run("ip addr add 10.214.1.1/24 dev vqe1"));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  auto chooseAdapter = [this](const std::string& address) {
    QTreeWidget* adapters = W<Control::AdapterList>();
    const int row = AdapterRowOf(adapters, address);
    ASSERT_GE(row, 0) << address;
    QTest::mouseClick(adapters->viewport(), Qt::LeftButton, {},
                      adapters->visualItemRect(adapters->topLevelItem(row)).center());
    ASSERT_EQ(g_adapters.searched,
              std::vector<std::uint32_t>{NetToHost32(ParseDottedAddress(address.c_str()))});
  };
  ASSERT_NO_FATAL_FAILURE(chooseAdapter(kComputerAddress));
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(Search());
  ASSERT_EQ(Devices()->topLevelItemCount(), 1);
  ASSERT_NO_FATAL_FAILURE(PickRow(0));
  ASSERT_EQ(Text(Control::AddressBox1), "10");

  // The same adapter again keeps what its search listed.
  Click(Control::BackButton);
  ASSERT_NO_FATAL_FAILURE(chooseAdapter(kComputerAddress));
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  EXPECT_EQ(Devices()->topLevelItemCount(), 1);
  EXPECT_EQ(g_deviceCount, 1);

  // Another adapter: the rows go, and the chosen device's address with them.
  Click(Control::BackButton);
  ASSERT_NO_FATAL_FAILURE(chooseAdapter("10.214.1.1"));
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  EXPECT_EQ(Devices()->topLevelItemCount(), 0);
  EXPECT_EQ(g_deviceCount, 0);
  EXPECT_EQ(g_selectedDevice, -1);
  EXPECT_EQ(Text(Control::AddressBox1), "");
  EXPECT_FALSE(Enabled(Control::NextButton));
  EXPECT_TRUE(window_->messages.empty());
}

// Two adapters, "All adapters" as the page chooses it: the device is listed once with where it
// was heard, and the question for it, listed or typed, names the adapter it is reached through.
TEST_F(WizardEndToEnd, WithTwoAdaptersBothAreSearchedAndTheRowAndTheQuestionNameTheAdapter) {
  const emu::DeviceScenario device = InventoryDevice("older");
  // A device that never answers a search, for the typed address.
  emu::DeviceScenario unheard = InventoryDevice("same");
  unheard.address = "10.214.0.3";
  unheard.discoveryFault = emu::DiscoveryFault::kNever;
  ASSERT_NO_FATAL_FAILURE(StartDevices({device, unheard}));
  ASSERT_TRUE(e2e::Run("ip addr add 10.214.1.1/24 dev vqe1"));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  QTreeWidget* adapters = W<Control::AdapterList>();
  ASSERT_EQ(adapters->topLevelItemCount(), 3);
  EXPECT_EQ(adapters->topLevelItem(0)->text(0), "All adapters");
  EXPECT_TRUE(adapters->topLevelItem(0)->isSelected());
  Snap("adapter-page-all-adapters");
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  EXPECT_EQ(SearchChannels().size(), 2u);
  ASSERT_NO_FATAL_FAILURE(Search());
  EXPECT_TRUE(window_->messages.empty());
  ASSERT_EQ(Devices()->topLevelItemCount(), 1);
  Snap("locate-page-adapters");
  const QString heardOn = Devices()->topLevelItem(0)->text(kAdapterColumn);
  EXPECT_TRUE(heardOn.contains("vqe0 (10.214.0.1)")) << heardOn.toStdString();
  // A screen reader reads the row's adapter with its other cells.
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(Devices());
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->tableInterface(), nullptr);
  QAccessibleInterface* cell = table->tableInterface()->cellAt(0, kAdapterColumn);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text(QAccessible::Name), heardOn);

  // The listed device: through the adapter that heard it first.
  ASSERT_NO_FATAL_FAILURE(PickRow(0));
  window_->answers.assign({MessageChoice::kCancel});
  ASSERT_NO_FATAL_FAILURE(UpgradeAndWait());
  const std::string first = heardOn.section(", ", 0, 0).toStdString();
  EXPECT_EQ(window_->messages,
            std::vector<std::string>({Question(kUpgradeQuestion, MacText(device.mac)) +
                                      "\n\nThe device is reached through " + first + "."}));

  // The typed address: through the adapter whose network holds it.
  window_->messages.clear();
  ASSERT_NO_FATAL_FAILURE(TypeAddress({"10", "214", "0", "3"}));
  window_->answers.assign({MessageChoice::kCancel});
  ASSERT_NO_FATAL_FAILURE(UpgradeAndWait());
  EXPECT_EQ(window_->messages,
            std::vector<std::string>({Question(kUpToDateQuestion, "10.214.0.3") +
                                      "\n\nThe device is reached through vqe0 (10.214.0.1)."}));
  EXPECT_EQ(emulator_.Uploads(0).size(), 0u);
  EXPECT_EQ(emulator_.Uploads(1).size(), 0u);
}

// A listed device from a search, its question answered, and how the run ends.
struct ListedCase {
  const char* name;
  // The inventory role the device is copied from; change may then alter the copy.
  const char* role;
  // Null leaves the device as the inventory has it.
  std::function<void(emu::DeviceScenario&)> change;
  // Queued for the window in order. Cases that leave this empty still go on past the upgrade
  // question.
  std::vector<MessageChoice> answers;
  const char* question;                    // null: refused before any question
  // For a case without a question this holds the refusal, which is then the whole expected list.
  std::vector<std::string> laterMessages;  // after the question
  const char* status;                      // null: refused, back on the locate page
  // Empty means that the row must look exactly as it did before the upgrade was pressed.
  std::optional<Row> rowAfter;
  // The reset requests the device received, in order. Empty means that none arrived.
  std::vector<std::string> resets;
  // Counts uploads the device took, including one it then reported as failed.
  std::size_t uploads;
  // The device refuses new connections after the upload check, until the user power-cycles it.
  bool refusesTheReset = false;
  // The device refuses new connections once it has taken the upload.
  bool refusesTheCheck = false;
};

void PrintTo(const ListedCase& c, std::ostream* out) {
  *out << c.name;
}

class ListedUpgradeTest : public WizardEndToEnd, public testing::WithParamInterface<ListedCase> {};

// One run for a listed device: prepare the device and its faults, search, pick, press Upgrade,
// then compare messages, page, row, resets and uploads with the case.
TEST_P(ListedUpgradeTest, TheRunEndsAsTheDeviceAndTheUserDecide) {
  const ListedCase& c = GetParam();
  emu::DeviceScenario device = InventoryDevice(c.role);
  // Calling an empty std::function would throw, so a null change has to be skipped.
  if (c.change) {
    c.change(device);
  }
  const bool dropsAfterCheck = c.refusesTheReset;
  if (dropsAfterCheck || c.refusesTheCheck) {
    // The text whose appearance in the emulator's log shuts the device off: the upload check's
    // page for refusesTheReset, the upload itself for refusesTheCheck. The first wins if both were
    // set.
    const char* after = dropsAfterCheck ? "/dnldstat.htm" : ": upload ";
    // Installed before the devices start. The lambda copies the pointer, which stays valid after
    // this block because it points to a literal.
    emulator_.SetLog([after](const std::string& line) {
      if (line.find(after) != std::string::npos) {
        (void)RefuseNewConnections(kFirstDeviceAddress);
      }
    });
  }
  ASSERT_NO_FATAL_FAILURE(StartDevices({device}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  if (dropsAfterCheck) {
    // Plays the user's power cycle: when the message asking for it comes up, the device takes
    // connections again. Without this the run could not read the version afterwards and would end
    // differently.
    window_->onMessage = [](const char* text) {
      if (std::strcmp(text, kNormalRebootFailedMessage) == 0) {
        (void)AcceptNewConnections(kFirstDeviceAddress);
      }
    };
  }
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(Search());
  // The picking and RowAt(0) below rely on there being one row.
  ASSERT_EQ(Devices()->topLevelItemCount(), 1);
  // Taken before the run, as the expected row for cases where the list must not change.
  const Row before = RowAt(Devices(), 0);
  ASSERT_NO_FATAL_FAILURE(PickRow(0));
  // The search has already fetched pages from the device, so "nothing was sent" means that this
  // count stays the same, not that it is zero.
  const std::size_t requestsBefore = emulator_.Connections(0).size();
  window_->answers.assign(c.answers.begin(), c.answers.end());

  ASSERT_NO_FATAL_FAILURE(UpgradeAndWait());

  std::vector<std::string> messages;
  if (c.question != nullptr) {
    // A listed device is named by its MAC address in the question; a typed one is named by its
    // dotted address.
    messages.push_back(Question(c.question, MacText(device.mac)));
  }
  messages.insert(messages.end(), c.laterMessages.begin(), c.laterMessages.end());
  EXPECT_EQ(window_->messages, messages);
  // A refusal or a Cancel ends on the locate page with the list still there; a run that was
  // started ends on the upgrade page with the case's status.
  if (c.status == nullptr) {
    EXPECT_EQ(g_currentPage, LocatePage);
    EXPECT_TRUE(Visible(Control::DeviceList));
    ExpectWindowGivenBack();
    // Nothing at all was sent to the device.
    EXPECT_EQ(emulator_.Connections(0).size(), requestsBefore);
  } else {
    ExpectUpgradePageEndedWith(c.status);
  }
  // value_or falls back to the row from before, so a failed run that changed the version or
  // picture is caught.
  EXPECT_EQ(RowAt(Devices(), 0), c.rowAfter.value_or(before));
  EXPECT_EQ(emulator_.Resets(0), c.resets);
  EXPECT_EQ(emulator_.Uploads(0).size(), c.uploads);
}

const Row kGreenAtFirstAddress{"10.214.0.2", kUpgradedVersionCell, 2, "Up to date"};

INSTANTIATE_TEST_SUITE_P(
    Listed, ListedUpgradeTest,
    testing::Values(
        ListedCase{"TheDowngradeWarningWithOkGoesOnToTheUpgrade",
                   "newer",
                   nullptr,
                   {MessageChoice::kOk},
                   kDowngradeQuestion,
                   {},
                   kUpgradeSucceededText,
                   kGreenAtFirstAddress,
                   {"RESET=NORMAL"},
                   1},
        ListedCase{"TheDowngradeWarningWithCancelSendsNothing",
                   "newer",
                   nullptr,
                   {MessageChoice::kCancel},
                   kDowngradeQuestion,
                   {},
                   nullptr,
                   std::nullopt,
                   {},
                   0},
        ListedCase{"TheUpToDateQuestionWithOkGoesOnToTheUpgrade",
                   "same",
                   nullptr,
                   {MessageChoice::kOk},
                   kUpToDateQuestion,
                   {},
                   kUpgradeSucceededText,
                   kGreenAtFirstAddress,
                   {"RESET=NORMAL"},
                   1},
        ListedCase{"TheUpToDateQuestionWithCancelSendsNothing",
                   "same",
                   nullptr,
                   {MessageChoice::kCancel},
                   kUpToDateQuestion,
                   {},
                   nullptr,
                   std::nullopt,
                   {},
                   0},
        ListedCase{"ADeviceThatMovesAfterTheRebootIsFoundAtItsNewAddress",
                   "older",
                   [](emu::DeviceScenario& d) {
                     d.addressAfterReset = kMovedDeviceAddress;
                     d.moveOnReset = emu::ResetKind::kNormalMode;
                   },
                   {},
                   kUpgradeQuestion,
                   {},
                   kUpgradeSucceededText,
                   Row{kMovedDeviceAddress, kUpgradedVersionCell, 2, "Up to date"},
                   {"RESET=NORMAL"},
                   1},
        ListedCase{"AnUploadTheDeviceReportsAsFailedEndsWithoutAReboot",
                   "older",
                   [](emu::DeviceScenario& d) { d.verdict = emu::UploadVerdict::kFailed; },
                   {},
                   kUpgradeQuestion,
                   {kUploadRejectedMessage},
                   kUploadRejectedStatus,
                   std::nullopt,
                   {},
                   1},
        // Never reset, the emulated device keeps its firmware and its row, and the
        // run says so instead of claiming success.
        ListedCase{"AResetThatCannotBeSentAsksForAPowerCycleAndTheOldVersionIsSaid",
                   "older",
                   nullptr,
                   {},
                   kUpgradeQuestion,
                   {kNormalRebootFailedMessage, kStillOldMessage},
                   kStillOldStatus,
                   std::nullopt,
                   {},
                   1,
                   true},
        ListedCase{"ADeviceThatKeepsItsOldVersionIsAFailedUpgrade",
                   "older",
                   [](emu::DeviceScenario& d) { d.installFails = true; },
                   {},
                   kUpgradeQuestion,
                   {kStillOldMessage},
                   kStillOldStatus,
                   std::nullopt,
                   {"RESET=NORMAL"},
                   1},
        ListedCase{"ADeviceWhosePagesStayDownIsNotCalledUpgraded",
                   "older",
                   [](emu::DeviceScenario& d) { d.pagesDownAfterResetMs = 200000; },
                   {},
                   kUpgradeQuestion,
                   {kVersionUnreadMessage},
                   kVersionUnreadStatus,
                   Row{"10.214.0.2", "Firmware version unknown", 0, "Unknown version"},
                   {"RESET=NORMAL"},
                   1},
        ListedCase{"AnUploadCheckWithoutAnAnswerSendsNoResetAndSaysToWait",
                   "older",
                   nullptr,
                   {},
                   kUpgradeQuestion,
                   {kUploadCheckNoAnswerMessage},
                   kUploadCheckNoAnswerStatus,
                   std::nullopt,
                   {},
                   1,
                   false,
                   true},
        ListedCase{"ARowWhoseVersionCouldNotBeReadIsRefusedBeforeTheQuestion",
                   "unknown-version",
                   nullptr,
                   {},
                   nullptr,
                   {kVersionUnreadRefusalText},
                   nullptr,
                   std::nullopt,
                   {},
                   0},
        // Compared part by part, 130.0.0 is newer than the carried 0.3.19.
        ListedCase{"AHighFirstPartGetsTheDowngradeWarning",
                   "older",
                   [](emu::DeviceScenario& d) { d.banner = "RVQN430 version 130.0.0 (US)"; },
                   {MessageChoice::kCancel},
                   kDowngradeQuestion,
                   {},
                   nullptr,
                   std::nullopt,
                   {},
                   0},
        // It took the firmware and may be installing: unconfirmed, not failed.
        ListedCase{"ADeviceNotFoundAfterTheUpgradeInBothAttemptsIsUnconfirmed",
                   "older",
                   [](emu::DeviceScenario& d) { d.silentAfterResetMs = 200000; },
                   {},
                   kUpgradeQuestion,
                   {kMissingAfterUpgradeMessage},
                   kMissingAfterUpgradeStatus,
                   std::nullopt,
                   {"RESET=NORMAL"},
                   1}),
    [](const testing::TestParamInfo<ListedCase>& param) { return std::string(param.param.name); });

// Two devices with one MAC address: the search lists and marks both and says so, and Upgrade >
// on either refuses, naming both, with nothing sent to either.
TEST_F(WizardEndToEnd, TwoDevicesWithOneMacAreMarkedAndNotedAndNeitherIsUpgraded) {
  const emu::DeviceScenario first = InventoryDevice("older");
  emu::DeviceScenario second = first;
  second.address = "10.214.0.7";
  second.banner = "RVQN430 version 0.3.19 (US)";
  second.discoveryFault = emu::DiscoveryFault::kLate;
  second.discoveryDelayMs = 300;
  ASSERT_NO_FATAL_FAILURE(StartDevices({first, second}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  const std::string mac = MacText(first.mac);
  bool noted = false;
  window_->onMessage = [&](const char* text) {
    if (std::string(text).rfind(kSameMacNoteText, 0) == 0) {
      noted = true;
      SnapMessageBox("same-mac-note", text);
    }
  };

  ASSERT_NO_FATAL_FAILURE(Search());

  EXPECT_TRUE(noted);
  EXPECT_EQ(window_->messages,
            std::vector<std::string>{std::string(kSameMacNoteText) + "\n\n" + mac +
                                     " at 10.214.0.2 and at 10.214.0.7\n\n" + kSameMacNoteEndText});
  ASSERT_EQ(Devices()->topLevelItemCount(), 2);
  EXPECT_EQ(RowAt(Devices(), 0),
            (Row{"10.214.0.2", "MAC also at 10.214.0.7; firmware 0.3.18", 1, "Needs the upgrade"}));
  EXPECT_EQ(RowAt(Devices(), 1),
            (Row{"10.214.0.7", "MAC also at 10.214.0.2; firmware 0.3.19", 2, "Up to date"}));
  Snap("same-mac-rows");

  for (int row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    window_->messages.clear();
    window_->onMessage = nullptr;
    emulator_.ClearRecords();
    ASSERT_NO_FATAL_FAILURE(PickRow(row));
    ASSERT_EQ(g_selectedDevice, row);
    ASSERT_NO_FATAL_FAILURE(UpgradeAndWait());

    char message[768] = {};
    std::snprintf(message, sizeof message, kSameMacRefusalFormat, mac.c_str(),
                  row == 0 ? "10.214.0.2" : "10.214.0.7", row == 0 ? "10.214.0.7" : "10.214.0.2");
    EXPECT_EQ(window_->messages, std::vector<std::string>{message});
    EXPECT_EQ(g_currentPage, LocatePage);
    ExpectWindowGivenBack();
    for (std::size_t device = 0; device < 2; ++device) {
      EXPECT_TRUE(emulator_.Connections(device).empty()) << "device " << device << " was asked";
    }
  }
}

// A typed address: the device's check, the question with the dotted address, and the run.
struct TypedCase {
  const char* name;
  std::function<void(emu::DeviceScenario&)> change;
  // The complete list including the question, unlike ListedCase, which keeps the question apart.
  std::vector<std::string> messages;
  const char* status;  // null: refused
  // The complete sequence the device must see, counting the check made before the question.
  std::vector<std::string> requests;
  std::vector<std::string> resets;
};

void PrintTo(const TypedCase& c, std::ostream* out) {
  *out << c.name;
}

class TypedAddressTest : public WizardEndToEnd, public testing::WithParamInterface<TypedCase> {};

// Types the address without searching first, so the run has to learn about the device from its own
// page.
TEST_P(TypedAddressTest, TheDeviceIsCheckedThenUpgradedWithoutAnyDiscoveryQuery) {
  const TypedCase& c = GetParam();
  emu::DeviceScenario device = InventoryDevice("older");
  if (c.change) {
    c.change(device);
  }
  ASSERT_NO_FATAL_FAILURE(StartDevices({device}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(TypeAddress({"10", "214", "0", "2"}));
  // There is no list to match the address against, so no row may be chosen, yet Upgrade has to be
  // usable.
  ASSERT_EQ(g_selectedDevice, -1);
  ASSERT_TRUE(Enabled(Control::NextButton));

  ASSERT_NO_FATAL_FAILURE(UpgradeAndWait());

  EXPECT_EQ(window_->messages, c.messages);
  if (c.status == nullptr) {
    EXPECT_EQ(g_currentPage, LocatePage);
    ExpectWindowGivenBack();
  } else {
    ExpectUpgradePageEndedWith(c.status);
  }
  // Holds to the end of the run: even after the reboot the device is reached by its address and
  // not searched for.
  EXPECT_TRUE(emulator_.Queries(0).empty());
  // A full upgrade reads as main.htm for the check, dummy.htm for the upload, dnldstat.htm for its
  // result, dummy.htm for the reset, and main.htm for the new version. A missing, repeated or
  // reordered request fails.
  EXPECT_EQ(RequestLines(emulator_), c.requests);
  EXPECT_EQ(emulator_.Resets(0), c.resets);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Typed, TypedAddressTest,
    testing::Values(TypedCase{"ASupportedDeviceIsUpgradedAfterTheInstallWait",
                              nullptr,
                              {Question(kUpgradeQuestion, "10.214.0.2")},
                              kUpgradeSucceededText,
                              {"GET /main.htm HTTP/1.1", "GET /main.htm HTTP/1.1",
                               "POST /dummy.htm HTTP/1.1", "GET /dnldstat.htm HTTP/1.1",
                               "POST /dummy.htm HTTP/1.1", "GET /main.htm HTTP/1.1"},
                              {"RESET=NORMAL"}},
                    // An unknown version wants upgrade mode and the image for it, which is not
                    // carried: refused before the question, and nothing is sent.
                    TypedCase{"ADeviceWhoseBannerIsUnknownIsRefusedBeforeTheQuestion",
                              [](emu::DeviceScenario& d) { d.bannerValue = ""; },
                              {kUpgradeModeRefusalText},
                              nullptr,
                              {"GET /main.htm HTTP/1.1"},
                              {}},
                    TypedCase{"ADeviceThatKeepsItsOldVersionIsAFailedUpgrade",
                              [](emu::DeviceScenario& d) { d.installFails = true; },
                              {Question(kUpgradeQuestion, "10.214.0.2"), kStillOldMessage},
                              kStillOldStatus,
                              {"GET /main.htm HTTP/1.1", "GET /main.htm HTTP/1.1",
                               "POST /dummy.htm HTTP/1.1", "GET /dnldstat.htm HTTP/1.1",
                               "POST /dummy.htm HTTP/1.1", "GET /main.htm HTTP/1.1"},
                              {"RESET=NORMAL"}},
                    TypedCase{"ADeviceWhosePagesStayDownIsNotCalledUpgraded",
                              [](emu::DeviceScenario& d) { d.pagesDownAfterResetMs = 400000; },
                              {Question(kUpgradeQuestion, "10.214.0.2"), kVersionUnreadMessage},
                              kVersionUnreadStatus,
                              {"GET /main.htm HTTP/1.1", "GET /main.htm HTTP/1.1",
                               "POST /dummy.htm HTTP/1.1", "GET /dnldstat.htm HTTP/1.1",
                               "POST /dummy.htm HTTP/1.1"},
                              {"RESET=NORMAL"}},
                    TypedCase{"AnotherModelIsRefusedNamingIt",
                              [](emu::DeviceScenario& d) { d.model = "VQ7200"; },
                              {"The device at 10.214.0.2 cannot be upgraded: it is another "
                               "model, VQ7200, not a VQ7310."},
                              nullptr,
                              {"GET /main.htm HTTP/1.1"},
                              {}},
                    TypedCase{"AForeignMacPrefixIsRefused",
                              [](emu::DeviceScenario& d) {
                                d.mac = {0x00, 0x1A, 0x2B, 0x73, 0x10, 0x07};
                              },
                              {"The device at 10.214.0.2 cannot be upgraded: its page names a "
                               "VQ7310, but its MAC address 001A2B731007 is not one of a "
                               "VQ7310."},
                              nullptr,
                              {"GET /main.htm HTTP/1.1"},
                              {}},
                    // While the question stood open another device took the address.
                    TypedCase{"AnotherDeviceThatTookTheAddressDuringTheQuestionIsRefused",
                              [](emu::DeviceScenario& d) {
                                d.mac = {0x00, 0x16, 0xE3, 0x0A, 0x0B, 0x42};
                                d.replacedAfterStatusPages = 1;
                                d.replacementMac = {0x00, 0x16, 0xE3, 0x55, 0x55, 0x55};
                                d.replacementModel = "VQ9999";
                              },
                              {Question(kUpgradeQuestion, "10.214.0.2"),
                               "The device at 10.214.0.2 is not the VQ7310 that was checked "
                               "there (MAC address 0016E30A0B42): it is another model, VQ9999, "
                               "not a VQ7310.\n\nNo password and no firmware were sent to it. "
                               "Please search again."},
                              nullptr,
                              {"GET /main.htm HTTP/1.1", "GET /main.htm HTTP/1.1"},
                              {}}),
    [](const testing::TestParamInfo<TypedCase>& param) { return std::string(param.param.name); });
// clang-format on

// The password-protected device of the inventory, with what the user types at each prompt.
struct PasswordCase {
  const char* name;
  const char* devicePassword;         // null: the inventory's
  // Each entry is the text typed and whether OK (true) or Cancel (false) follows it.
  std::vector<PromptAnswer> prompts;  // one Upgrade press each
  // An empty string in this list is a login sent with an empty password, which differs from an
  // empty list, where no login was sent.
  std::vector<std::string> sent;      // the passwords the device received
  const char* status;                 // null: back on the locate page
};

// Ten letters of two and three bytes in UTF-8, ten times.
constexpr char kLongNonAsciiPassword[] =
    "äöüßéЖж€日本äöüßéЖж€日本äöüßéЖж€日本äöüßéЖж€日本äöüßéЖж€日本"
    "äöüßéЖж€日本äöüßéЖж€日本äöüßéЖж€日本äöüßéЖж€日本äöüßéЖж€日本";

void PrintTo(const PasswordCase& c, std::ostream* out) {
  *out << c.name;
}

class PasswordTest : public WizardEndToEnd, public testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordTest, TheLoginDecidesWhetherTheUpgradeGoesOn) {
  const PasswordCase& c = GetParam();
  emu::DeviceScenario device = InventoryDevice("password");
  if (c.devicePassword != nullptr) {
    device.password = c.devicePassword;
  }
  ASSERT_NO_FATAL_FAILURE(StartDevices({device}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(Search());
  ASSERT_NO_FATAL_FAILURE(PickRow(0));
  promptAnswers_.assign(c.prompts.begin(), c.prompts.end());

  std::vector<std::string> messages;
  for (const PromptAnswer& answer : c.prompts) {
    ASSERT_TRUE(Enabled(Control::NextButton));
    ASSERT_NO_FATAL_FAILURE(UpgradeAndWait());
    messages.push_back(Question(kUpgradeQuestion, MacText(device.mac)));
    if (answer.ok && c.status == nullptr) {
      messages.emplace_back(kAccessDeniedText);
    }
  }
  // Every prompt opened empty.
  EXPECT_EQ(promptFieldsAtOpen_, std::vector<std::string>(c.prompts.size(), ""));
  EXPECT_EQ(window_->messages, messages);
  std::vector<std::string> sent;
  for (const emu::LoginRecord& login : emulator_.Logins(0)) {
    sent.push_back(login.password);
  }
  EXPECT_EQ(sent, c.sent);
  if (c.status == nullptr) {
    EXPECT_EQ(g_currentPage, LocatePage);
    ExpectWindowGivenBack();
    EXPECT_TRUE(emulator_.Uploads(0).empty());
  } else {
    ExpectUpgradePageEndedWith(c.status);
    EXPECT_EQ(emulator_.Uploads(0).size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordTest,
    testing::Values(PasswordCase{"TheRightPasswordLogsInAndTheUpgradeGoesOn",
                                 nullptr,
                                 {{emu::kInventoryPassword, true}},
                                 {emu::kInventoryPassword},
                                 kUpgradeSucceededText},
                    // 100 characters, 250 bytes in UTF-8: every one is sent, whole.
                    PasswordCase{"ALongNonAsciiPasswordIsSentWholeAndLogsIn",
                                 kLongNonAsciiPassword,
                                 {{kLongNonAsciiPassword, true}},
                                 {kLongNonAsciiPassword},
                                 kUpgradeSucceededText},
                    PasswordCase{"AWrongPasswordIsDeniedAndOkOnTheNextEmptyPromptSendsAnEmptyOne",
                                 nullptr,
                                 {{"wrong", true}, {"", true}},
                                 {"wrong", ""},
                                 nullptr},
                    PasswordCase{
                        "CancelAtThePromptSendsNothing", nullptr, {{"demo", false}}, {}, nullptr}),
    [](const testing::TestParamInfo<PasswordCase>& param) {
      return std::string(param.param.name);
    });

// The whole job with the keyboard alone: Enter on the adapter page, Tab to Start Search and
// Space, the arrow keys to the protected device's row, Tab to Upgrade and Enter, the question
// answered, the password typed at once and Enter, then the outcome.
TEST_F(WizardEndToEnd, TheWholeUpgradeIsDoneWithKeysAlone) {
  emu::DeviceScenario older = InventoryDevice("older");
  emu::DeviceScenario protectedDevice = InventoryDevice("password");
  protectedDevice.address = "10.214.0.3";
  ASSERT_NO_FATAL_FAILURE(StartDevices({older, protectedDevice}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  promptsByKeys_ = true;
  promptAnswers_ = {{emu::kInventoryPassword, true}};
  auto key = [](Qt::Key k) {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), k);
  };
  // Tab until the control has the keyboard, at most once round the window.
  auto tabTo = [this, &key](Control control) {
    for (int i = 0; i < 16 && QApplication::focusWidget() != window_->ControlWidget(control); ++i) {
      ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Tab));
    }
    ASSERT_EQ(QApplication::focusWidget(), window_->ControlWidget(control))
        << window_->ControlWidget(control)->objectName().toStdString();
  };

  ASSERT_EQ(g_currentPage, AdapterPage);
  ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
  ASSERT_EQ(g_currentPage, LocatePage);
  ASSERT_NO_FATAL_FAILURE(tabTo(Control::SearchButton));
  ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
  ASSERT_TRUE(QTest::qWaitFor(
      [this] {
        return Enabled(Control::SearchButton) && Visible(Control::DeviceList) &&
               g_searchRunning == 0;
      },
      kWaitMs));
  ASSERT_EQ(Devices()->topLevelItemCount(), 2);
  const int row = RowOfMac(MacText(protectedDevice.mac));
  ASSERT_GE(row, 0);

  ASSERT_NO_FATAL_FAILURE(tabTo(Control::DeviceList));
  // The keys start from the marked first row.
  if (row == 0) {
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Down));
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Up));
  } else {
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Down));
  }
  EXPECT_EQ(g_selectedDevice, row);
  EXPECT_EQ(Text(Control::AddressBox4), "3");
  ASSERT_NO_FATAL_FAILURE(tabTo(Control::NextButton));
  ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
  ASSERT_TRUE(WaitForChecks());
  ASSERT_TRUE(QTest::qWaitFor([] { return g_upgradeRunning == 0 && g_busy == 0; }, kWaitMs))
      << Text(Control::StatusLine);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Enabled(Control::BackButton); }, kWaitMs));

  ExpectUpgradePageEndedWith("Firmware upgrade successful!");
  EXPECT_EQ(window_->messages,
            std::vector<std::string>({Question(kUpgradeQuestion, MacText(protectedDevice.mac))}));
  ASSERT_EQ(emulator_.Logins(1).size(), 1u);
  EXPECT_EQ(emulator_.Logins(1)[0].password, emu::kInventoryPassword);
  EXPECT_EQ(emulator_.Uploads(1).size(), 1u);
  EXPECT_TRUE(promptAnswers_.empty());
}

TEST_F(WizardEndToEnd, TheAddressBoxesTakeDigitsOnlyAndANumberAbove255IsRefused) {
  ASSERT_NO_FATAL_FAILURE(StartDevices({InventoryDevice("older")}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  // Typed with characters that do not belong: "1x0" must leave 10, "2-14" must leave 214, and
  // "2567" must stop at three digits, 256.
  ASSERT_NO_FATAL_FAILURE(TypeAddress({"1x0", "2-14", "0", "2567"}));
  EXPECT_EQ(Text(Control::AddressBox1), "10");
  EXPECT_EQ(Text(Control::AddressBox2), "214");
  EXPECT_EQ(Text(Control::AddressBox4), "256");

  // 256 fits in the box, so it is turned down only when Upgrade is pressed.
  ASSERT_NO_FATAL_FAILURE(UpgradeAndWait());
  EXPECT_EQ(window_->messages, std::vector<std::string>({kInvalidAddressText}));
  EXPECT_EQ(g_currentPage, LocatePage);
  ExpectWindowGivenBack();
  // The refusal comes before any contact with the device.
  EXPECT_TRUE(emulator_.Connections(0).empty());
}

TEST_F(WizardEndToEnd, WithAnEmptyBoxUpgradeIsDisabledAndNeitherItNorEnterDoesAnything) {
  ASSERT_NO_FATAL_FAILURE(StartDevices({InventoryDevice("older")}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  // Three parts leave the fourth box empty, with the keyboard in it.
  ASSERT_NO_FATAL_FAILURE(TypeAddress({"10", "214", "0"}));
  ASSERT_FALSE(Enabled(Control::NextButton));

  // The button is disabled, so the click must have no effect.
  Click(Control::NextButton);
  QWidget* box = window_->ControlWidget(Control::AddressBox4);
  // The keys below prove something only if they go to the empty box.
  ASSERT_TRUE(box->hasFocus());
  QTest::keyClick(box, Qt::Key_Return);
  // The keypad's Enter is a different key from Return, and a dialog may act on either, so both are
  // tried.
  QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
  // Gives queued events time to run, so that a delayed page change or message would show in the
  // checks below.
  QTest::qWait(100);
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_EQ(Text(Control::PageTitle), "Locate VQ7310 device(s)");
  // Enter must not have closed the dialog either.
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(window_->messages.empty());
  EXPECT_TRUE(emulator_.Connections(0).empty());
}

// ---- The checks before an upgrade wait off the window's thread.

// The longest time between two turns of the window's event loop while it lives, measured by a
// timer that asks for a turn every 5 ms.
class LoopTurns {
 public:
  LoopTurns() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (last_.isValid()) {
        longest_ = std::max(longest_, last_.restart());
      } else {
        last_.start();
      }
    });
    timer_.start(5);
  }
  [[nodiscard]] qint64 LongestMs() const { return longest_; }

 private:
  QTimer timer_;
  QElapsedTimer last_;
  qint64 longest_ = 0;
};

// Counts the window's paints.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A typed device that takes the connection and never answers: the checks wait for its page.
class WaitingCheck : public WizardEndToEnd {
 protected:
  void StartWaitingCheck() {
    emu::DeviceScenario device = InventoryDevice("older");
    device.httpFault = emu::HttpFault::kNeverAnswer;
    ASSERT_NO_FATAL_FAILURE(StartDevices({device}));
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
    ASSERT_NO_FATAL_FAILURE(TypeAddress({"10", "214", "0", "2"}));
    Click(Control::NextButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !emulator_.Connections(0).empty(); }, kWaitMs));
  }

  // Nothing but the one status page request reached the device, and the window showed nothing.
  void ExpectNothingMoreSent() const {
    const auto connections = emulator_.Connections(0);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].requestLine, "GET /main.htm HTTP/1.1");
    EXPECT_TRUE(emulator_.Logins(0).empty());
    EXPECT_TRUE(emulator_.Resets(0).empty());
    EXPECT_TRUE(emulator_.Uploads(0).empty());
    EXPECT_TRUE(window_->messages.empty());
  }
};

TEST_F(WaitingCheck, TheWindowStaysTheUsersWhileACheckWaitsAndBackEndsTheWait) {
  LoopTurns turns;
  ASSERT_NO_FATAL_FAILURE(StartWaitingCheck());

  // While the check waits: the connecting view with Back usable and the wait named.
  EXPECT_EQ(Text(Control::PageTitle), "Connecting ...");
  EXPECT_EQ(Text(Control::StatusLine),
            "Waiting for the status page of the device at 10.214.0.2 ...");
  EXPECT_TRUE(Visible(Control::StatusLine));
  EXPECT_TRUE(Visible(Control::BackButton));
  EXPECT_TRUE(Enabled(Control::BackButton));
  Snap("checking-device");
  PaintCounter counter;
  window_->installEventFilter(&counter);
  const QPoint from = window_->pos();
  window_->move(from + QPoint(40, 30));
  window_->update();
  QTest::qWait(300);
  window_->removeEventFilter(&counter);
  EXPECT_GT(counter.paints, 0) << "no repaint while the check waited";
  EXPECT_EQ(window_->pos(), from + QPoint(40, 30));
  EXPECT_TRUE(UpgradeChecksRunning());

  Click(Control::BackButton);
  // The window is back at once; the check's worker ends by itself.
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_TRUE(Visible(Control::DeviceList) || Visible(Control::AddressBox1));
  ExpectWindowGivenBack();
  EXPECT_FALSE(UpgradeChecksRunning());
  ASSERT_TRUE(QTest::qWaitFor([] { return g_upgradeChecksAlive == 0; }, kWaitMs));
  QTest::qWait(50);

  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_EQ(g_upgradeRunning, 0);
  ExpectNothingMoreSent();
  EXPECT_LT(turns.LongestMs(), 100) << "the window's event loop stood still";
}

TEST_F(WaitingCheck, ClosingTheWindowWhileACheckWaitsEndsItWithNothingMoreShownOrSent) {
  ASSERT_NO_FATAL_FAILURE(StartWaitingCheck());

  QTest::keyClick(window_.get(), Qt::Key_Escape);

  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(UpgradeChecksRunning());
  ASSERT_TRUE(QTest::qWaitFor([] { return g_upgradeChecksAlive == 0; }, kWaitMs));
  QTest::qWait(50);
  ExpectNothingMoreSent();
  EXPECT_EQ(g_upgradeRunning, 0);
}

// Closing while the device installs: the question first, with Cancel as its default.
TEST_F(WizardEndToEnd, ClosingDuringAnUpgradeAsksFirstAndCancelKeepsTheWindowAndTheRun) {
  ASSERT_NO_FATAL_FAILURE(StartDevices({InventoryDevice("older")}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(TypeAddress({"10", "214", "0", "2"}));
  // Used up in order: OK starts the upgrade, Cancel answers the question about closing.
  window_->answers = {MessageChoice::kOk, MessageChoice::kCancel};
  Click(Control::NextButton);
  // Waits until the device is installing, so that Escape comes in the middle of a run.
  ASSERT_TRUE(
      QTest::qWaitFor([this] { return Text(Control::StatusLine) == kInstallingText; }, kWaitMs));

  QTest::keyClick(window_.get(), Qt::Key_Escape);
  // The question has been asked and answered by the time keyClick returns, so no wait is needed
  // here.
  ASSERT_EQ(window_->messages.size(), 2u);
  EXPECT_EQ(window_->messages[1], kCloseDuringUpgradeQuestion);
  // The recorded buttons share their index with the messages, so entry 1 belongs to the close
  // question. With Cancel as default, a stray Enter keeps the run going.
  EXPECT_EQ(window_->buttons[1], MessageButtons::kOkCancelDefaultCancel);
  EXPECT_TRUE(window_->isVisible());

  // Cancel must leave the run untouched, so it still has to reach its normal successful end.
  ASSERT_TRUE(QTest::qWaitFor([] { return g_upgradeRunning == 0; }, kWaitMs));
  ExpectUpgradePageEndedWith(kUpgradeSucceededText);
  // Once the run has ended the window closes without asking.
  QTest::keyClick(window_.get(), Qt::Key_Escape);
  // The message count below stays at two, which shows that this second Escape asked nothing.
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(window_->messages.size(), 2u);
}

TEST_F(WizardEndToEnd, OkToTheCloseQuestionEndsTheModalRunWhileTheUpgradeRuns) {
  ASSERT_NO_FATAL_FAILURE(StartDevices({InventoryDevice("older")}));
  // Built here rather than through OpenWindow, because DoModal has to run this window's modal loop
  // itself.
  window_ = std::make_unique<E2eWindow>();
  SetMessageBoxOwner(window_.get());
  // The first OK starts the upgrade, the second agrees to close during it.
  window_->answers = {MessageChoice::kOk, MessageChoice::kOk};
  bool closedWhileRunning = false;
  // The user's steps, once the modal run has begun.
  QTimer::singleShot(0, window_.get(), [&] {
    // Runs inside the modal loop, so the window has to be on screen before keys and clicks are
    // sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
    ASSERT_NO_FATAL_FAILURE(TypeAddress({"10", "214", "0", "2"}));
    Click(Control::NextButton);
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return Text(Control::StatusLine) == kInstallingText; }, kWaitMs));
    // Noted just before Escape, because the later checks run after the modal loop has ended and
    // could no longer tell that the upgrade was still running at that moment.
    closedWhileRunning = g_upgradeRunning != 0;
    QTest::keyClick(window_.get(), Qt::Key_Escape);
  });
  // Blocks until the window closes. The zero timer above fires from this loop, so it has to be set
  // up before the call.
  const int result = window_->DoModal();
  // The program would end here, at once; the test lets the run finish before it goes.
  EXPECT_EQ(result, QDialog::Rejected);
  // Without this, a run that had already ended would pass for a close during the upgrade.
  EXPECT_TRUE(closedWhileRunning);
  ASSERT_EQ(window_->messages.size(), 2u);
  EXPECT_EQ(window_->messages[1], kCloseDuringUpgradeQuestion);
}

// After the question the device is read again; while that read waits for a device that has
// stopped answering, the window keeps the connecting view, and Back ends the wait with
// nothing more sent.
TEST_F(WizardEndToEnd, TheReadAgainAfterTheQuestionKeepsTheConnectingViewAndBackEndsIt) {
  ASSERT_NO_FATAL_FAILURE(StartDevices({InventoryDevice("older")}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(Search());
  ASSERT_NO_FATAL_FAILURE(PickRow(0));
  // While the question stands open, every packet to the device starts to be lost (each is larger
  // than what the queue lets pass).
  window_->onMessage = [](const char*) {
    (void)e2e::Run("tc qdisc add dev lo root tbf rate 1kbit burst 10 latency 1ms");
  };
  emulator_.ClearRecords();
  Click(Control::NextButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->messages.empty(); }, kWaitMs));
  QTest::qWait(100);
  const bool waiting = UpgradeChecksRunning();
  EXPECT_TRUE(waiting);
  EXPECT_EQ(Text(Control::PageTitle), "Connecting ...");
  EXPECT_TRUE(Visible(Control::PageTitle));
  EXPECT_EQ(Text(Control::StatusLine),
            "Waiting for the status page of the device at 10.214.0.2 ...");
  EXPECT_TRUE(Visible(Control::HelpButton));
  EXPECT_TRUE(Visible(Control::BackButton));
  EXPECT_TRUE(Enabled(Control::BackButton));
  Snap("reading-again");

  Click(Control::BackButton);
  (void)e2e::Run("tc qdisc del dev lo root");
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_FALSE(UpgradeChecksRunning());
  ASSERT_TRUE(WaitForChecks());
  QTest::qWait(50);
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_EQ(g_upgradeRunning, 0);
  EXPECT_TRUE(emulator_.Logins(0).empty());
  EXPECT_TRUE(emulator_.Uploads(0).empty());
  EXPECT_TRUE(emulator_.Resets(0).empty());
}

}  // namespace
}  // namespace e2e

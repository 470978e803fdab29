// The locate page from the user's side, through the real window and emulated devices: every
// way of choosing a device row makes it the device that is upgraded, and nothing but the
// search itself runs while a search does.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QTest>
#include <string>
#include <vector>

#include "tests/e2e/e2e_fixture.h"
#include "upgrade/upgrade_texts.h"

namespace e2e {
namespace {

constexpr char kSecondDeviceAddress[] = "10.214.0.3";

// Two devices of the model that need the upgrade: A at the first address, B at the second.
std::vector<emu::DeviceScenario> TwoDevices() {
  emu::DeviceScenario a;
  a.address = kFirstDeviceAddress;
  a.mac = {0x00, 0x16, 0xE3, 0x0A, 0x00, 0x02};
  emu::DeviceScenario b;
  b.address = kSecondDeviceAddress;
  b.mac = {0x00, 0x16, 0xE3, 0x0B, 0x00, 0x03};
  return {a, b};
}

class LocatePageEndToEnd : public WizardEndToEnd {
 protected:
  // The window on the locate page after a search that listed both devices.
  void SearchTwoDevices() {
    devices_ = TwoDevices();
    ASSERT_NO_FATAL_FAILURE(StartDevices(devices_));
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
    ASSERT_NO_FATAL_FAILURE(Search());
    rowA_ = RowOfMac(MacText(devices_[0].mac));
    rowB_ = RowOfMac(MacText(devices_[1].mac));
    ASSERT_GE(rowA_, 0);
    ASSERT_GE(rowB_, 0);
  }

  std::string TypedAddress() const {
    return Text(Control::AddressBox1) + "." + Text(Control::AddressBox2) + "." +
           Text(Control::AddressBox3) + "." + Text(Control::AddressBox4);
  }
  std::vector<int> SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < Devices()->topLevelItemCount(); ++row) {
      if (Devices()->topLevelItem(row)->isSelected()) {
        rows.push_back(row);
      }
    }
    return rows;
  }

  std::vector<emu::DeviceScenario> devices_;
  int rowA_ = -1;
  int rowB_ = -1;
};

// How the user chooses a row.
enum class Way { kClick, kSpaceKey, kAccessibleSelection };

struct ChoiceCase {
  const char* name;
  Way way;
  // A picked, then B's address typed: B is selected and the choice, A is still the current row.
  bool typeBsAddressAfterPickingA;
};

void PrintTo(const ChoiceCase& c, std::ostream* out) {
  *out << c.name;
}

class DeviceChoiceTest : public LocatePageEndToEnd, public testing::WithParamInterface<ChoiceCase> {
 protected:
  void Choose(Way way, int row) {
    switch (way) {
      case Way::kClick:
        ASSERT_NO_FATAL_FAILURE(PickRow(row));
        break;
      case Way::kSpaceKey:
        // The row is the current one: Space selects it.
        ASSERT_EQ(Devices()->currentIndex().row(), row);
        Devices()->setFocus();
        QTest::keyClick(Devices(), Qt::Key_Space);
        break;
      case Way::kAccessibleSelection: {
        // As a screen reader does: the list's table interface selects the row.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Devices());
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->tableInterface(), nullptr);
        EXPECT_TRUE(accessible->tableInterface()->selectRow(row));
        break;
      }
    }
  }
};

TEST_P(DeviceChoiceTest, TheChosenRowFillsTheBoxesAndIsTheDeviceUpgraded) {
  const ChoiceCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(SearchTwoDevices());
  if (c.typeBsAddressAfterPickingA) {
    ASSERT_NO_FATAL_FAILURE(PickRow(rowA_));
    ASSERT_NO_FATAL_FAILURE(TypeAddress({"10", "214", "0", "3"}));
    ASSERT_EQ(g_selectedDevice, rowB_);
    ASSERT_EQ(SelectedRows(), std::vector<int>({rowB_}));
    ASSERT_EQ(Devices()->currentIndex().row(), rowA_);
  } else {
    ASSERT_FALSE(Enabled(Control::NextButton));
  }

  ASSERT_NO_FATAL_FAILURE(Choose(c.way, rowA_));

  EXPECT_EQ(g_selectedDevice, rowA_);
  EXPECT_EQ(TypedAddress(), kFirstDeviceAddress);
  EXPECT_EQ(SelectedRows(), std::vector<int>({rowA_}));
  ASSERT_TRUE(Enabled(Control::NextButton));
  // Upgrade asks about A, not B; Cancel sends nothing.
  window_->answers = {MessageChoice::kCancel};
  ASSERT_NO_FATAL_FAILURE(UpgradeAndWait());
  EXPECT_EQ(window_->messages,
            std::vector<std::string>({Question(kUpgradeQuestion, MacText(devices_[0].mac))}));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, DeviceChoiceTest,
    testing::Values(
        ChoiceCase{"AClickOnTheCurrentRowAfterAnotherAddressWasTyped", Way::kClick, true},
        ChoiceCase{"SpaceOnTheCurrentRowAfterAnotherAddressWasTyped", Way::kSpaceKey, true},
        ChoiceCase{"AnAccessibleSelectionOfARowWhenNoneIsChosen", Way::kAccessibleSelection, false},
        ChoiceCase{"AnAccessibleSelectionAfterAnotherAddressWasTyped", Way::kAccessibleSelection,
                   true}),
    [](const testing::TestParamInfo<ChoiceCase>& param) { return std::string(param.param.name); });

// The buttons clicked at once after Start Search, before the search worker has run.
struct ClickDuringSearchCase {
  const char* name;
  Control clicked;
};

void PrintTo(const ClickDuringSearchCase& c, std::ostream* out) {
  *out << c.name;
}

class ClickDuringSearchTest : public LocatePageEndToEnd,
                              public testing::WithParamInterface<ClickDuringSearchCase> {};

TEST_P(ClickDuringSearchTest, AClickRightAfterStartSearchDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(SearchTwoDevices());
  ASSERT_NO_FATAL_FAILURE(PickRow(rowA_));
  ASSERT_TRUE(Enabled(Control::NextButton));
  ASSERT_TRUE(Enabled(Control::BackButton));

  Click(Control::SearchButton);
  Click(GetParam().clicked);

  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_EQ(g_upgradeRunning, 0);
  EXPECT_TRUE(window_->messages.empty());
  // The page is in its searching state already.
  EXPECT_FALSE(Visible(Control::DeviceList));
  EXPECT_TRUE(Visible(Control::ProgressBar));
  EXPECT_TRUE(Visible(Control::StatusLine));
  EXPECT_EQ(Text(Control::StatusLine), "Searching network ...");
  for (Control held : {Control::AutoSearchOption, Control::ManualAddressOption,
                       Control::SearchButton, Control::BackButton, Control::NextButton}) {
    EXPECT_FALSE(Enabled(held)) << window_->ControlWidget(held)->objectName().toStdString();
  }
  EXPECT_EQ(g_busy, 1);

  // The search ends as any does, on the locate page.
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return g_searchRunning == 0 && Visible(Control::DeviceList) && !Searching(); },
      kWaitMs));
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_EQ(Devices()->topLevelItemCount(), 2);
  EXPECT_TRUE(Enabled(Control::BackButton));
  EXPECT_FALSE(Enabled(Control::NextButton));
  EXPECT_TRUE(window_->messages.empty());
  EXPECT_EQ(g_upgradeRunning, 0);
  EXPECT_TRUE(emulator_.Uploads(0).empty());
  EXPECT_EQ(g_busy, 0);
}

INSTANTIATE_TEST_SUITE_P(Clicks, ClickDuringSearchTest,
                         testing::Values(ClickDuringSearchCase{"Back", Control::BackButton},
                                         ClickDuringSearchCase{"Upgrade", Control::NextButton}),
                         [](const testing::TestParamInfo<ClickDuringSearchCase>& param) {
                           return std::string(param.param.name);
                         });

// A device that answered the search but whose page could not be read has its row, which says
// so; choosing it refuses the upgrade in its own words, with nothing sent to the device.
TEST_F(LocatePageEndToEnd, ADeviceWhosePageCouldNotBeReadHasItsRowAndIsRefused) {
  devices_ = TwoDevices();
  devices_[1].httpFault = emu::HttpFault::kResetAfterRequest;
  ASSERT_NO_FATAL_FAILURE(StartDevices(devices_));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(Search());
  ASSERT_EQ(Devices()->topLevelItemCount(), 2);
  const int unread = RowOfMac(MacText(devices_[1].mac));
  ASSERT_GE(unread, 0);
  EXPECT_EQ(Devices()->topLevelItem(unread)->text(1).toStdString(), kSecondDeviceAddress);
  EXPECT_EQ(Devices()->topLevelItem(unread)->text(2).toStdString(),
            "Status page could not be read");
  EXPECT_TRUE(window_->messages.empty());
  Snap("page-not-read-row");
  emulator_.ClearRecords();

  ASSERT_NO_FATAL_FAILURE(PickRow(unread));
  ASSERT_TRUE(Enabled(Control::NextButton));
  ASSERT_NO_FATAL_FAILURE(UpgradeAndWait());

  EXPECT_EQ(window_->messages, std::vector<std::string>({kPageNotReadRefusalText}));
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_TRUE(emulator_.Connections(1).empty()) << "the device was asked";
  EXPECT_TRUE(emulator_.Uploads(1).empty());
}

}  // namespace
}  // namespace e2e

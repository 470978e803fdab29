// Several devices upgraded together through the real window: the rows chosen by the select
// button, Next, one question, one password prompt, the runs side by side in their rows, and the
// summary at the end.
#include "tests/e2e/e2e_fixture.h"

#include <string>
#include <vector>

#include "link/link_texts.h"
#include "upgrade/upgrade_texts.h"
#include "wizard/many_upgrades.h"

namespace e2e {
namespace {

emu::DeviceScenario Device(int last, const char* password = "") {
  emu::DeviceScenario device;
  device.address = "10.214.0." + std::to_string(last);
  device.mac = {0x00, 0x16, 0xE3, 0x0A, 0x00, static_cast<unsigned char>(last)};
  device.password = password;
  return device;
}

class ManyDevicesEndToEnd : public WizardEndToEnd {
 protected:
  std::string StatusOf(int row) const {
    return Devices()->topLevelItem(row)->text(kStatusColumn).toStdString();
  }
  int PictureOf(int row) const {
    return Devices()->topLevelItem(row)->data(0, Qt::UserRole).toInt();
  }
};

TEST_F(ManyDevicesEndToEnd, TheRowsThatNeedTheUpgradeGoTogetherWithOnePasswordAndOneSummary) {
  emu::DeviceScenario current = Device(5);
  current.banner = "RVQN430 version 0.3.19 (US)";
  ASSERT_NO_FATAL_FAILURE(
      StartDevices({Device(2), Device(3, "secret"), Device(4, "another"), current}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(Search());
  ASSERT_EQ(Devices()->topLevelItemCount(), 4);
  const int plain = RowOfMac("0016E30A0002");
  const int guarded = RowOfMac("0016E30A0003");
  const int wrong = RowOfMac("0016E30A0004");
  const int upToDate = RowOfMac("0016E30A0005");

  // The select button chooses the three that need the upgrade; Next counts them.
  ASSERT_TRUE(Enabled(Control::SelectOutdatedButton));
  Click(Control::SelectOutdatedButton);
  EXPECT_EQ(Devices()->selectionModel()->selectedRows().size(), 3);
  EXPECT_FALSE(Devices()->topLevelItem(upToDate)->isSelected());
  EXPECT_EQ(Text(Control::NextButton), "Upgrade 3 devices >");

  window_->messages.clear();
  promptAnswers_.push_back({"secret", true});
  Click(Control::NextButton);
  // The list stays, each row showing its run; nothing can start other work meanwhile.
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_TRUE(Visible(Control::DeviceList));
  EXPECT_FALSE(Enabled(Control::SearchButton));
  EXPECT_FALSE(Enabled(Control::NextButton));
  EXPECT_FALSE(Enabled(Control::BackButton));
  if (QTest::qWaitFor([this, plain] { return StatusOf(plain).find('%') != std::string::npos; },
                      kWaitMs)) {
    Snap("many-devices-running");
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return g_upgradeRunning == 0 && Enabled(Control::SearchButton); }, kWaitMs))
      << "the runs did not end";
  Snap("many-devices-ended");

  ASSERT_EQ(window_->messages.size(), 2u) << "one question, then the summary";
  EXPECT_EQ(window_->messages[0].rfind("Are you sure you want to upgrade these 3 VQ7310", 0), 0u);
  EXPECT_NE(window_->messages[1].find("Succeeded: 2\nFailed: 1\n"), std::string::npos)
      << window_->messages[1];
  EXPECT_EQ(promptFieldsAtOpen_.size(), 1u) << "one password prompt for both protected devices";
  EXPECT_EQ(StatusOf(plain), kUpgradeSucceededText);
  EXPECT_EQ(StatusOf(guarded), kUpgradeSucceededText);
  EXPECT_EQ(StatusOf(wrong), kAccessDeniedText);
  EXPECT_EQ(StatusOf(upToDate), "");
  // The pictures show the outcomes: the upgraded ones run the carried version now; the one
  // whose login failed still needs the upgrade.
  EXPECT_EQ(PictureOf(plain), kPictureSame);
  EXPECT_EQ(PictureOf(guarded), kPictureSame);
  EXPECT_EQ(PictureOf(wrong), kPictureOlder);
  EXPECT_EQ(emulator_.Uploads(2).size(), 0u);
  EXPECT_EQ(Text(Control::NextButton), "Upgrade 3 devices >");
  EXPECT_TRUE(Enabled(Control::NextButton));
  EXPECT_TRUE(Enabled(Control::BackButton));
}

// By the keyboard alone: Tab to the list, Shift with an arrow key, Alt and the select button's
// mnemonic, Enter for Next, the password typed and Enter.
TEST_F(ManyDevicesEndToEnd, TheKeyboardAloneChoosesTheRowsAndStartsTheirRuns) {
  ASSERT_NO_FATAL_FAILURE(StartDevices({Device(2), Device(3, "secret"), Device(4)}));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(Search());
  ASSERT_EQ(Devices()->topLevelItemCount(), 3);

  for (int tabs = 0; tabs < 12 && QApplication::focusWidget() != Devices(); ++tabs) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  ASSERT_EQ(QApplication::focusWidget(), Devices());
  QTest::keyClick(Devices(), Qt::Key_Down);
  QTest::keyClick(Devices(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Devices()->selectionModel()->selectedRows().size(), 2);
  EXPECT_EQ(Text(Control::NextButton), "Upgrade 2 devices >");
  QTest::keyClick(window_.get(), Qt::Key_A, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return Devices()->selectionModel()->selectedRows().size() == 3; }, kWaitMs));
  EXPECT_EQ(Text(Control::NextButton), "Upgrade 3 devices >");
  // The mnemonic leaves the keyboard in the list, where Enter is Next.
  ASSERT_EQ(QApplication::focusWidget(), Devices());

  window_->messages.clear();
  promptsByKeys_ = true;
  promptAnswers_.push_back({"secret", true});
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor(
      [this] { return g_upgradeRunning == 0 && Enabled(Control::SearchButton); }, kWaitMs))
      << "the runs did not end";
  ASSERT_EQ(window_->messages.size(), 2u);
  EXPECT_NE(window_->messages[1].find("Succeeded: 3\n"), std::string::npos) << window_->messages[1];
  EXPECT_EQ(promptFieldsAtOpen_.size(), 1u);
}

}  // namespace
}  // namespace e2e

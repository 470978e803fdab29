// The wizard on a computer with three adapters, each to a network of its own with devices on
// it, through the real window: what each adapter's search finds, and what a search from all of
// them at once lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "link/link_texts.h"
#include "tests/e2e/sites_fixture.h"
#include "upgrade/upgrade_texts.h"
#include "wizard/many_upgrades.h"
#include "wizard/wizard_texts.h"

namespace e2e {
namespace {

constexpr char kOlder[] = "RVQN430 version 0.3.18 (US)";
constexpr char kSame[] = "RVQN430 version 2.1 (Zel  0.3.19)";
constexpr char kNewer[] = "RVQN430 version 0.4.2 (US)";
// What an upgraded device's page shows.
constexpr char kCarriedBanner[] = "RVQN430 version 0.3.19 (US)";
// The two password-protected devices' passwords: the prompt's one password is the first's.
constexpr char kFirstPassword[] = "alpha7310";
constexpr char kSecondPassword[] = "bravo7310";

// What a device of the crowd is, and how the list shows it.
struct Member {
  int site;
  emu::DeviceScenario scenario;
  int picture;
  // How its run ends when every device that needs the upgrade is upgraded at once: its status
  // cell, its picture and its banner afterwards ("" for a device that is not chosen).
  std::string cell = {};
  int pictureAfter = -1;
  std::string bannerAfter = {};
};

class CrowdEndToEnd : public SitesEndToEnd {
 protected:
  // A mixed crowd over the three networks: on the first, a device that needs the upgrade, one
  // up to date and a protected one that needs it; on the second, one that needs it, a newer
  // one and a protected one with another password; on the third, one whose install fails and
  // one that needs the upgrade.
  void StartCrowd() {
    auto add = [this](int site, int n, const char* banner, int picture) -> Member& {
      crowd_.push_back({site, SiteDevice(SiteAt(site), n, banner), picture});
      return crowd_.back();
    };
    const auto upgraded = [](Member& member) {
      member.cell = kUpgradeSucceededText;
      member.pictureAfter = kPictureSame;
      member.bannerAfter = kCarriedBanner;
    };
    upgraded(add(0, 0, kOlder, kPictureOlder));
    add(0, 1, kSame, kPictureSame);
    Member& firstProtected = add(0, 2, "RVQN430 version 0.3.17 (US)", kPictureOlder);
    firstProtected.scenario.password = kFirstPassword;
    upgraded(firstProtected);
    upgraded(add(1, 0, kOlder, kPictureOlder));
    add(1, 1, kNewer, kPictureNewer);
    Member& secondProtected = add(1, 2, kOlder, kPictureOlder);
    secondProtected.scenario.password = kSecondPassword;
    secondProtected.cell = kAccessDeniedText;
    secondProtected.pictureAfter = kPictureOlder;
    secondProtected.bannerAfter = kOlder;
    Member& failing = add(2, 0, "RVQN430 version 0.3.16 (US)", kPictureOlder);
    failing.scenario.installFails = true;
    failing.cell = "Upgrade failed! The VQ7310 runs firmware 0.3.16";
    failing.pictureAfter = kPictureOlder;
    failing.bannerAfter = "RVQN430 version 0.3.16 (US)";
    upgraded(add(2, 1, kOlder, kPictureOlder));
    for (int i = 0; i < kSiteCount; ++i) {
      std::vector<emu::DeviceScenario> devices;
      for (const Member& member : crowd_) {
        if (member.site == i) {
          devices.push_back(member.scenario);
        }
      }
      ASSERT_NO_FATAL_FAILURE(StartSite(i, devices));
    }
  }

  // The adapter column's text for a device of that site.
  std::string AdapterCell(int site) {
    return SiteAt(site).Adapter() + " (" + SiteAt(site).ComputerAddress() + ")";
  }

  std::vector<Member> crowd_;
};

std::vector<std::string> MacsOf(const std::vector<emu::DeviceScenario>& devices) {
  std::vector<std::string> macs;
  for (const emu::DeviceScenario& device : devices) {
    macs.push_back(MacText(device.mac));
  }
  std::sort(macs.begin(), macs.end());
  return macs;
}

// The adapter page lists the three adapters after "All adapters", and a search through one of
// them finds the devices of its site and none of the others'.
TEST_F(SitesEndToEnd, EachAdapterFindsTheDevicesOfItsOwnNetworkAlone) {
  std::vector<std::vector<emu::DeviceScenario>> devices;
  for (int i = 0; i < kSiteCount; ++i) {
    devices.push_back({SiteDevice(SiteAt(i), 0, kOlder), SiteDevice(SiteAt(i), 1, kSame)});
    ASSERT_NO_FATAL_FAILURE(StartSite(i, devices.back()));
  }
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  std::vector<std::string> listed;
  QTreeWidget* adapters = W<Control::AdapterList>();
  for (int row = 0; row < adapters->topLevelItemCount(); ++row) {
    listed.push_back(adapters->topLevelItem(row)->text(0).toStdString());
  }
  EXPECT_EQ(listed,
            std::vector<std::string>({kAllAdaptersText, "10.215.0.1", "10.216.0.1", "10.217.0.1"}));

  // The last site first, so that no order of the adapters hides a search through another.
  for (int i = kSiteCount - 1; i >= 0; --i) {
    SCOPED_TRACE(SiteAt(i).Adapter());
    ASSERT_NO_FATAL_FAILURE(ChooseAdapter(SiteAt(i).ComputerAddress()));
    ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
    ASSERT_NO_FATAL_FAILURE(Search());
    EXPECT_EQ(ListedMacs(), MacsOf(devices[static_cast<std::size_t>(i)]));
    for (int j = 0; j < kSiteCount; ++j) {
      // The search's queries reached its own site's devices alone.
      EXPECT_EQ(SiteAt(j).emulator.Queries(0).empty(), j != i) << "site " << j;
      SiteAt(j).emulator.ClearRecords();
    }
    Click(Control::BackButton);
    ASSERT_EQ(g_currentPage, AdapterPage);
  }
  EXPECT_TRUE(window_->messages.empty());
}

// "All adapters", as the page chooses it, searches the three networks at once: each device is
// listed once, with the adapter that heard it and the picture of its version, and nothing is
// said.
TEST_F(CrowdEndToEnd, AllAdaptersListEveryDeviceOfTheThreeNetworksOnceWithItsAdapter) {
  ASSERT_NO_FATAL_FAILURE(StartCrowd());
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(Search());
  EXPECT_TRUE(window_->messages.empty());
  ASSERT_EQ(Devices()->topLevelItemCount(), static_cast<int>(crowd_.size()));
  for (const Member& member : crowd_) {
    const std::string mac = MacText(member.scenario.mac);
    const int row = RowOfMac(mac);
    ASSERT_GE(row, 0) << mac << " is not listed";
    const QTreeWidgetItem* item = Devices()->topLevelItem(row);
    EXPECT_EQ(item->text(kAddressColumn).toStdString(), member.scenario.address) << mac;
    EXPECT_EQ(item->text(kAdapterColumn).toStdString(), AdapterCell(member.site)) << mac;
    EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), member.picture) << mac;
  }
  Snap("three-adapters-search");
}

std::string Summary(int devices, int succeeded, int failed, int unconfirmed) {
  char text[1024] = {};
  std::snprintf(text, sizeof text, kManySummaryFormat, devices, succeeded, failed, unconfirmed);
  return text;
}

// The whole job for a crowd over three networks: "All adapters" searched, every device that
// needs the upgrade chosen by the select button, one question naming each of them, one
// password prompt whose password is right for one protected device and wrong for the other,
// the runs in parallel, each row with its own end, and one summary of them all.
TEST_F(CrowdEndToEnd, EveryDeviceThatNeedsTheUpgradeIsUpgradedAtOnceEachRowWithItsOwnEnd) {
  ASSERT_NO_FATAL_FAILURE(StartCrowd());
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  ASSERT_NO_FATAL_FAILURE(GoToLocatePage());
  ASSERT_NO_FATAL_FAILURE(Search());
  ASSERT_EQ(Devices()->topLevelItemCount(), static_cast<int>(crowd_.size()));

  Click(Control::SelectOutdatedButton);
  std::vector<std::string> chosen;
  std::vector<std::string> wanted;
  for (const Member& member : crowd_) {
    if (!member.cell.empty()) {
      wanted.push_back(MacText(member.scenario.mac));
    }
  }
  for (int row = 0; row < Devices()->topLevelItemCount(); ++row) {
    if (Devices()->topLevelItem(row)->isSelected()) {
      chosen.push_back(Devices()->topLevelItem(row)->text(kMacColumn).toStdString());
    }
  }
  std::sort(chosen.begin(), chosen.end());
  std::sort(wanted.begin(), wanted.end());
  ASSERT_EQ(chosen, wanted);
  ASSERT_EQ(Text(Control::NextButton), "Upgrade 6 devices >");

  // The one prompt gets the first protected device's password, which the second refuses.
  promptAnswers_ = {{kFirstPassword, true}};
  // The picture: the list while the runs go on, once a first run has ended.
  QTimer pictures;
  bool pictured = false;
  QObject::connect(&pictures, &QTimer::timeout, [&] {
    if (pictured || g_manyRunsLeft == 0) {
      return;
    }
    for (const Member& member : crowd_) {
      const int row = RowOfMac(MacText(member.scenario.mac));
      if (!member.cell.empty() && row >= 0 &&
          Devices()->topLevelItem(row)->text(kStatusColumn).toStdString() == member.cell) {
        pictured = true;
        // The ended row in sight, among the rows still running, as a user would scroll.
        Devices()->scrollToItem(Devices()->topLevelItem(row), QAbstractItemView::PositionAtCenter);
        Snap("multi-device-upgrade");
        return;
      }
    }
  });
  pictures.start(5);
  Click(Control::NextButton);
  const std::string summary = Summary(6, 4, 2, 0);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return g_manyRunsLeft == 0 && g_upgradeRunning == 0 && Enabled(Control::BackButton) &&
               !window_->messages.empty() && window_->messages.back() == summary;
      },
      kWaitMs))
      << "the runs did not end with the summary; messages: " << window_->messages.size();
  pictures.stop();
  // The window is the user's again: a new search, a typed address, or Back.
  for (Control control : {Control::SearchButton, Control::AutoSearchOption,
                          Control::ManualAddressOption, Control::BackButton}) {
    EXPECT_TRUE(Enabled(control)) << static_cast<int>(control);
  }

  // One question, naming each chosen device and no other, then the summary.
  ASSERT_EQ(window_->messages.size(), 2u);
  const std::string& question = window_->messages[0];
  char opening[256] = {};
  std::snprintf(opening, sizeof opening, kManyQuestionFormat, 6);
  EXPECT_EQ(question.rfind(opening, 0), 0u) << question;
  for (const Member& member : crowd_) {
    EXPECT_EQ(question.find(member.scenario.address) != std::string::npos, !member.cell.empty())
        << member.scenario.address << " in: " << question;
  }
  EXPECT_EQ(promptFieldsAtOpen_.size(), 1u);

  for (const Member& member : crowd_) {
    const std::string mac = MacText(member.scenario.mac);
    SCOPED_TRACE(mac + " at " + member.scenario.address);
    const int row = RowOfMac(mac);
    ASSERT_GE(row, 0);
    const QTreeWidgetItem* item = Devices()->topLevelItem(row);
    const emu::Emulator& site = SiteAt(member.site).emulator;
    std::size_t device = 0;
    while (device < site.DeviceCount() && site.Scenario(device).mac != member.scenario.mac) {
      ++device;
    }
    ASSERT_LT(device, site.DeviceCount());
    std::vector<std::string> passwords;
    for (const emu::LoginRecord& login : site.Logins(device)) {
      passwords.push_back(login.password);
    }
    if (member.cell.empty()) {
      // Not chosen: nothing was sent, and the row is as the search left it.
      EXPECT_EQ(item->text(kStatusColumn).toStdString(), "");
      EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), member.picture);
      EXPECT_TRUE(passwords.empty());
      EXPECT_TRUE(site.Uploads(device).empty());
      continue;
    }
    EXPECT_EQ(item->text(kStatusColumn).toStdString(), member.cell);
    EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), member.pictureAfter);
    EXPECT_EQ(site.CurrentBanner(device).value_or(""), member.bannerAfter);
    // The protected devices got the one password typed; the others none.
    EXPECT_EQ(passwords, member.scenario.password.empty()
                             ? std::vector<std::string>{}
                             : std::vector<std::string>{kFirstPassword});
    // The login refused: nothing was uploaded to it.
    EXPECT_EQ(site.Uploads(device).size(), member.cell == kAccessDeniedText ? 0u : 1u);
  }
}

}  // namespace
}  // namespace e2e

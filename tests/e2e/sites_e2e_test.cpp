// The wizard on a computer with three adapters, each to a network of its own with devices on
// it, through the real window: what each adapter's search finds, and what a search from all of
// them at once lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/sites_fixture.h"
#include "wizard/wizard_texts.h"

namespace e2e {
namespace {

constexpr char kOlder[] = "RVQN430 version 0.3.18 (US)";
constexpr char kSame[] = "RVQN430 version 2.1 (Zel  0.3.19)";
constexpr char kNewer[] = "RVQN430 version 0.4.2 (US)";
// The two password-protected devices' passwords: the prompt's one password is the first's.
constexpr char kFirstPassword[] = "alpha7310";
constexpr char kSecondPassword[] = "bravo7310";

// What a device of the crowd is, and how the list shows it.
struct Member {
  int site;
  emu::DeviceScenario scenario;
  int picture;
};

class CrowdEndToEnd : public SitesEndToEnd {
 protected:
  // A mixed crowd over the three networks: on the first, a device that needs the upgrade, one
  // up to date and a protected one that needs it; on the second, one that needs it, a newer
  // one and a protected one with another password; on the third, one whose install fails and
  // one that needs the upgrade.
  void StartCrowd() {
    auto add = [this](int site, int n, const char* banner, int picture) -> emu::DeviceScenario& {
      crowd_.push_back({site, SiteDevice(SiteAt(site), n, banner), picture});
      return crowd_.back().scenario;
    };
    add(0, 0, kOlder, kPictureOlder);
    add(0, 1, kSame, kPictureSame);
    add(0, 2, "RVQN430 version 0.3.17 (US)", kPictureOlder).password = kFirstPassword;
    add(1, 0, kOlder, kPictureOlder);
    add(1, 1, kNewer, kPictureNewer);
    add(1, 2, kOlder, kPictureOlder).password = kSecondPassword;
    add(2, 0, "RVQN430 version 0.3.16 (US)", kPictureOlder).installFails = true;
    add(2, 1, kOlder, kPictureOlder);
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

}  // namespace
}  // namespace e2e

// The wizard on a computer with three adapters, each to a network of its own with devices on
// it, through the real window: what each adapter's search finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/sites_fixture.h"

namespace e2e {
namespace {

// Two devices a site: one that needs the upgrade and one up to date.
std::vector<emu::DeviceScenario> TwoDevicesOf(const Site& site) {
  return {SiteDevice(site, 0, "RVQN430 version 0.3.18 (US)"),
          SiteDevice(site, 1, "RVQN430 version 2.1 (Zel  0.3.19)")};
}

std::vector<std::string> MacsOf(const std::vector<emu::DeviceScenario>& devices) {
  std::vector<std::string> macs;
  for (const emu::DeviceScenario& device : devices) {
    macs.push_back(MacText(device.mac));
  }
  std::sort(macs.begin(), macs.end());
  return macs;
}

// The adapter page lists the three adapters, and a search through one of them finds the
// devices of its site and none of the others'.
TEST_F(SitesEndToEnd, EachAdapterFindsTheDevicesOfItsOwnNetworkAlone) {
  std::vector<std::vector<emu::DeviceScenario>> devices;
  for (int i = 0; i < kSiteCount; ++i) {
    devices.push_back(TwoDevicesOf(SiteAt(i)));
    ASSERT_NO_FATAL_FAILURE(StartSite(i, devices.back()));
  }
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  std::vector<std::string> listed;
  QTreeWidget* adapters = W<Control::AdapterList>();
  for (int row = 0; row < adapters->topLevelItemCount(); ++row) {
    listed.push_back(adapters->topLevelItem(row)->text(0).toStdString());
  }
  EXPECT_EQ(listed, std::vector<std::string>({"10.215.0.1", "10.216.0.1", "10.217.0.1"}));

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

}  // namespace
}  // namespace e2e

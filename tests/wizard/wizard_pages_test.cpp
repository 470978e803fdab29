// The locate page's own behaviour over the recording window: the typed address and the device
// list in step, the search mode, the discovery socket on each showing, the device row handler
// and the Start Search handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/device_search.h"
#include "discovery/discovery_protocol.h"
#include "link/http_connection.h"
#include "platform/socket.h"
#include "platform/thread.h"
#include "tests/app/adapter_fixture.h"
#include "wizard/adapter_page.h"
#include "wizard/device_list.h"
#include "wizard/navigation.h"
#include "wizard/testing/recording_window.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_texts.h"

namespace {

// The boxes stand in the order of the address, first byte first. TypeAddress and the comparisons
// of box texts use the index as the position in the address.
constexpr Control kBoxes[] = {Control::AddressBox1, Control::AddressBox2, Control::AddressBox3,
                              Control::AddressBox4};
constexpr std::uint32_t kComputer = 0x0AD50001u;  // 10.213.0.1
constexpr std::uint32_t kOtherComputer = 0x0AD50002u;

// Three listed devices: 10.0.0.5, 10.0.0.44 and 192.168.1.123.
void ListDevices(RecordingWindow& window) {
  // The table is a global, so rows from an earlier test are wiped before the three are filled in.
  std::memset(g_devices, 0, sizeof g_devices);
  const std::uint32_t addresses[] = {0x0A000005u, 0x0A00002Cu, 0xC0A8017Bu};
  g_deviceCount = 3;
  for (int row = 0; row < 3; ++row) {
    g_devices[row].address = addresses[row];
    // The cells stay empty because these tests look at row numbers and selection only. The list's
    // row number is the index into g_devices.
    window.ListInsertRow(Control::DeviceList, row, "", 0);
  }
}

// Needs four parts, the first byte first. Tests that want Next and the list brought into step call
// SyncManualAddress afterwards.
void TypeAddress(RecordingWindow& window, const std::vector<std::string>& parts) {
  for (int i = 0; i < 4; ++i) {
    window.SetText(kBoxes[i], parts[static_cast<std::size_t>(i)].c_str());
  }
}

// One row gives the text of the four boxes and what SyncManualAddress must make of it; a
// selectedRow of -1 means that no device may stay chosen.
struct SyncCase {
  const char* name;
  std::vector<std::string> boxes;
  bool upgradeEnabled;
  int selectedRow;
};

class SyncManualAddressTest : public testing::TestWithParam<SyncCase> {};

TEST_P(SyncManualAddressTest, TheBoxesEnableUpgradeAndSelectTheListedDevice) {
  const SyncCase& c = GetParam();
  RecordingWindow window;
  ListDevices(window);
  // Row 2 was chosen before.
  window.ListSetRowState(Control::DeviceList, 2, kRowSelected, kRowSelected);
  // The choice is stored twice, as a selected row in the list and in g_selectedDevice. Both are
  // set, so the test starts from a consistent state and sees whether both are changed.
  g_selectedDevice = 2;
  TypeAddress(window, c.boxes);

  SyncManualAddress(window);

  EXPECT_EQ(window.Enabled(Control::NextButton), c.upgradeEnabled);
  EXPECT_EQ(g_selectedDevice, c.selectedRow);
  if (c.selectedRow >= 0) {
    // The list itself keeps one row selected at most.
    EXPECT_EQ(window.RowState(Control::DeviceList, c.selectedRow), kRowSelected);
  } else {
    // With no match each row has to be looked at, because row 2 was selected before and must have
    // been cleared.
    for (int row = 0; row < g_deviceCount; ++row) {
      EXPECT_EQ(window.RowState(Control::DeviceList, row), 0u) << "row " << row;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, SyncManualAddressTest,
    testing::Values(
        SyncCase{"a_listed_device_s_address_selects_its_row", {"10", "0", "0", "5"}, true, 0},
        SyncCase{"a_box_holding_300_gives_the_byte_44", {"10", "0", "0", "300"}, true, 1},
        SyncCase{"a_box_holding_1234_counts_as_123", {"192", "168", "1", "1234"}, true, 2},
        SyncCase{"another_complete_address_selects_no_row", {"10", "0", "0", "6"}, true, -1},
        SyncCase{"an_emptied_box_disables_upgrade_and_clears_the_choice",
                 {"10", "", "0", "5"},
                 false,
                 -1}),
    [](const testing::TestParamInfo<SyncCase>& param) { return param.param.name; });

TEST(LocatePage, ShowingItAgainResetsTheOptionsAndKeepsTheTypedAddress) {
  RecordingWindow window;
  // With no listed devices, the state of Next below depends on the boxes alone.
  g_deviceCount = 0;
  ShowLocatePage(window, true);
  EXPECT_FALSE(window.Enabled(Control::NextButton));

  // The check marks are set by hand, as a click on the manual option would leave them.
  // SetSearchMode with false then does the rest: it disables Start Search and enables the boxes.
  window.SetCheck(Control::AutoSearchOption, false);
  window.SetCheck(Control::ManualAddressOption, true);
  SetSearchMode(window, false);
  EXPECT_FALSE(window.Enabled(Control::SearchButton));
  for (Control box : kBoxes) {
    EXPECT_TRUE(window.Enabled(box)) << ControlName(box);
  }
  TypeAddress(window, {"192", "168", "1", "20"});

  // The second showing has to undo the manual mode but not the typed text.
  ShowLocatePage(window, true);
  EXPECT_TRUE(window.Checked(Control::AutoSearchOption));
  EXPECT_FALSE(window.Checked(Control::ManualAddressOption));
  EXPECT_TRUE(window.Enabled(Control::SearchButton));
  for (Control box : kBoxes) {
    EXPECT_FALSE(window.Enabled(box)) << ControlName(box);
  }
  EXPECT_EQ(window.Text(Control::AddressBox4), "20");
  // The boxes are disabled again, yet the complete address kept in them is enough to enable Next.
  // At the first showing they were empty, and Next was disabled.
  EXPECT_TRUE(window.Enabled(Control::NextButton));
}

// Whether a socket of another program could take that address and port 5200 now.
bool PortIsFree(std::uint32_t address) {
  // The check is made by trying: a bind that succeeds means the port is free. The probe is closed
  // at once, so it does not hold the port itself.
  const SocketHandle probe = SocketCreateUdp();
  // The addresses here are kept in host order, while SocketBind wants network order, hence the
  // conversion.
  const bool free = SocketBind(probe, HostToNet32(address), kDiscoveryLocalPort) == 0;
  SocketClose(probe);
  return free;
}

TEST(LocatePage, EveryShowingOpensTheDiscoverySocketAgainOnTheChosenAdapter) {
  RecordingWindow window;
  g_adapters.searched = {kComputer};
  ShowLocatePage(window, true);
  ASSERT_TRUE(WindowChannel(0).IsOpen());
  EXPECT_FALSE(PortIsFree(kComputer));

  g_adapters.searched = {kOtherComputer};
  ShowLocatePage(window, true);
  EXPECT_TRUE(PortIsFree(kComputer));
  EXPECT_FALSE(PortIsFree(kOtherComputer));
  EXPECT_TRUE(window.Messages().empty());
  CloseSearchChannels();
}

// What keeps the discovery socket from opening on the chosen adapter, and how it ends.
struct BlockedPortCase {
  const char* name;
  // Blocks UDP 5200 on the adapter at that address; returns what unblocks it again.
  std::function<std::function<void()>(std::uint32_t adapter)> block;
  const char* message;
};
void PrintTo(const BlockedPortCase& c, std::ostream* out) {
  *out << c.name;
}

const BlockedPortCase kBlockedPorts[] = {
    {"AnotherProgramHoldsThePort",
     [](std::uint32_t adapter) -> std::function<void()> {
       const SocketHandle other = SocketCreateUdp();
       EXPECT_EQ(SocketBind(other, HostToNet32(adapter), kDiscoveryLocalPort), 0);
       return [other] { SocketClose(other); };
     },
     kDiscoveryPortHeldText},
    {"TheAdapterLostItsAddress",
     [](std::uint32_t) -> std::function<void()> {
       EXPECT_EQ(
           std::system(
               (std::string("ip addr del ") + kSecondAdapterAddress + "/24 dev vqa1").c_str()),
           0);
       return [] {
         EXPECT_EQ(
             std::system(
                 (std::string("ip addr add ") + kSecondAdapterAddress + "/24 dev vqa1").c_str()),
             0);
       };
     },
     kDiscoverySocketFailedText},
};

class BlockedPort : public testing::TestWithParam<BlockedPortCase> {
 protected:
  void SetUp() override {
    g_currentPage = LocatePage;
    ASSERT_TRUE(MakeAdapters(2));
    // The adapter page, the second adapter chosen.
    ShowAdapterPage(window_, true);
    ASSERT_EQ(AdapterRowChosen(window_, 2), 0);
    ASSERT_EQ(g_adapters.searched, std::vector<std::uint32_t>{kSecondAdapterHost});
    ASSERT_TRUE(window_.Enabled(Control::NextButton));
  }
  void TearDown() override { CloseSearchChannels(); }

  RecordingWindow window_;
};

TEST_P(BlockedPort, NextSaysWhyAndStaysOnTheAdapterPageThenNextAgainGoesOn) {
  const std::function<void()> unblock = GetParam().block(kSecondAdapterHost);
  window_.Clear();
  NextPressed(window_);

  EXPECT_EQ(window_.Messages(), std::vector<std::string>({GetParam().message}));
  // The adapter page as it was: nothing but the message and a repaint, the adapter kept.
  EXPECT_EQ(window_.Log(),
            std::vector<std::string>({"MessageBox " + std::string(GetParam().message), "Repaint"}));
  EXPECT_EQ(g_currentPage, AdapterPage);
  EXPECT_EQ(g_adapters.searched, std::vector<std::uint32_t>{kSecondAdapterHost});
  EXPECT_TRUE(window_.Visible(Control::AdapterList));
  EXPECT_TRUE(window_.Enabled(Control::NextButton));
  EXPECT_FALSE(WindowChannel(0).IsOpen());

  unblock();
  window_.Clear();
  NextPressed(window_);
  EXPECT_TRUE(window_.Messages().empty());
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_TRUE(window_.Visible(Control::SearchButton));
  EXPECT_FALSE(PortIsFree(kSecondAdapterHost));
}

TEST_P(BlockedPort, BackFromTheUpgradePageSaysWhyAndShowsTheAdapterPage) {
  NextPressed(window_);
  ASSERT_EQ(g_currentPage, LocatePage);
  ShowUpgradeProgressPage(window_, true);
  CloseSearchChannels();
  const std::function<void()> unblock = GetParam().block(kSecondAdapterHost);
  window_.Clear();
  BackPressed(window_);

  EXPECT_EQ(window_.Messages(), std::vector<std::string>({GetParam().message}));
  EXPECT_EQ(g_currentPage, AdapterPage);
  EXPECT_TRUE(window_.Visible(Control::WelcomeText));
  EXPECT_FALSE(window_.Visible(Control::ProgressBar));
  EXPECT_FALSE(window_.Visible(Control::BackButton));
  unblock();
}

INSTANTIATE_TEST_SUITE_P(Causes, BlockedPort, testing::ValuesIn(kBlockedPorts),
                         [](const testing::TestParamInfo<BlockedPortCase>& param) {
                           return std::string(param.param.name);
                         });

// Two adapters on networks of their own (vqa0 10.214.0.1/24, vqa1 10.214.1.2/24), "All
// adapters" chosen as the adapter page leaves it.
class AllAdapters : public testing::Test {
 protected:
  static constexpr std::uint32_t kSecondHost = 0x0AD60102u;  // 10.214.1.2
  void SetUp() override {
    g_currentPage = AdapterPage;
    ASSERT_TRUE(MakeAdapters(2));
    ASSERT_EQ(
        std::system("ip addr del 10.214.0.2/24 dev vqa1 && ip addr add 10.214.1.2/24 dev vqa1"), 0);
    ShowAdapterPage(window_, true);
    ASSERT_EQ(g_adapters.searched, (std::vector<std::uint32_t>{kFirstAdapterHost, kSecondHost}));
    window_.Clear();
  }
  void TearDown() override { CloseSearchChannels(); }
  RecordingWindow window_;
};

TEST_F(AllAdapters, TheLocatePageOpensAChannelOnEachAdapter) {
  NextPressed(window_);
  EXPECT_TRUE(window_.Messages().empty());
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_EQ(SearchChannels().size(), 2u);
  EXPECT_FALSE(PortIsFree(kFirstAdapterHost));
  EXPECT_FALSE(PortIsFree(kSecondHost));
}

// The port held on one adapter is told, as with one adapter; an adapter whose channel cannot
// open for another reason is left out, and the other one searched.
TEST_F(AllAdapters, APortHeldOnOneAdapterIsToldAndAnAdapterThatCannotOpenIsLeftOut) {
  const SocketHandle other = SocketCreateUdp();
  ASSERT_EQ(SocketBind(other, HostToNet32(kSecondHost), kDiscoveryLocalPort), 0);
  NextPressed(window_);
  EXPECT_EQ(window_.Messages(), std::vector<std::string>({kDiscoveryPortHeldText}));
  EXPECT_EQ(g_currentPage, AdapterPage);
  EXPECT_TRUE(SearchChannels().empty());
  EXPECT_TRUE(PortIsFree(kFirstAdapterHost));
  SocketClose(other);

  ASSERT_EQ(std::system("ip addr del 10.214.1.2/24 dev vqa1"), 0);
  window_.Clear();
  NextPressed(window_);
  EXPECT_TRUE(window_.Messages().empty());
  EXPECT_EQ(g_currentPage, LocatePage);
  ASSERT_EQ(SearchChannels().size(), 1u);
  EXPECT_EQ(SearchChannels()[0]->LocalAddress(), kFirstAdapterHost);
}

struct ChannelCase {
  const char* name;
  std::uint32_t heardOn;  // 0 for a typed address
  std::uint32_t address;
  std::uint32_t channel;  // the adapter of the channel handed to the run
};

TEST_F(AllAdapters, ADevicesRunGoesThroughTheAdapterThatHeardItOrWhoseNetworkHoldsItsAddress) {
  NextPressed(window_);
  ASSERT_EQ(SearchChannels().size(), 2u);
  const ChannelCase cases[] = {
      {"heard on the second adapter", kSecondHost, 0x0AD6000Au, kSecondHost},
      {"heard on the first adapter", kFirstAdapterHost, 0x0AD6010Au, kFirstAdapterHost},
      {"typed, in the second adapter's network", 0, 0x0AD60114u, kSecondHost},
      {"typed, in the first adapter's network", 0, 0x0AD60014u, kFirstAdapterHost},
      {"heard on an adapter no longer searched", 0x0AD60203u, 0x0AD60115u, kSecondHost},
  };
  for (const ChannelCase& c : cases) {
    DeviceRecord record = {};
    record.heardOn[0] = c.heardOn;
    record.address = c.address;
    const DiscoveryChannel* channel = ChannelForDevice(record);
    ASSERT_NE(channel, nullptr) << c.name;
    EXPECT_EQ(channel->LocalAddress(), c.channel) << c.name;
  }
}

struct RowCase {
  const char* name;
  int row;
};

// The choice of a listed row is the next test's.
TEST(DeviceList, ARowPastTheDevicesOrNoRowClearsTheChoiceAndFillsNothing) {
  const RowCase cases[] = {
      {"row past the devices", 3},
      {"no row", -1},
  };
  for (const RowCase& c : cases) {
    RecordingWindow window;
    ListDevices(window);
    ShowLocatePage(window, true);
    g_selectedDevice = 7;
    EXPECT_EQ(DeviceRowChosen(window, c.row), 0) << c.name;
    EXPECT_EQ(g_selectedDevice, -1) << c.name;
    EXPECT_FALSE(window.Enabled(Control::NextButton)) << c.name;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(window.Text(kBoxes[i]), "") << c.name;
    }
  }
  CloseSearchChannels();
}

// The recording window tied as the real one is: each change of a box runs SyncManualAddress,
// and the list keeps one row selected at most.
class SyncingWindow : public RecordingWindow {
 public:
  void EditReplaceAll(Control control, const char* text) override {
    RecordingWindow::EditReplaceAll(control, text);
    SyncManualAddress(*this);
  }
  void ListSetRowState(Control control, int row, unsigned state, unsigned mask) override {
    // The other rows lose their selection only when this call really selects a row: the bit must
    // be set in both state and mask. Clearing a row leaves the others alone.
    if ((state & mask & kRowSelected) != 0) {
      for (int other = 0; other < RowCount(control); ++other) {
        // The base version is called by name, since the override would call itself again. The mask
        // limits the change to the selected bit.
        RecordingWindow::ListSetRowState(control, other, 0, kRowSelected);
      }
    }
    RecordingWindow::ListSetRowState(control, row, state, mask);
  }
};

struct ChoiceCase {
  const char* name;
  std::vector<std::string> typed;  // the boxes before the choice
  // When true, row 1 gets row 0's address. A lookup by address alone could not tell the two apart,
  // but the choice must stay on the row that was clicked.
  bool secondRowSharesTheFirstsAddress;
  int chosen;
  std::vector<std::string> boxes;  // afterwards
};

TEST(DeviceList, AChosenRowIsTheChoiceAndTheOneSelectedRowWhateverTheBoxesHeld) {
  const ChoiceCase cases[] = {
      {"another listed device's address typed",
       {"10", "0", "0", "5"},
       false,
       2,
       {"192", "168", "1", "123"}},
      {"the chosen row's own address typed",
       {"192", "168", "1", "123"},
       false,
       2,
       {"192", "168", "1", "123"}},
      {"an incomplete address typed", {"10", "", "0", "5"}, false, 1, {"10", "0", "0", "44"}},
      {"a row whose address an earlier row has too",
       {"", "", "", ""},
       true,
       1,
       {"10", "0", "0", "5"}},
  };
  for (const ChoiceCase& c : cases) {
    SyncingWindow window;
    ListDevices(window);
    if (c.secondRowSharesTheFirstsAddress) {
      g_devices[1].address = g_devices[0].address;
    }
    TypeAddress(window, c.typed);
    SyncManualAddress(window);

    EXPECT_EQ(DeviceRowChosen(window, c.chosen), 0) << c.name;
    EXPECT_EQ(g_selectedDevice, c.chosen) << c.name;
    EXPECT_TRUE(window.Enabled(Control::NextButton)) << c.name;
    for (int row = 0; row < g_deviceCount; ++row) {
      EXPECT_EQ(window.RowState(Control::DeviceList, row), row == c.chosen ? kRowSelected : 0u)
          << c.name << ", row " << row;
    }
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(window.Text(kBoxes[i]), c.boxes[static_cast<std::size_t>(i)]) << c.name;
    }
  }
}

// The locate page's controls that a search holds, and the window's other state a search shows.
constexpr Control kHeld[] = {Control::AutoSearchOption, Control::ManualAddressOption,
                             Control::SearchButton, Control::BackButton, Control::NextButton};

// Gathers the window state and g_busy into one value, so a whole page state can be compared at
// once and kept by the worker for later.
struct SearchView {
  bool listShown = true;
  bool barShown = false;
  bool statusShown = false;
  std::string status;
  std::vector<bool> heldEnabled;
  int busy = 0;
  // The default comparison covers each member, including ones added later. The output operator
  // below does not follow by itself and has to be extended by hand.
  bool operator==(const SearchView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SearchView& v) {
  out << "list " << v.listShown << ", bar " << v.barShown << ", status " << v.statusShown << " '"
      << v.status << "', busy " << v.busy << ", held enabled";
  for (bool enabled : v.heldEnabled) out << ' ' << enabled;
  return out;
}

SearchView ViewOf(const RecordingWindow& window) {
  SearchView view{window.Visible(Control::DeviceList),
                  window.Visible(Control::ProgressBar),
                  window.Visible(Control::StatusLine),
                  window.Text(Control::StatusLine),
                  {},
                  g_busy};
  for (Control held : kHeld) view.heldEnabled.push_back(window.Enabled(held));
  return view;
}

const SearchView kSearching{
    false, true, true, "Searching network ...", {false, false, false, false, false}, 1};

// A search worker that notes the window as it finds it, then waits until the test releases it.
std::mutex g_workerMutex;
// One condition variable serves all three flags. They are read and written under g_workerMutex,
// and each waiter names the flag it needs.
std::condition_variable g_workerChanged;
bool g_workerStarted = false;
bool g_workerReleased = false;
bool g_workerEnded = false;
SearchView g_viewAtWorkerStart;
WindowOps* g_workerWindow = nullptr;

void HeldSearchWorker(void* window) {
  std::unique_lock lock(g_workerMutex);
  // A void pointer has to be cast back to the type it was made from, here WindowOps; the step down
  // to RecordingWindow follows from there.
  g_workerWindow = static_cast<WindowOps*>(window);
  // The snapshot is the worker's first use of the window, so it shows the page as it was when the
  // thread began.
  g_viewAtWorkerStart = ViewOf(*static_cast<RecordingWindow*>(g_workerWindow));
  g_workerStarted = true;
  g_workerChanged.notify_all();
  // The wait gives up the mutex, which lets the test read the snapshot and later set the release
  // flag. The predicate covers a release that came earlier, and the limit of 30 seconds keeps a
  // failed test from hanging.
  g_workerChanged.wait_for(lock, std::chrono::seconds(30), [] { return g_workerReleased; });
  g_workerEnded = true;
  g_workerChanged.notify_all();
}

class StartSearch : public testing::Test {
 protected:
  void SetUp() override {
    g_workerStarted = g_workerReleased = g_workerEnded = false;
    g_workerWindow = nullptr;
    g_busy = 0;
    g_deviceCount = 0;
    // The locate page with an address typed: Upgrade is usable until Start Search is clicked.
    ShowLocatePage(window_, true);
    window_.Enable(Control::NextButton, true);
    window_.Enable(Control::BackButton, true);
    window_.Clear();
  }
  void TearDown() override {
    {
      std::unique_lock lock(g_workerMutex);
      g_workerReleased = true;
      g_workerChanged.notify_all();
      if (g_workerStarted) {
        g_workerChanged.wait_for(lock, std::chrono::seconds(30), [] { return g_workerEnded; });
      }
    }
    g_searchWorker = nullptr;
    g_searchRunning = 0;
    SetWorkerStartFailsForTesting(false);
    CloseSearchChannels();
  }
  RecordingWindow window_;
};

TEST_F(StartSearch, TheWholePageIsInItsSearchingStateBeforeTheWorkerStarts) {
  g_searchWorker = HeldSearchWorker;
  EXPECT_EQ(SearchPressed(window_), 0);
  // On return, whether or not the worker has begun: a click queued behind this one finds
  // Back, Upgrade, the options and Start Search disabled.
  EXPECT_EQ(ViewOf(window_), kSearching);
  EXPECT_EQ(window_.Log().front(), "WaitCursor 1");
  EXPECT_EQ(g_searchRunning.load(), 1);
  std::unique_lock lock(g_workerMutex);
  ASSERT_TRUE(
      g_workerChanged.wait_for(lock, std::chrono::seconds(30), [] { return g_workerStarted; }));
  EXPECT_EQ(g_viewAtWorkerStart, kSearching);
  EXPECT_EQ(g_workerWindow, static_cast<WindowOps*>(&window_));
}

TEST_F(StartSearch, AWorkerThatCannotStartGivesThePageBackAsASearchsEndDoes) {
  g_searchWorker = HeldSearchWorker;
  SetWorkerStartFailsForTesting(true);
  EXPECT_EQ(SearchPressed(window_), -1);
  const SearchView givenBack{
      true, false, false, "Searching network ...", {true, true, true, true, false}, 0};
  EXPECT_EQ(ViewOf(window_), givenBack);
  const std::vector<std::string> log = window_.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "WaitCursor 0"), log.end());
  EXPECT_EQ(log.back(), "Repaint");
  EXPECT_EQ(g_searchRunning.load(), 0);
}

// The result is -1 as for a failed start, but here the window must not be touched at all: there is
// nothing to give back.
TEST_F(StartSearch, WithoutAWorkerNothingHappens) {
  g_searchWorker = nullptr;
  EXPECT_EQ(SearchPressed(window_), -1);
  EXPECT_TRUE(window_.Calls().empty());
}

}  // namespace

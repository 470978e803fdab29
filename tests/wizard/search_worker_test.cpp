#include "wizard/wizard_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/device_search.h"
#include "link/firmware_images.h"
#include "platform/clock.h"
#include "platform/firewall.h"
#include "tests/app/adapter_fixture.h"
#include "tests/support/device_fixture.h"
#include "wizard/device_list.h"
#include "wizard/testing/recording_window.h"
#include "wizard/wizard_pages.h"

using devicetest::DeviceAddress;
using devicetest::DeviceDotted;
using devicetest::kComputerAddress;
using vq7310emu::DeviceScenario;
using vq7310emu::DiscoveryFault;

namespace {

using Mac = std::array<unsigned char, 6>;

// One second of the system's clock takes 100 ms: a search window 1 s, and a second is still
// long enough that no progress step is missed on a loaded machine.
constexpr int kClockRate = 10;

// A device at 10.213.0.<last> with this MAC address and the banner of 0.3.18.
DeviceScenario Device(int last, const Mac& mac) {
  DeviceScenario device;
  device.address = DeviceDotted(last);
  std::copy(mac.begin(), mac.end(), device.mac.begin());
  return device;
}

bool AllZero(const DeviceRecord& record) {
  DeviceRecord zero;
  std::memset(&zero, 0, sizeof zero);
  return std::memcmp(&record, &zero, sizeof zero) == 0;
}

// The list shows an address as bare upper-case hex digits, so this one is expected there as
// "0016E30A0B0C".
constexpr Mac kMacA = {0x00, 0x16, 0xE3, 0x0A, 0x0B, 0x0C};
constexpr Mac kMacB = {0x00, 0x11, 0xF5, 0x01, 0x02, 0x03};
constexpr Mac kMacC = {0x00, 0x90, 0x96, 0x04, 0x05, 0x06};

// The controls a running search holds still.
constexpr Control kHeld[] = {Control::AutoSearchOption, Control::ManualAddressOption,
                             Control::SearchButton, Control::BackButton, Control::NextButton};

// The recording window that also notes the page as it stood when the bar first moved off 0,
// that is while the search ran.
class SearchWindow : public RecordingWindow {
 public:
  // The test's own thread is inside SearchThread while the search runs, so this override is its
  // chance to look at the page. The base call comes first to keep the log and the bar's position
  // right. Position 0 is passed over, and duringTaken_ keeps later steps from overwriting the
  // snapshot.
  void SetProgress(Control control, int position) override {
    RecordingWindow::SetProgress(control, position);
    if (position > 0 && !duringTaken_) {
      duringTaken_ = true;
      for (Control held : kHeld) heldEnabled_.push_back(Enabled(held));
      listVisible_ = Visible(Control::DeviceList);
      barVisible_ = Visible(Control::ProgressBar);
      statusVisible_ = Visible(Control::StatusLine);
      busy_ = g_busy;
    }
  }
  bool duringTaken_ = false;
  std::vector<bool> heldEnabled_;
  // This and the three fields below start at the opposite of what a running search should show, so
  // a snapshot that was not taken cannot pass for a good one.
  bool listVisible_ = true;
  bool barVisible_ = false;
  bool statusVisible_ = false;
  int busy_ = 0;
};

// The device is taken by value, so the caller's scenario stays as it was and the changed copy is
// returned.
DeviceScenario LateBy(DeviceScenario device, std::uint32_t delayMs) {
  device.discoveryFault = DiscoveryFault::kLate;
  device.discoveryDelayMs = delayMs;
  return device;
}

DeviceScenario OtherModel(DeviceScenario device) {
  // Only the model differs from a normal device, which is enough for the search to leave it out of
  // the list.
  device.model = "VQ7320";
  return device;
}

DeviceScenario Refusing(DeviceScenario device) {
  device.httpFault = vq7310emu::HttpFault::kRefuse;
  return device;
}

// Index of the first log line equal to `line` at or after `from`; -1 when none.
int IndexOf(const std::vector<std::string>& log, const std::string& line, int from = 0) {
  // The comparison is of the whole line. A start index lets a caller ask for order: looking for a
  // message from the position of "Progress ProgressBar 100" finds only one that came at or after
  // it.
  for (int i = from; i < static_cast<int>(log.size()); ++i) {
    if (log[static_cast<std::size_t>(i)] == line) return i;
  }
  return -1;
}

// The search worker of a window on its locate page, from the computer's adapter.
class DeviceSearch : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    SetClockRate(kClockRate);
    // Loaded once, as the program loads it at its start: the devices found are classified
    // against it.
    if (!SlotHoldsImage(g_carriedImage.primary)) {
      ASSERT_EQ(LoadFirmwareImages(), 0);
    }
    // A search that finds nothing asks the service manager and ufw's configuration about the
    // firewall: never this machine's.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vq7310-test-system-bus", 1);
    setenv(kUfwConfigurationVariable, "/nonexistent/vq7310-test-ufw.conf", 1);
    g_adapters.searched = {kComputerAddress};
    g_busy = 0;
  }
  void TearDown() override {
    CloseSearchChannels();
    DeviceFixture::TearDown();
    SetClockRate(1);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    unsetenv(kUfwConfigurationVariable);
  }

  // The page as every search leaves it, whatever it found.
  void ExpectPageRestored(const SearchWindow& window) {
    EXPECT_FALSE(window.Visible(Control::ProgressBar));
    EXPECT_EQ(window.Progress(Control::ProgressBar), 0);
    EXPECT_FALSE(window.Visible(Control::StatusLine));
    EXPECT_TRUE(window.Visible(Control::DeviceList));
    for (Control held : kHeld) {
      // Four of the held controls come back enabled. Next does not, since finding devices is not
      // yet choosing one.
      EXPECT_EQ(window.Enabled(held), held != Control::NextButton) << ControlName(held);
    }
    EXPECT_EQ(g_busy, 0);
    const std::vector<std::string> log = window.Log();
    // The wait cursor has to be the very first call, so the window's log must begin with the
    // search: either the window is new or it has been cleared just before.
    EXPECT_EQ(log.front(), "WaitCursor 1");
    EXPECT_NE(IndexOf(log, "WaitCursor 0"), -1);
  }
};

struct SearchCase {
  const char* name;
  std::vector<DeviceScenario> devices;
  // When true, the test does not call OpenDiscoverySocket, and the search has to cope without a
  // socket.
  bool socketClosed;
  // 0 means that the search ran and found nothing, -1 that it could not be carried out.
  int count;                          // g_deviceCount afterwards
  std::vector<std::string> macCells;  // the list's rows
  bool noDeviceMessage;
};
void PrintTo(const SearchCase& row, std::ostream* out) {
  *out << row.name;
}

// DeviceSearch is already a test fixture, so the parameter is added through WithParamInterface
// instead of TestWithParam, which would bring in a second testing::Test base.
class SearchOutcome : public DeviceSearch, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchOutcome, HoldsThePageStillThenGivesItBack) {
  const SearchCase& row = GetParam();
  for (const auto& device : row.devices) ASSERT_GE(emulator_.AddDevice(device), 0);
  ASSERT_EQ(emulator_.Start(), 0) << "the emulator cannot start";
  if (!row.socketClosed) {
    ASSERT_EQ(WindowChannel(0).Open(g_adapters.searched[0]), 0);
  }
  g_selectedDevice = 0;
  SearchWindow window;

  SearchThread(&window);

  // While it ran.
  ASSERT_TRUE(window.duringTaken_);
  EXPECT_EQ(window.heldEnabled_, std::vector<bool>(std::size(kHeld), false));
  EXPECT_FALSE(window.listVisible_);
  EXPECT_TRUE(window.barVisible_);
  EXPECT_TRUE(window.statusVisible_);
  EXPECT_EQ(window.busy_, 1);

  // What it found.
  EXPECT_EQ(g_deviceCount, row.count);
  std::vector<std::string> cells;
  for (int i = 0; i < window.RowCount(Control::DeviceList); ++i) {
    cells.push_back(window.Cell(Control::DeviceList, i, kMacColumn));
  }
  EXPECT_EQ(cells, row.macCells);
  EXPECT_EQ(g_selectedDevice, 0) << "the search changed the chosen row";

  // The bar: 50 at the window's end, 100 once the probes are done, the message while it
  // stands at 100, then back to 0.
  const std::vector<std::string> log = window.Log();
  const int atHundred = IndexOf(log, "Progress ProgressBar 100");
  ASSERT_NE(atHundred, -1);
  if (!row.socketClosed) {
    const int atFifty = IndexOf(log, "Progress ProgressBar 50");
    EXPECT_NE(atFifty, -1);
    EXPECT_LT(atFifty, atHundred);
  }
  const std::vector<std::string> expectedMessages =
      row.noDeviceMessage ? std::vector<std::string>{kNoDevicesFoundText}
                          : std::vector<std::string>{};
  EXPECT_EQ(window.Messages(), expectedMessages);
  if (row.noDeviceMessage) {
    const int message = IndexOf(log, std::string("MessageBox ") + kNoDevicesFoundText, atHundred);
    EXPECT_NE(message, -1);
    EXPECT_NE(IndexOf(log, "Progress ProgressBar 0", message), -1);
  }
  ExpectPageRestored(window);
}

INSTANTIATE_TEST_SUITE_P(
    Searches, SearchOutcome,
    ::testing::Values(
        SearchCase{"no device on the network: the message, an empty list", {}, false, 0, {}, true},
        SearchCase{"a device that fails the probe is not listed",
                   {OtherModel(Device(2, kMacA))},
                   false,
                   0,
                   {},
                   true},
        SearchCase{"two devices are listed in the order of their answers",
                   {LateBy(Device(2, kMacA), 3000), Device(3, kMacB)},
                   false,
                   2,
                   {"0011F5010203", "0016E30A0B0C"},
                   false},
        SearchCase{"a device that answered but whose page could not be read is listed",
                   {Refusing(Device(2, kMacA))},
                   false,
                   1,
                   {"0016E30A0B0C"},
                   false},
        SearchCase{"a closed discovery socket lists nothing and says nothing",
                   {Device(2, kMacA)},
                   true,
                   -1,
                   {},
                   false}));

TEST_F(DeviceSearch, ASecondSearchReplacesTheFirstOnesTableAndList) {
  StartDevices({Device(2, kMacA), Device(3, kMacB)}, WindowChannel(0));
  SearchWindow window;
  SearchThread(&window);
  ASSERT_EQ(g_deviceCount, 2);
  ASSERT_EQ(window.RowCount(Control::DeviceList), 2);

  // The network now holds another device only.
  emulator_.Stop();
  vq7310emu::Emulator second;
  ASSERT_GE(second.AddDevice(Device(4, kMacC)), 0);
  ASSERT_EQ(second.Start(), 0) << "the emulator cannot start";
  window.Clear();
  SearchThread(&window);
  second.Stop();

  EXPECT_EQ(g_deviceCount, 1);
  EXPECT_EQ(window.RowCount(Control::DeviceList), 1);
  EXPECT_EQ(window.Cell(Control::DeviceList, 0, kMacColumn), "009096040506");
  EXPECT_EQ(g_devices[0].address, DeviceAddress(4));
  EXPECT_TRUE(AllZero(g_devices[1])) << "the first search's second row is left in the table";
  // The old rows go before anything is asked of the network.
  const std::vector<std::string> log = window.Log();
  const int cleared = IndexOf(log, "ListDeleteAll DeviceList");
  ASSERT_NE(cleared, -1);
  for (int i = 0; i < cleared; ++i) {
    EXPECT_EQ(log[static_cast<std::size_t>(i)].rfind("Progress", 0), std::string::npos);
  }
  ExpectPageRestored(window);
}

// One adapter of two searched, nothing found: the message names it and says how to search
// from another adapter or from all of them.
TEST_F(DeviceSearch, NothingFoundFromOneOfTwoAdaptersSaysHowToSearchFromAllOfThem) {
  ASSERT_TRUE(MakeAdapters(2));
  g_adapters.searched = {kFirstAdapterHost};
  ASSERT_EQ(WindowChannel(0).Open(kFirstAdapterHost), 0);
  SearchWindow window;
  SearchThread(&window);
  EXPECT_EQ(g_deviceCount, 0);
  ASSERT_EQ(window.Messages().size(), 1u);
  const std::string message = window.Messages()[0];
  const std::string ending = "press Back to choose another, or \"All adapters\".";
  EXPECT_EQ(message.rfind(kNoDevicesFoundText, 0), 0u) << message;
  EXPECT_NE(message.find("vqa0 (10.214.0.1)"), std::string::npos) << message;
  EXPECT_EQ(message.substr(message.size() - ending.size()), ending) << message;
}

// ---- What the user is told when nothing is found.

struct CauseCase {
  const char* name;
  FirewallService firewall;
  int adapters;
  // The first two paragraphs are the same in each case and are written out in the test; this holds
  // what must follow them, in order.
  std::vector<std::string> paragraphsAfterTheFirstTwo;
};
void PrintTo(const CauseCase& row, std::ostream* out) {
  *out << row.name;
}

class NoDevicesFound : public ::testing::TestWithParam<CauseCase> {};

TEST_P(NoDevicesFound, NamesEachLikelyCauseAfterThePlainMessage) {
  const CauseCase& row = GetParam();
  std::string expected =
      "No VQ7310 devices were detected on the network\n\nPlease check that your VQ7310 is "
      "powered on and is connected to the same network as this computer.";
  for (const std::string& paragraph : row.paragraphsAfterTheFirstTwo) {
    // A blank line separates the paragraphs, and nothing follows the last one. A missing separator
    // or an extra one at the end fails the comparison.
    expected += "\n\n" + paragraph;
  }
  EXPECT_EQ(NoDevicesFoundMessage(row.firewall, row.adapters), expected);
}

const std::string kFirewalld =
    "This computer's firewall (firewalld) is running and probably drops the answers of the "
    "devices, which come to UDP port 5200. This command opens that port until the firewall is "
    "restarted:\n\nsudo firewall-cmd --add-port=5200/udp";
const std::string kUfw =
    "This computer's firewall (ufw) is enabled and probably drops the answers of the devices, "
    "which come to UDP port 5200. This command opens that port:\n\nsudo ufw allow 5200/udp";
const std::string kOtherAdapter =
    "This computer has more than one network adapter, and the one chosen on the first page may "
    "not be the one on the network of your VQ7310: press Back to choose another.";

// The hint about another adapter appears from two adapters upwards; with 0 or 1 there is no other
// to choose. When both causes apply, the firewall comes first. The names are used directly as test
// names, so they contain letters only.
INSTANTIATE_TEST_SUITE_P(
    Causes, NoDevicesFound,
    ::testing::Values(CauseCase{"NoFirewallAndOneAdapter", FirewallService::kNone, 1, {}},
                      CauseCase{"NoAdapterAtAll", FirewallService::kNone, 0, {}},
                      CauseCase{"Firewalld", FirewallService::kFirewalld, 1, {kFirewalld}},
                      CauseCase{
                          "UfwAndTwoAdapters", FirewallService::kUfw, 2, {kUfw, kOtherAdapter}},
                      CauseCase{"ThreeAdapters", FirewallService::kNone, 3, {kOtherAdapter}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace

namespace {

// More devices than the list has rows: the list is full, and the user is told how many more
// were found and where to see them all.
TEST_F(DeviceSearch, MoreDevicesThanTheListHasRowsFillItAndSayHowManyAreNotShown) {
  constexpr int kDevices = kMaxDevices + 44;
  for (int k = 0; k < kDevices; ++k) {
    DeviceScenario device;
    device.address = vq7310emu::NthAddress("10.213.0.2", static_cast<std::uint32_t>(k));
    device.mac = {0x00, 0x16, 0xE3, 0x10, 0x00, 0x00};
    device.mac[4] = static_cast<std::uint8_t>(k >> 8);
    device.mac[5] = static_cast<std::uint8_t>(k & 0xFF);
    ASSERT_GE(emulator_.AddDevice(device), 0);
  }
  ASSERT_EQ(emulator_.Start(), 0) << "the emulator cannot start";
  ASSERT_EQ(WindowChannel(0).Open(g_adapters.searched[0]), 0);
  SearchWindow window;

  SearchThread(&window);

  EXPECT_EQ(g_deviceCount, kMaxDevices);
  EXPECT_EQ(window.RowCount(Control::DeviceList), kMaxDevices);
  EXPECT_EQ(window.Messages(),
            std::vector<std::string>{
                "The search found 300 devices, more than this list can show: the first 256 are "
                "listed, and 44 are not shown.\n\nThe command-line tool lists every device "
                "found: vq7310ctl list"});
  ExpectPageRestored(window);
}

}  // namespace

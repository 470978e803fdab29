// The search through the real window: Start Search clicked on the locate page, the search
// worker listening and probing on its own thread while the window's event loop runs its calls,
// against emulated devices; then the page given back. The checks before an upgrade, on their
// worker, the same way. Under the thread sanitizer this is the test of the search worker's and
// the checks' worker's hand-off to the window.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/device_search.h"
#include "discovery/discovery_protocol.h"
#include "link/firmware_images.h"
#include "link/http_connection.h"
#include "platform/clock.h"
#include "platform/firewall.h"
#include "tests/app/qt_test_window.h"
#include "tools/emulator/emulator.h"
#include "upgrade/upgrade_sequence.h"
#include "wizard/device_list.h"
#include "wizard/navigation.h"
#include "wizard/testing/recording_window.h"
#include "wizard/upgrade_checks.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_workers.h"

namespace {

constexpr std::uint32_t kComputerAddress = (10u << 24) | (213u << 16) | 1u;
// A second of the system's clock in 100 ms: the search window lasts one second.
constexpr int kClockRate = 10;

std::atomic<bool> g_searchEnded{false};

// The search worker that Start Search starts, and a note that it has returned.
void NotingSearchWorker(void* window) {
  SearchThread(window);
  g_searchEnded = true;
}

vq7310emu::DeviceScenario Device(int last, const char* model = "VQ7310") {
  vq7310emu::DeviceScenario device;
  device.address = "10.213.0." + std::to_string(last);
  device.mac = {0x00, 0x16, 0xE3, 0x00, 0x00, static_cast<std::uint8_t>(last)};
  device.model = model;
  return device;
}

struct SearchCase {
  const char* name;
  std::vector<vq7310emu::DeviceScenario> devices;
  std::set<std::string> listed;  // the addresses the list shows
};
void PrintTo(const SearchCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowSearch : public testing::TestWithParam<SearchCase> {
 protected:
  void SetUp() override {
    TestApplication();
    SetClockRate(kClockRate);
    g_adapters.searched = {kComputerAddress};
    std::strcpy(g_carriedImage.primaryVersion, "0.3.19");
    // A search that finds nothing asks the service manager and ufw's configuration about the
    // firewall: never this machine's.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vq7310-test-system-bus");
    qputenv(kUfwConfigurationVariable, "/nonexistent/vq7310-test-ufw.conf");
  }
  void TearDown() override {
    g_searchWorker = SearchThread;
    CloseSearchChannels();
    emulator_.Stop();
    SetClockRate(1);
  }
  vq7310emu::Emulator emulator_;
};

TEST_P(WindowSearch, ListsTheDevicesThatPassTheProbeAndGivesThePageBack) {
  const SearchCase& c = GetParam();
  for (const auto& device : c.devices) {
    ASSERT_GE(emulator_.AddDevice(device), 0);
  }
  ASSERT_EQ(emulator_.Start(), 0) << "the emulator cannot start";
  AnsweringWindow window;
  window.OnInitDialog();
  g_adapters.searched = {kComputerAddress};
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ShowLocatePage(window, true);
  ASSERT_TRUE(WindowChannel(0).IsOpen());
  // The namespace lists no adapter, which the adapter page has told.
  window.messages.clear();
  window.onGuiThread.clear();

  g_searchEnded = false;
  g_searchWorker = NotingSearchWorker;
  auto* search = window.Widget<Control::SearchButton>();
  QTest::mouseClick(search, Qt::LeftButton);
  bool heldDuringSearch = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!g_searchEnded && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (window.Widget<Control::ProgressBar>()->isVisible()) {
      heldDuringSearch = !search->isEnabled() &&
                         !window.ControlWidget(Control::BackButton)->isEnabled() &&
                         !window.ControlWidget(Control::AutoSearchOption)->isEnabled();
    }
  }
  ASSERT_TRUE(g_searchEnded) << "the search did not end";
  QCoreApplication::processEvents();
  EXPECT_TRUE(heldDuringSearch);

  auto* list = window.Widget<Control::DeviceList>();
  ASSERT_EQ(g_deviceCount, static_cast<int>(c.listed.size()));
  ASSERT_EQ(list->topLevelItemCount(), g_deviceCount);
  std::set<std::string> shown;
  for (int row = 0; row < list->topLevelItemCount(); ++row) {
    shown.insert(list->topLevelItem(row)->text(kAddressColumn).toStdString());
  }
  EXPECT_EQ(shown, c.listed);
  if (c.listed.empty()) {
    EXPECT_EQ(window.messages, std::vector<std::string>{kNoDevicesFoundText});
  } else {
    EXPECT_TRUE(window.messages.empty());
  }
  EXPECT_EQ(window.onGuiThread, std::vector<bool>(window.messages.size(), true));

  // The page as it was, Next still disabled, the bar back at 0 and hidden.
  EXPECT_TRUE(list->isVisible());
  EXPECT_FALSE(window.Widget<Control::ProgressBar>()->isVisible());
  EXPECT_EQ(window.Widget<Control::ProgressBar>()->value(), 0);
  EXPECT_FALSE(window.ControlWidget(Control::StatusLine)->isVisible());
  for (Control control : {Control::AutoSearchOption, Control::ManualAddressOption,
                          Control::SearchButton, Control::BackButton}) {
    EXPECT_TRUE(window.ControlWidget(control)->isEnabled()) << ControlName(control);
  }
  EXPECT_FALSE(window.ControlWidget(Control::NextButton)->isEnabled());
  EXPECT_EQ(g_busy, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Networks, WindowSearch,
    testing::Values(SearchCase{"TwoDevicesAndOneOfAnotherModel",
                               {Device(2), Device(3), Device(4, "VQ7320")},
                               {"10.213.0.2", "10.213.0.3"}},
                    SearchCase{"OnlyADeviceOfAnotherModel", {Device(2, "VQ7320")}, {}}),
    [](const testing::TestParamInfo<SearchCase>& param) { return param.param.name; });

// Upgrade > on a typed address: the checks' worker asks the device and the window's thread
// shows the question; or, against a device that never answers, Back gives the page back while
// the worker still waits, and the worker then ends without another window call.
struct CheckCase {
  const char* name;
  vq7310emu::HttpFault fault;
  bool back;  // Back is pressed while the check waits
  std::vector<std::string> messages;
};
void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << c.name;
}

class WindowCheck : public testing::TestWithParam<CheckCase> {
 protected:
  void SetUp() override {
    TestApplication();
    SetClockRate(kClockRate);
    g_adapters.searched = {kComputerAddress};
    std::strcpy(g_carriedImage.primaryVersion, "0.3.19");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vq7310-test-system-bus");
  }
  void TearDown() override {
    CloseSearchChannels();
    emulator_.Stop();
    SetClockRate(1);
  }
  vq7310emu::Emulator emulator_;
};

TEST_P(WindowCheck, RunsOnItsWorkerAndReachesTheWindowOnlyThroughItsCalls) {
  const CheckCase& c = GetParam();
  vq7310emu::DeviceScenario device = Device(2);
  device.httpFault = c.fault;
  ASSERT_GE(emulator_.AddDevice(device), 0);
  ASSERT_EQ(emulator_.Start(), 0) << "the emulator cannot start";
  AnsweringWindow window;
  window.OnInitDialog();
  g_adapters.searched = {kComputerAddress};
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ShowLocatePage(window, true);
  SetSearchMode(window, false);
  const char* parts[] = {"10", "213", "0", "2"};
  for (int i = 0; i < 4; ++i) window.EditReplaceAll(kAddressBoxes[i], parts[i]);
  g_selectedDevice = -1;
  window.messages.clear();
  window.onGuiThread.clear();
  window.answers = {MessageChoice::kCancel};

  NextPressed(window);
  EXPECT_TRUE(UpgradeChecksRunning());
  if (c.back) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !emulator_.Connections(0).empty(); }, 10000));
    BackPressed(window);
    EXPECT_EQ(g_currentPage, LocatePage);
  }
  ASSERT_TRUE(
      QTest::qWaitFor([] { return !UpgradeChecksRunning() && g_upgradeChecksAlive == 0; }, 30000));
  QCoreApplication::processEvents();

  EXPECT_EQ(window.messages, c.messages);
  EXPECT_EQ(window.onGuiThread, std::vector<bool>(window.messages.size(), true));
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_TRUE(window.ControlWidget(Control::BackButton)->isEnabled());
  EXPECT_EQ(g_busy, 0);
  EXPECT_EQ(g_upgradeRunning, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, WindowCheck,
    testing::Values(CheckCase{"ADeviceThatAnswersIsAskedAbout",
                              vq7310emu::HttpFault::kNone,
                              false,
                              {"Are you sure you want to upgrade your VQ7310 \"10.213.0.2\"?"}},
                    CheckCase{"ADeviceThatNeverAnswersIsLeftByBack",
                              vq7310emu::HttpFault::kNeverAnswer,
                              true,
                              {}}),
    [](const testing::TestParamInfo<CheckCase>& param) { return param.param.name; });

}  // namespace

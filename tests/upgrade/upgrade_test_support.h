// What the upgrade tests share: the emulated devices on the test namespace's addresses, the
// carried image, a faster clock, and no login manager or firewall of this machine to ask. Each
// test builds the values it runs: an upgrade run handed to the upgrade worker or to the chain
// before it, a search on a channel, and the window's state only where it exercises the wizard
// (Upgrade > pressed, the search worker's list), as the wizard leaves it on its locate page.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "discovery/device_probe.h"
#include "discovery/device_record.h"
#include "discovery/device_search.h"
#include "discovery/discovery_protocol.h"
#include "link/device_requests.h"
#include "link/firmware_images.h"
#include "link/http_connection.h"
#include "platform/clock.h"
#include "platform/firewall.h"
#include "platform/socket.h"
#include "platform/thread.h"
#include "tests/platform/platform_test_support.h"
#include "tests/support/device_fixture.h"
#include "tools/emulator/emulator.h"
#include "upgrade/preflight.h"
#include "upgrade/upgrade_sequence.h"
#include "wizard/device_list.h"
#include "wizard/navigation.h"
#include "wizard/testing/recording_window.h"
#include "wizard/upgrade_checks.h"
#include "wizard/upgrade_start.h"
#include "wizard/window_sink.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_workers.h"

namespace upgradetest {

using SteadyClock = std::chrono::steady_clock;
using devicetest::DeviceAddress;
using devicetest::DeviceDotted;
using devicetest::kComputerAddress;

// A system second takes 50 ms: a targeted search window 1.5 s, the install wait 3 s.
inline constexpr int kClockRate = 20;
// A system bus that does not exist, so that no test asks this machine's login manager.
inline constexpr char kMissingSystemBus[] = "unix:path=/nonexistent/vq7310-test-system-bus";
inline constexpr char kMissingUfwConfiguration[] = "/nonexistent/vq7310-test-ufw.conf";

// A device at 10.213.0.<last> with MAC 00:16:E3:0A:0B:<last> and the banner of 0.3.18.
inline vq7310emu::DeviceScenario Device(int last) {
  vq7310emu::DeviceScenario device;
  device.address = DeviceDotted(last);
  device.mac = {0x00, 0x16, 0xE3, 0x0A, 0x0B, static_cast<std::uint8_t>(last)};
  return device;
}

// The record the checks leave for a typed device at `address`, as the page of `device` gives
// it (no version when its banner has none), classified.
inline DeviceRecord TypedRecord(std::uint32_t address, const vq7310emu::DeviceScenario& device) {
  DeviceRecord record;
  ClearDeviceRecord(&record);
  record.address = address;
  std::copy(device.mac.begin(), device.mac.end(), record.mac);
  if (!device.bannerValue && device.banner) {
    (void)ExtractBannerVersion(device.banner->c_str(), record.versionText);
  }
  ClassifyVersion(&record);
  return record;
}

// The recording window with a hook that runs whenever the status line's text is set, on the
// thread that sets it: a test can change what the device does at that step.
class HookedWindow : public RecordingWindow {
 public:
  void SetText(Control control, const char* text) override {
    RecordingWindow::SetText(control, text);
    if (control == Control::StatusLine && onStatus_) {
      onStatus_(text);
    }
  }
  void OnStatus(std::function<void(const std::string&)> hook) { onStatus_ = std::move(hook); }

  // The status line's texts, in order.
  [[nodiscard]] std::vector<std::string> StatusTexts() const {
    std::vector<std::string> texts;
    for (const WindowCall& call : Calls()) {
      if (call.op == "SetText" && call.control == Control::StatusLine) texts.push_back(call.text);
    }
    return texts;
  }
  // The progress positions set while each status text stood, in order: {text, positions}.
  // Positions set before the first status text go under "".
  [[nodiscard]] std::vector<std::pair<std::string, std::vector<int>>> ProgressByStatus() const {
    std::vector<std::pair<std::string, std::vector<int>>> segments{{"", {}}};
    for (const WindowCall& call : Calls()) {
      if (call.op == "SetText" && call.control == Control::StatusLine) {
        segments.push_back({call.text, {}});
      } else if (call.op == "Progress") {
        segments.back().second.push_back(call.value);
      }
    }
    return segments;
  }
  // The last wait cursor state set: 1 on, 0 off, -1 never set.
  [[nodiscard]] int LastWaitCursor() const {
    int state = -1;
    for (const WindowCall& call : Calls()) {
      if (call.op == "WaitCursor") state = call.value;
    }
    return state;
  }

 private:
  std::function<void(const std::string&)> onStatus_;
};

// What a run tells the window, as the upgrade worker's sink tells it, with each step it told
// noted in order.
class StepSink : public WindowSink {
 public:
  using WindowSink::WindowSink;
  void Step(UpgradeStep step) override {
    WindowSink::Step(step);
    std::lock_guard lock(mutex_);
    steps_.push_back(step);
  }
  [[nodiscard]] std::vector<UpgradeStep> Steps() const {
    std::lock_guard lock(mutex_);
    return steps_;
  }
  // The last step told; kStart when none was.
  [[nodiscard]] UpgradeStep LastStep() const {
    std::lock_guard lock(mutex_);
    return steps_.empty() ? UpgradeStep::kStart : steps_.back();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<UpgradeStep> steps_;
};

class UpgradeTest : public devicetest::DeviceFixture {
 protected:
  void SetUp() override {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", kMissingSystemBus, 1);
    setenv(kUfwConfigurationVariable, kMissingUfwConfiguration, 1);
    SetClockRate(kClockRate);
    // Loaded once, as the program loads it at its start.
    if (!SlotHoldsImage(g_carriedImage.primary)) {
      ASSERT_EQ(LoadFirmwareImages(), 0);
    }
    ASSERT_STREQ(g_carriedImage.primaryVersion, "0.3.19");
  }
  void TearDown() override {
    EXPECT_TRUE(WaitForChecks()) << "the checks' worker is still running";
    EXPECT_TRUE(WaitForWorker()) << "the upgrade worker is still running";
    SetWorkerStartFailsForTesting(false);
    CloseSearchChannels();
    channel_.Close();
    if (alternateCarried_) g_carriedImage.alternate = {};
    DeviceFixture::TearDown();
    ResetPlatformState();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    unsetenv(kUfwConfigurationVariable);
  }

  // StartDevices(devices, channel_): the devices, and the test's own channel for a run or a
  // search made without the window.
  using DeviceFixture::StartDevices;
  // Starts the emulator with these devices, and the window as the wizard leaves it when it
  // shows the locate page from the computer's adapter: its channel open there with nothing
  // heard yet, no device listed, chosen or typed. The test fails when the devices or the
  // channel cannot start.
  void StartDevices(std::initializer_list<vq7310emu::DeviceScenario> devices) {
    g_adapters.searched = {kComputerAddress};
    CloseSearchChannels();
    WindowChannel(0).ForgetSearchAnswers();
    DeviceFixture::StartDevices(devices, WindowChannel(0), kComputerAddress);
    ForgetListedDevices(window_);
    ClearDeviceRecord(&g_manualDevice);
    g_currentPage = LocatePage;
    window_.Clear();
  }

  // The program carries this alternate image until the test ends.
  void CarryAlternateImage(const std::vector<unsigned char>& image) {
    g_carriedImage.alternate = {image.data(), static_cast<std::int32_t>(image.size())};
    alternateCarried_ = true;
  }

  // A search as Start Search runs it, then the user's pick of `row`, which fills the boxes.
  // Afterwards the window's calls and the devices' records start empty.
  void SearchAndChoose(int row, int expectedCount = 1) {
    RunListedSearch(window_);
    ASSERT_EQ(g_deviceCount, expectedCount) << "the search did not list the devices";
    DeviceRowChosen(window_, row);
    ASSERT_EQ(g_selectedDevice, row);
    window_.Clear();
    emulator_.ClearRecords();
  }

  // The user types an address; no row is chosen.
  void TypeAddress(const char* box1, const char* box2, const char* box3, const char* box4) {
    window_.EditReplaceAll(Control::AddressBox1, box1);
    window_.EditReplaceAll(Control::AddressBox2, box2);
    window_.EditReplaceAll(Control::AddressBox3, box3);
    window_.EditReplaceAll(Control::AddressBox4, box4);
    g_selectedDevice = -1;
    window_.Clear();
  }

  // The run the checks hand the upgrade worker for the device of list row `row`, or for the
  // typed device (row -1, g_manualDevice): at its address, from the window's channel, told to
  // the window through sink_, which shows the device read again in that row.
  void PrepareRun(std::int32_t row) {
    DeviceRecord& record = row >= 0 ? g_devices[row] : g_manualDevice;
    run_.device = record;
    run_.listed = row >= 0;
    run_.address = record.address;
    run_.channel = &WindowChannel(0);
    run_.sink = &sink_;
    sink_.ShowDeviceIn(&record, row);
  }
  // The upgrade worker's body for run_, on the test's thread, as StartUpgrade starts it.
  void RunWorker() {
    g_upgradeRunning = 1;
    RunUpgradeWorker(window_, run_);
  }

  // run_ for the first device a search on channel_ found, as a listed device is run, told to
  // the window through sink_; the search's requests are forgotten. The test fails when the
  // search does not find `expectedCount` devices.
  void ListedRunFromSearch(std::size_t expectedCount = 1) {
    RunJournal journal;
    SilentSink quiet;
    SearchFindings found;
    ASSERT_EQ(RunSearch(channel_, journal, quiet, &found), 0);
    ASSERT_EQ(found.devices.size(), expectedCount) << "the search did not find the devices";
    run_.device = found.devices[0];
    run_.listed = true;
    run_.address = run_.device.address;
    run_.channel = &channel_;
    run_.sink = &sink_;
    emulator_.ClearRecords();
  }

  // Upgrade > pressed, its checks on the test's thread: the checks, the question and the login
  // (PrepareUpgrade up to the start of the upgrade worker). 0 when they handed a run on, which
  // handed_ then holds.
  int CheckUpgradePressed() { return CheckUpgrade(window_, ChosenDevice(), &handed_); }
  // The run the checks handed on, given to the upgrade worker's body on the test's thread as
  // StartUpgrade gives it: told to the window, which shows the device read again in its row.
  void RunHanded() {
    ASSERT_NE(handed_.run, nullptr) << "the checks handed no run on";
    StepSink sink(window_, &handed_.run->journal);
    sink.ShowDeviceIn(handed_.row >= 0 ? &g_devices[handed_.row] : &g_manualDevice, handed_.row);
    handed_.run->sink = &sink;
    g_upgradeRunning = 1;
    RunUpgradeWorker(window_, *handed_.run);
    handed_.run->sink = nullptr;
  }

  // True once the checks' worker that Upgrade > started has ended.
  static bool WaitForChecks(std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = SteadyClock::now() + limit;
    while (g_upgradeChecksAlive != 0) {
      if (SteadyClock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // True once a worker started by the pre-flight has given the window back.
  static bool WaitForWorker(std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto end = SteadyClock::now() + limit;
    while (g_upgradeRunning != 0) {
      if (SteadyClock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // The connections device 0 saw, once `count` of them are complete.
  std::vector<vq7310emu::ConnectionRecord> Connections(std::size_t device, std::size_t count) {
    EXPECT_TRUE(emulator_.WaitForConnections(device, count, std::chrono::seconds(5)));
    return emulator_.Connections(device);
  }

  HookedWindow window_;
  // The channel of a run or a search made without the window.
  DiscoveryChannel channel_;
  UpgradeRun run_;
  StepSink sink_{window_, &run_.journal};
  UpgradeTarget handed_;

 private:
  bool alternateCarried_ = false;
};

}  // namespace upgradetest

// What the upgrade tests share: the computer and the emulated devices on the test namespace's
// addresses, the carried image loaded, the discovery socket open, a faster clock, the recording
// window as the owner of message boxes and the password prompt, and no login manager to ask.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/device_search.h"
#include "discovery/discovery_protocol.h"
#include "link/device_requests.h"
#include "link/firmware_images.h"
#include "link/http_connection.h"
#include "platform/clock.h"
#include "platform/firewall.h"
#include "wizard/message_box.h"
#include "platform/socket.h"
#include "wizard/testing/recording_window.h"
#include "platform/thread.h"
#include "tests/platform/platform_test_support.h"
#include "tools/emulator/emulator.h"
#include "upgrade/preflight.h"
#include "upgrade/upgrade_sequence.h"
#include "wizard/navigation.h"
#include "wizard/upgrade_checks.h"
#include "wizard/upgrade_start.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_workers.h"

namespace upgradetest {

using SteadyClock = std::chrono::steady_clock;

// The computer, host byte order, as the adapter page stores it.
inline constexpr std::uint32_t kComputerAddress = (10u << 24) | (213u << 16) | 1u;
// A system second takes 50 ms: a targeted search window 1.5 s, the install wait 3 s.
inline constexpr int kClockRate = 20;
// A system bus that does not exist, so that no test asks this machine's login manager.
inline constexpr char kMissingSystemBus[] = "unix:path=/nonexistent/vq7310-test-system-bus";
inline constexpr char kMissingUfwConfiguration[] = "/nonexistent/vq7310-test-ufw.conf";

// 10.213.0.<last>, host byte order.
inline std::uint32_t DeviceAddress(int last) {
  return (10u << 24) | (213u << 16) | static_cast<std::uint32_t>(last);
}
inline std::string DeviceDotted(int last) {
  return "10.213.0." + std::to_string(last);
}

// A device at 10.213.0.<last> with MAC 00:16:E3:0A:0B:<last> and the banner of 0.3.18.
inline vq7310emu::DeviceScenario Device(int last) {
  vq7310emu::DeviceScenario device;
  device.address = DeviceDotted(last);
  device.mac = {0x00, 0x16, 0xE3, 0x0A, 0x0B, static_cast<std::uint8_t>(last)};
  return device;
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

class UpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPlatformState();
    setenv("DBUS_SYSTEM_BUS_ADDRESS", kMissingSystemBus, 1);
    setenv(kUfwConfigurationVariable, kMissingUfwConfiguration, 1);
    SetClockRate(kClockRate);
    g_localAddress = kComputerAddress;
    SetMessageBoxOwner(&window_);
    g_carriedImage.primary = {};
    g_carriedImage.alternate = {};
    ASSERT_EQ(LoadFirmwareImages(), 0);
    ASSERT_STREQ(g_carriedImage.primaryVersion, "0.3.19");
    std::memset(g_devices, 0, sizeof g_devices);
    g_deviceCount = 0;
    g_selectedDevice = -1;
    g_currentPage = LocatePage;
    g_busy = 0;
    ClearDeviceRecord(&g_manualDevice);
    SetUpgradeTarget(0, nullptr);
    g_upgradeRunning = 0;
    std::memset(g_password, 0, sizeof g_password);
    ForgetSearchAnswers();
  }
  void TearDown() override {
    EXPECT_TRUE(WaitForChecks()) << "the checks' worker is still running";
    EXPECT_TRUE(WaitForWorker()) << "the upgrade worker is still running";
    SetWorkerStartFailsForTesting(false);
    CloseDiscoverySocket();
    emulator_.Stop();
    g_carriedImage.alternate = {};
    ResetPlatformState();
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    unsetenv(kUfwConfigurationVariable);
  }

  // Starts the emulator with these devices and opens the discovery socket; the test fails
  // when either cannot start.
  void StartDevices(std::initializer_list<vq7310emu::DeviceScenario> devices) {
    for (const auto& device : devices) {
      ASSERT_GE(emulator_.AddDevice(device), 0);
    }
    ASSERT_EQ(emulator_.Start(), 0) << "the emulator cannot start";
    ASSERT_EQ(OpenDiscoverySocket(), 0) << "the discovery socket cannot open";
  }

  // A search as Start Search runs it, then the user's pick of `row`, which fills the boxes.
  // Afterwards the window's calls and the devices' records start empty.
  void SearchAndChoose(int row, int expectedCount = 1) {
    RunSearch(window_);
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
  vq7310emu::Emulator emulator_;
};

}  // namespace upgradetest

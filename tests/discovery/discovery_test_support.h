// What the discovery tests share: the computer and the emulated devices on the test
// namespace's addresses, the discovery socket opened on the computer's address, a faster clock
// and the recording window.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
#include "link/firmware_images.h"
#include "link/http_connection.h"
#include "platform/clock.h"
#include "platform/firewall.h"
#include "platform/socket.h"
#include "wizard/testing/recording_window.h"
#include "tools/emulator/emulator.h"

namespace discoverytest {

using SteadyClock = std::chrono::steady_clock;
using Mac = std::array<unsigned char, 6>;

// The computer, host byte order, as the adapter page stores it.
inline constexpr std::uint32_t kComputerAddress = (10u << 24) | (213u << 16) | 1u;
// One second of the system's clock takes 100 ms: a search window 1 s, a targeted one 3 s, and
// a second is still long enough that no progress step is missed on a loaded machine.
inline constexpr int kClockRate = 10;

// 10.213.0.<last>, host byte order.
inline std::uint32_t DeviceAddress(int last) {
  return (10u << 24) | (213u << 16) | static_cast<std::uint32_t>(last);
}
inline std::string DeviceDotted(int last) {
  return "10.213.0." + std::to_string(last);
}

inline vq7310emu::MacAddress EmulatorMac(const Mac& mac) {
  vq7310emu::MacAddress result{};
  std::copy(mac.begin(), mac.end(), result.begin());
  return result;
}

// A device at 10.213.0.<last> with this MAC address and the banner of 0.3.18.
inline vq7310emu::DeviceScenario Device(int last, const Mac& mac) {
  vq7310emu::DeviceScenario device;
  device.address = DeviceDotted(last);
  device.mac = EmulatorMac(mac);
  return device;
}

// Real time expressed on the system clock.
inline double SystemSeconds(SteadyClock::duration real) {
  return std::chrono::duration<double>(real).count() * ClockRate();
}

inline bool AllZero(const DeviceRecord& record) {
  DeviceRecord zero;
  std::memset(&zero, 0, sizeof zero);
  return std::memcmp(&record, &zero, sizeof zero) == 0;
}

// The bytes of a fixture file under tests/fixtures.
inline std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(VQ7310_FIXTURES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << "missing fixture " << name;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class DiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockRate(kClockRate);
    g_localAddress = kComputerAddress;
    std::strcpy(g_carriedImage.primaryVersion, "0.3.19");
    ClearTable();
    // A search that finds nothing asks the service manager and ufw's configuration about the
    // firewall: never this machine's.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vq7310-test-system-bus", 1);
    setenv(kUfwConfigurationVariable, "/nonexistent/vq7310-test-ufw.conf", 1);
  }
  void TearDown() override {
    CloseDiscoverySocket();
    emulator_.Stop();
    SetClockRate(1);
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

  static void ClearTable() {
    std::memset(g_devices, 0, sizeof g_devices);
    g_deviceCount = 0;
  }

  // A search as the search worker runs it, timed in seconds of the system's clock, into
  // `window`, else into window_.
  int Search(std::int32_t capacity = kMaxDevices, RecordingWindow* window = nullptr) {
    g_searchAttempts = 1;
    g_searchAttempt = 1;
    start_ = SteadyClock::now();
    const int result =
        DiscoverDevices(window != nullptr ? *window : window_, g_devices, nullptr, capacity);
    runSeconds_ = SystemSeconds(SteadyClock::now() - start_);
    return result;
  }

  // A targeted run for `target` into `record`, attempt `attempt` of `attempts`.
  int FindAgain(DeviceRecord* record, const Mac& target, int attempt, int attempts) {
    g_searchAttempts = attempts;
    g_searchAttempt = attempt;
    const auto start = SteadyClock::now();
    const int result = DiscoverDevices(window_, record, target.data(), 1);
    runSeconds_ = SystemSeconds(SteadyClock::now() - start);
    return result;
  }

  RecordingWindow window_;
  vq7310emu::Emulator emulator_;
  double runSeconds_ = 0;
  SteadyClock::time_point start_;  // of the last search
};

}  // namespace discoverytest

// What the discovery tests share: the computer and the emulated devices on the test
// namespace's addresses, and one device fixture that owns what a search is made of (the
// discovery channel opened on the computer's address, the search's journal and findings, the
// device table the findings are listed into), with a faster clock and the recording window
// behind the search's sink.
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
#include "discovery/device_search.h"
#include "discovery/discovery_protocol.h"
#include "link/device_link.h"
#include "link/firmware_images.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "platform/clock.h"
#include "platform/firewall.h"
#include "platform/socket.h"
#include "tests/support/device_fixture.h"
#include "tools/emulator/emulator.h"
#include "wizard/device_list.h"
#include "wizard/testing/recording_window.h"
#include "wizard/window_sink.h"

namespace discoverytest {

using SteadyClock = std::chrono::steady_clock;
using Mac = std::array<unsigned char, 6>;

using devicetest::DeviceAddress;
using devicetest::DeviceDotted;
using devicetest::kComputerAddress;
// One second of the system's clock takes 100 ms: a search window 1 s, a targeted one 3 s, and
// a second is still long enough that no progress step is missed on a loaded machine.
inline constexpr int kClockRate = 10;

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

// The devices, the channel, the journal and the table of one test: each test builds its
// searches and runs from these values, and nothing of one test is left for the next. The tests
// of the layers above may run the clock at a rate of their own.
class DiscoveryTest : public devicetest::DeviceFixture {
 protected:
  explicit DiscoveryTest(int clockRate = kClockRate) : clockRate_(clockRate) {}

  void SetUp() override {
    SetClockRate(clockRate_);
    std::strcpy(g_carriedImage.primaryVersion, "0.3.19");
    // Every byte, padding included, as a cleared record is compared.
    std::memset(table_, 0, sizeof table_);
    // A search that finds nothing asks the service manager and ufw's configuration about the
    // firewall: never this machine's.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vq7310-test-system-bus", 1);
    setenv(kUfwConfigurationVariable, "/nonexistent/vq7310-test-ufw.conf", 1);
  }
  void TearDown() override {
    Channel().Close();
    DeviceFixture::TearDown();
    SetClockRate(1);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    unsetenv(kUfwConfigurationVariable);
  }

  // The channel the test's searches and runs listen on: the fixture's own, unless a test of
  // the window searches on the window's.
  virtual DiscoveryChannel& Channel() { return channel_; }

  // Starts the emulator with these devices and opens the channel on the computer's address;
  // the test fails when either cannot start.
  void StartDevices(std::initializer_list<vq7310emu::DeviceScenario> devices) {
    DeviceFixture::StartDevices(devices, Channel());
  }

  // A search whose findings are listed into the table's first `capacity` rows and the list's
  // rows of `window` (else window_), which shows what the search tells; timed in seconds of
  // the system's clock. The rows listed, or -1 when the search could not run.
  int Search(std::int32_t capacity = kMaxDevices, RecordingWindow* window = nullptr) {
    RecordingWindow& shown = window != nullptr ? *window : window_;
    WindowSink sink(shown, &journal_);
    start_ = SteadyClock::now();
    int result = SearchForDevices(Channel(), &journal_, sink, &findings_);
    if (result == 0) {
      result = ListFindings(shown, findings_, table_, capacity);
    }
    runSeconds_ = SystemSeconds(SteadyClock::now() - start_);
    return result;
  }

  // A search as Start Search runs it in window_: the list and the table emptied, the search
  // with its journal started afresh, the findings listed, then what the search tells. The rows
  // listed, or -1.
  int ListedSearch() {
    window_.ListDeleteAllRows(Control::DeviceList);
    std::memset(table_, 0, sizeof table_);
    const int searched = RunSearch(Channel(), journal_, sink_, &findings_);
    const int listed = searched != 0 ? -1 : ListFindings(window_, findings_, table_, kMaxDevices);
    TellSearchOutcome(journal_, sink_, findings_, listed, true);
    return listed;
  }

  // A targeted run for `target`, whose last address is not known, into `record`, attempt
  // `attempt` of `attempts`; timed as Search is.
  int FindAgain(DeviceRecord* record, const Mac& target, int attempt, int attempts) {
    const auto start = SteadyClock::now();
    const int result = FindDeviceAgain(Channel(), &journal_, sink_,
                                       SearchAttempt{attempt, attempts}, target.data(), 0, record);
    runSeconds_ = SystemSeconds(SteadyClock::now() - start);
    return result;
  }

  // A row of the table: its version text and the last byte of its address.
  [[nodiscard]] std::string DeviceRowText(int row) const {
    return std::string(table_[row].versionText) + " at " +
           std::to_string(table_[row].address & 0xFF);
  }

  int clockRate_;
  RecordingWindow window_;
  RunJournal journal_;
  // What the test's searches and runs tell, shown in window_ with the journal as details.
  WindowSink sink_{window_, &journal_};
  // The requests of a probe made outside a search: from the computer's adapter.
  DeviceLink link_{kComputerAddress, &journal_, &sink_};
  DiscoveryChannel channel_;
  SearchFindings findings_;
  // The device table of the list, row i of the list showing row i of the table.
  DeviceRecord table_[kMaxDevices];
  double runSeconds_ = 0;
  SteadyClock::time_point start_;  // of the last search
};

}  // namespace discoverytest

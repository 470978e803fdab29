// What the device link tests share: the run each test makes its requests for (the computer's
// adapter, the run's journal, and the recording window behind the run's sink), one reset of the
// process-wide state below a run, the emulated devices on the test namespace's addresses, a
// faster clock, a record of pauses, the device pages kept as files, and a device played by the
// test itself for what the emulator does not do.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/device_link.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "tests/platform/platform_test_support.h"
#include "tools/emulator/emulator.h"
#include "wizard/testing/recording_window.h"
#include "wizard/window_sink.h"

namespace linktest {

using SteadyClock = std::chrono::steady_clock;

// The computer, host byte order, as the adapter page stores it.
inline constexpr std::uint32_t kComputerAddress = (10u << 24) | (213u << 16) | 1u;
// 30-second limits take 0.6 s.
inline constexpr int kClockRate = 50;

// A device address of the test namespace, network byte order: 10.213.0.<last>.
inline std::uint32_t DeviceAddress(int last) {
  return HostToNet32((10u << 24) | (213u << 16) | static_cast<std::uint32_t>(last));
}

// Real time expressed on the system clock.
inline double SystemSeconds(SteadyClock::duration real) {
  return std::chrono::duration<double>(real).count() * ClockRate();
}

struct Pause {
  std::uint32_t milliseconds;
  SteadyClock::time_point at;
  bool connected;  // whether an HTTP connection was open while pausing
};

class PauseLog {
 public:
  static void Observe(std::uint32_t milliseconds) {
    std::lock_guard lock(Mutex());
    Entries().push_back({milliseconds, SteadyClock::now(), HttpOpenConnectionCount() > 0});
  }
  static std::vector<Pause> All() {
    std::lock_guard lock(Mutex());
    return Entries();
  }
  static std::vector<std::uint32_t> Milliseconds() {
    std::vector<std::uint32_t> result;
    for (const Pause& pause : All()) result.push_back(pause.milliseconds);
    return result;
  }
  static void Clear() {
    std::lock_guard lock(Mutex());
    Entries().clear();
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<Pause>& Entries() {
    static std::vector<Pause> entries;
    return entries;
  }
};

// A port 80 that never answers a connection attempt: a listener whose accept queue is already
// full, so the kernel drops every further attempt unanswered.
class UnansweredAddress {
 public:
  explicit UnansweredAddress(const char* dotted);
  ~UnansweredAddress();
  UnansweredAddress(const UnansweredAddress&) = delete;
  UnansweredAddress& operator=(const UnansweredAddress&) = delete;
  [[nodiscard]] bool Ready() const { return ready_; }

 private:
  int listener_ = -1;
  std::vector<int> fillers_;
  bool ready_ = false;
};

// A device played by the test on port 80 of a dotted address: it accepts one connection, reads
// the request (one receive of up to 1024 bytes), hands the connected socket to `behaviour`, and
// closes it afterwards unless `behaviour` set it to -1 (having closed it itself). A receive
// buffer size other than 0 is set before the connection is accepted, so that a device that
// stops reading leaves the rest of what it was sent unacknowledged.
class ScriptedDevice {
 public:
  ScriptedDevice(const char* dotted, std::function<void(int& socket)> behaviour,
                 int receiveBufferBytes = 0);
  ~ScriptedDevice();
  ScriptedDevice(const ScriptedDevice&) = delete;
  ScriptedDevice& operator=(const ScriptedDevice&) = delete;
  [[nodiscard]] bool Ready() const { return listener_ >= 0; }

 private:
  int listener_ = -1;
  std::thread thread_;
};

// Closes a connected socket with a reset instead of a FIN.
void CloseWithReset(int& socket);

// The bytes of a page kept in tests/fixtures/pages; the test fails when it cannot be read.
[[nodiscard]] std::string FixturePage(const std::string& name);

// The process-wide state below a run back to its start: the carried image's slots empty, the
// real clock, no pause observer, the built-in resources.
void ResetLinkState();

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLinkState();
    SetClockRate(kClockRate);
    SetPauseObserver(&PauseLog::Observe);
  }
  void TearDown() override {
    EXPECT_EQ(HttpOpenConnectionCount(), 0) << "a connection was left open";
    emulator_.Stop();
    ResetLinkState();
  }

  // Starts the emulator with these devices; the test fails when it cannot start.
  void StartDevices(std::initializer_list<vq7310emu::DeviceScenario> devices) {
    for (const auto& device : devices) {
      ASSERT_GE(emulator_.AddDevice(device), 0);
    }
    ASSERT_EQ(emulator_.Start(), 0) << "the emulator cannot start";
  }
  void StartDevice(const vq7310emu::DeviceScenario& device = {}) { StartDevices({device}); }

  // The connections device 0 saw, once `count` of them are complete.
  std::vector<vq7310emu::ConnectionRecord> Connections(std::size_t count) {
    EXPECT_TRUE(emulator_.WaitForConnections(0, count, std::chrono::seconds(5)));
    return emulator_.Connections(0);
  }

  RecordingWindow window_;
  // The run the requests are made for: from the computer's adapter, noted in its journal, and
  // what it tells shown in the window.
  WindowSink sink_{window_};
  RunJournal journal_;
  DeviceLink link_{kComputerAddress, &journal_, &sink_};
  vq7310emu::Emulator emulator_;
};

}  // namespace linktest

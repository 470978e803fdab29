// The upload over a slow link, where the system still holds much of the image when the last
// piece is handed over: the upgrade goes on only once the device has acknowledged every byte.
//
// Network: the device lives in a network namespace of its own (a thread of this test moves
// there and starts the emulator, whose sockets stay there), joined to the test's namespace by a
// veth pair whose computer end sends through a token bucket. The clock runs kClockRate times as
// fast and the bucket's rate is 100 kbit/s times as much, so that on the system clock the link
// is one of 100 kbit/s: the carried image takes about 37 s to cross it, longer than the 30 s
// that each exchange of a page may take.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_probe.h"
#include "link/link_texts.h"
#include "link/run_journal.h"
#include "tests/upgrade/upgrade_test_support.h"
#include "upgrade/upgrade_texts.h"

namespace upgradetest {
namespace {

using vq7310emu::DeviceScenario;
using vq7310emu::UploadVerdict;

constexpr int kSlowClockRate = 10;
constexpr int kLinkKbitPerSecond = 100 * kSlowClockRate;
constexpr char kComputerDotted[] = "10.215.0.1";
constexpr char kDeviceDotted[] = "10.215.0.2";
constexpr std::uint32_t kComputer = (10u << 24) | (215u << 16) | 1u;
constexpr std::uint32_t kDevice = (10u << 24) | (215u << 16) | 2u;
// 155 bytes of head, "465561\r\n\r\n", and the body around the carried image.
constexpr long long kCarriedRequestSize = 465726;

bool RunCommand(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// What happens to the device during the upload.
enum class LinkFault {
  kNone,
  kDeviceStopped,  // the device's program ends: its system resets the connection
  kDeviceCutOff,   // nothing of the device's comes back any more, not even a reset
};

class SlowLink : public UpgradeTest {
 protected:
  void SetUp() override {
    UpgradeTest::SetUp();
    SetClockRate(kSlowClockRate);
  }
  void TearDown() override {
    emulator_.Stop();
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    if (deviceSide_.joinable()) deviceSide_.join();
    UpgradeTest::TearDown();
  }

  // The device's namespace, the cable with its bucket, and the device in it; false when any of
  // it cannot be made.
  bool StartSlowDevice(const DeviceScenario& device) {
    std::promise<long> moved;
    std::future<long> movedTid = moved.get_future();
    std::promise<bool> started;
    std::future<bool> deviceStarted = started.get_future();
    deviceSide_ = std::thread([&, device] {
      if (unshare(CLONE_NEWNET) != 0) {
        moved.set_value(-1);
        return;
      }
      moved.set_value(static_cast<long>(syscall(SYS_gettid)));
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return cableMade_ || ending_; });
        if (ending_) return;
      }
      // Programs started from this thread share its namespace.
      const bool ready =
          RunCommand(std::string("ip link set lo up && ip addr add ") + kDeviceDotted +
                     "/24 dev vql1 && ip link set vql1 up && ip route add 224.0.0.0/4 dev vql1") &&
          emulator_.AddDevice(device) >= 0 && emulator_.Start() == 0;
      started.set_value(ready);
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return ending_; });
    });
    deviceTid_ = movedTid.get();
    if (deviceTid_ <= 0) return false;
    const bool cable =
        RunCommand("ip link add vql0 type veth peer name vql1 netns " + std::to_string(deviceTid_) +
                   " && ip addr add " + kComputerDotted + "/24 dev vql0 && ip link set vql0 up" +
                   " && tc qdisc add dev vql0 root tbf rate " + std::to_string(kLinkKbitPerSecond) +
                   "kbit burst 16kb latency 400ms");
    {
      std::lock_guard lock(mutex_);
      cableMade_ = cable;
      ending_ = ending_ || !cable;
    }
    changed_.notify_all();
    if (!cable) return false;
    return deviceStarted.get() &&
           RunCommand(
               "for i in $(seq 200); do ip -o link show vql0 | grep -q 'state UP' && exit 0; "
               "sleep 0.02; done; exit 1");
  }

  // Runs a command in the device's namespace.
  bool OnDeviceSide(const std::string& command) {
    return RunCommand("nsenter --net=/proc/" + std::to_string(getpid()) + "/task/" +
                      std::to_string(deviceTid_) + "/ns/net " + command);
  }

  // The upgrade of the device at its typed address, as the worker runs it, from the computer's
  // end of the cable.
  void UpgradeTypedDevice(const DeviceScenario& device) {
    ASSERT_EQ(channel_.Open(kComputer), 0) << "the discovery channel cannot open";
    g_manualDevice = TypedRecord(kDevice, device);
    PrepareRun(-1);
    run_.channel = &channel_;
    window_.Clear();
    run_.journal.Start("Upgrade over a slow link");
    RunWorker();
  }

  std::thread deviceSide_;
  long deviceTid_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool cableMade_ = false;
  bool ending_ = false;
};

// The device's verdict is checked: it reports success only for an upload it received whole.
DeviceScenario SlowDevice() {
  DeviceScenario device = Device(2);
  device.address = kDeviceDotted;
  device.verdict = UploadVerdict::kChecked;
  return device;
}

// The bar's positions while the status line said `text`; empty when it never did.
std::vector<int> PositionsUnder(const HookedWindow& window, const std::string& text) {
  for (const auto& segment : window.ProgressByStatus()) {
    if (segment.first == text) return segment.second;
  }
  return {};
}

TEST_F(SlowLink, AnUploadLongerThanAPagesLimitIsCheckedOnlyOnceTheDeviceHasEveryByte) {
  const DeviceScenario device = SlowDevice();
  ASSERT_TRUE(StartSlowDevice(device)) << "the slow link cannot be made";
  std::atomic<std::int64_t> uploadStart{0};
  std::atomic<std::int64_t> uploadEnd{0};
  window_.OnStatus([&](const std::string& text) {
    if (text == kUploadingText) uploadStart = MonotonicMicroseconds();
    if (text == kConfirmingText) uploadEnd = MonotonicMicroseconds();
  });

  UpgradeTypedDevice(device);

  EXPECT_EQ(window_.StatusTexts(),
            (std::vector<std::string>{kUploadingText, kUploadAcknowledgeWaitText, kConfirmingText,
                                      kRebootingText, kInstallingText, kReadingVersionText,
                                      kUpgradeSucceededText}));
  EXPECT_TRUE(window_.Messages().empty());
  EXPECT_GT(static_cast<double>(uploadEnd - uploadStart) / 1e6, 30.0)
      << "the link is not slow enough to show the fault";
  // When the last piece was handed over, the device did not have the image yet.
  const std::vector<int> waited = PositionsUnder(window_, kUploadAcknowledgeWaitText);
  ASSERT_FALSE(waited.empty());
  EXPECT_LT(waited.front(), 100);
  EXPECT_EQ(waited.back(), 100);
  ASSERT_EQ(emulator_.Uploads(0).size(), 1u);
  EXPECT_TRUE(emulator_.Uploads(0)[0].parsed);
  EXPECT_NE(
      run_.journal.Text().find("POST /dummy.htm HTTP/1.1 to 10.215.0.2: the whole image sent; the "
                               "device acknowledged all 465726 bytes"),
      std::string::npos)
      << run_.journal.Text();
}

struct FaultCase {
  const char* name;
  LinkFault fault;
  const char* how;  // what the journal says became of the upload
};
void PrintTo(const FaultCase& row, std::ostream* out) {
  *out << row.name;
}

class SlowLinkFaults : public SlowLink, public ::testing::WithParamInterface<FaultCase> {};

// The device goes once the last piece of the image has been handed over, a few seconds into
// the upload, while the system still holds most of the image: it never gets the whole image,
// so nothing can be installing.
TEST_P(SlowLinkFaults, ADeviceGoneDuringTheUploadIsAnUploadFailureThatLeavesItUsable) {
  const FaultCase& row = GetParam();
  const DeviceScenario device = SlowDevice();
  ASSERT_TRUE(StartSlowDevice(device)) << "the slow link cannot be made";
  std::atomic<bool> allHandedOver{false};
  window_.OnStatus([&](const std::string& text) {
    if (text == kUploadAcknowledgeWaitText) allHandedOver = true;
  });
  std::atomic<bool> faultDone{false};
  std::thread fault([&] {
    const auto giveUp = SteadyClock::now() + std::chrono::seconds(60);
    while (!allHandedOver && SteadyClock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!allHandedOver) return;
    if (row.fault == LinkFault::kDeviceStopped) {
      emulator_.Stop();
    } else {
      EXPECT_TRUE(OnDeviceSide(std::string("ip route add blackhole ") + kComputerDotted + "/32"));
    }
    faultDone = true;
  });

  UpgradeTypedDevice(device);
  fault.join();
  ASSERT_TRUE(faultDone);

  EXPECT_EQ(
      window_.StatusTexts(),
      (std::vector<std::string>{kUploadingText, kUploadAcknowledgeWaitText, kUploadFailedStatus}));
  EXPECT_EQ(window_.Messages(), std::vector<std::string>{kUploadNotReceivedMessage});
  EXPECT_TRUE(emulator_.Resets(0).empty());

  // The details say how much of the request the device acknowledged.
  const std::string journal = run_.journal.Text();
  const std::string marker = std::string(row.how) + "; the device acknowledged ";
  const std::size_t at = journal.find("POST /dummy.htm HTTP/1.1 to 10.215.0.2: ");
  ASSERT_NE(at, std::string::npos) << journal;
  const std::size_t count = journal.find(marker, at);
  ASSERT_NE(count, std::string::npos) << journal;
  long long acknowledged = -1;
  long long total = -1;
  ASSERT_EQ(std::sscanf(journal.c_str() + count + marker.size(), "%lld of the %lld bytes",
                        &acknowledged, &total),
            2)
      << journal;
  EXPECT_EQ(total, kCarriedRequestSize);
  EXPECT_GT(acknowledged, 0);
  EXPECT_LT(acknowledged, total);
}

INSTANTIATE_TEST_SUITE_P(Faults, SlowLinkFaults,
                         ::testing::Values(FaultCase{"DeviceStopped", LinkFault::kDeviceStopped,
                                                     "the connection broke off"},
                                           FaultCase{"DeviceCutOff", LinkFault::kDeviceCutOff,
                                                     "the time limit was over"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace upgradetest

// Hundreds of emulated devices in one process, on more than one /24 of addresses, in a
// namespace that holds them all: each answers discovery for itself and serves its status page.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/emulator/emulator_test_support.h"

namespace {

using namespace emutest;

constexpr std::size_t kCrowd = 300;

class EmulatorCrowd : public EmulatorTest {};

TEST_F(EmulatorCrowd, ThreeHundredDevicesEachAnswerDiscoveryAndServeTheirStatusPage) {
  // Two sockets a device do not fit under a small limit of open files: Start makes room.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  limit.rlim_cur = 256;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

  std::vector<DeviceScenario> devices(kCrowd);
  for (std::size_t i = 0; i < kCrowd; ++i) {
    devices[i].address = vq7310emu::NthAddress("10.213.0.2", static_cast<std::uint32_t>(i));
    devices[i].mac = {
        0x00, 0x16, 0xE3, 0x00, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
  }
  ASSERT_EQ(devices.back().address, "10.213.1.47");
  StartWith(devices);

  Fd listener(UdpSocket(kComputer, 5200));
  ASSERT_GE(listener.fd, 0);
  SendQuery(listener.fd, Query(kComputer, 5200));
  const std::vector<Datagram> answers = Receive(listener.fd, kCrowd, 5000ms);
  EXPECT_TRUE(Receive(listener.fd, 1, 200ms).empty()) << "more answers than devices";
  std::set<std::string> answered;
  for (const Datagram& a : answers) {
    ASSERT_GE(a.bytes.size(), 24u);
    EXPECT_EQ(AnswerAddress(a.bytes), a.source);
    const std::size_t i = (std::size_t{a.bytes[20]} << 8) | a.bytes[21];
    ASSERT_LT(i, kCrowd);
    EXPECT_EQ(a.source, devices[i].address);
    answered.insert(a.source);
  }
  EXPECT_EQ(answers.size(), kCrowd);
  EXPECT_EQ(answered.size(), kCrowd);

  for (std::size_t i = 0; i < kCrowd; ++i) {
    const StatusReading page = ReadStatus(Exchange(devices[i].address, kStatusRequest));
    ASSERT_EQ(page.mac, devices[i].mac) << devices[i].address;
    ASSERT_EQ(page.model, 0);
  }
}

}  // namespace

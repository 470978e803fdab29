// The emulated devices that the discovery, upgrade and search tests run against, on the test
// namespace's addresses: the computer at 10.213.0.1 and each device at 10.213.0.<last>. A test
// starts the devices it needs and opens the discovery channel it searches on, its own or the
// window's; nothing of one test is left for the next.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "discovery/discovery_protocol.h"
#include "tools/emulator/emulator.h"

namespace devicetest {

// The computer, host byte order, as the adapter page stores it.
inline constexpr std::uint32_t kComputerAddress = (10u << 24) | (213u << 16) | 1u;

// 10.213.0.<last>, host byte order.
inline std::uint32_t DeviceAddress(int last) {
  return (10u << 24) | (213u << 16) | static_cast<std::uint32_t>(last);
}
inline std::string DeviceDotted(int last) {
  return "10.213.0." + std::to_string(last);
}

class DeviceFixture : public ::testing::Test {
 protected:
  void TearDown() override { emulator_.Stop(); }

  // Starts the emulator with these devices and opens `channel` on `localAddress`; the test
  // fails when either cannot start.
  void StartDevices(std::initializer_list<vq7310emu::DeviceScenario> devices,
                    DiscoveryChannel& channel, std::uint32_t localAddress = kComputerAddress) {
    for (const auto& device : devices) {
      ASSERT_GE(emulator_.AddDevice(device), 0);
    }
    ASSERT_EQ(emulator_.Start(), 0) << "the emulator cannot start";
    ASSERT_EQ(channel.Open(localAddress), 0) << "the discovery channel cannot open";
  }

  vq7310emu::Emulator emulator_;
};

}  // namespace devicetest

/*
 * Builds a fixed list of sample devices, each made by one lambda from a MAC address and a banner
 * and then adjusted where its role calls for it. The adjustments go through list.back(), so each
 * has to stay directly behind the push_back it belongs to. Addresses are handed out last, by
 * position in the finished list.
 */
#include "tools/emulator/inventory.h"

namespace vq7310emu {

std::vector<InventoryDevice> Inventory(const std::string& firstAddress) {
  // `last` differs for each entry, which keeps the MAC addresses distinct even where the first
  // three bytes repeat.
  auto device = [](std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t last,
                   const char* banner) {
    DeviceScenario d;
    d.mac = {b0, b1, b2, 0x73, 0x10, last};
    d.banner = std::string(banner);
    return d;
  };
  std::vector<InventoryDevice> list;
  list.push_back({"older", "listed, needs the upgrade (red)",
                  device(0x00, 0x16, 0xE3, 0x01, "RVQN430 version 0.3.18 (US)")});
  list.back().scenario.dynamicAddress = true;
  list.push_back({"same", "listed, runs the carried version (green)",
                  device(0x00, 0x11, 0xF5, 0x02, "RVQN430 version 2.1 (Zel  0.3.19)")});
  list.push_back({"newer", "listed, newer than the carried version (blue)",
                  device(0x00, 0x90, 0x96, 0x03, "RVQN430 version 0.4.2 (US)")});
  list.push_back({"unknown-version", "listed with the question mark (no banner)",
                  device(0x00, 0x1B, 0x9E, 0x04, "")});
  // The lambda always stores a banner, even an empty one; reset turns that into no banner at all.
  list.back().scenario.banner.reset();
  list.push_back({"password",
                  std::string("listed, asks for the password \"") + kInventoryPassword + "\"",
                  device(0x00, 0x16, 0xE3, 0x05, "RVQN430 version 0.3.17 (US)")});
  list.back().scenario.password = kInventoryPassword;
  list.push_back({"other-model", "not listed: its page names another model",
                  device(0x00, 0x16, 0xE3, 0x06, "RVQN430 version 0.3.18 (US)")});
  list.back().scenario.model = "VQ7200";
  list.push_back({"foreign-prefix", "not listed: its MAC prefix is not accepted",
                  device(0x00, 0x1A, 0x2B, 0x07, "RVQN430 version 0.3.18 (US)")});
  list.push_back({"fails-probe", "not listed: its page reports another MAC address",
                  device(0x00, 0x16, 0xE3, 0x08, "RVQN430 version 0.3.18 (US)")});
  // The device's own MAC ends in 08, the cell in 88; this mismatch is what the entry is about.
  list.back().scenario.macCell = "00:16:E3:73:10:88";
  list.push_back({"late", "listed, answers discovery 4 s late",
                  device(0x00, 0x16, 0xE3, 0x09, "RVQN430 version 0.3.16 (US)")});
  list.back().scenario.discoveryFault = DiscoveryFault::kLate;
  list.back().scenario.discoveryDelayMs = kInventoryLateAnswerMs;
  // Index 0 gets firstAddress plus 0, index 8 plus 8, so an entry inserted in the middle moves all
  // those behind it.
  for (std::size_t i = 0; i < list.size(); ++i) {
    list[i].scenario.address = NthAddress(firstAddress, static_cast<std::uint32_t>(i));
  }
  return list;
}

}  // namespace vq7310emu

// The devices a user would meet on one network, for the demo and the tests: older, equal and
// newer than the carried image (0.3.19), one with an unknown version, a password-protected
// one, another model, a foreign MAC prefix, one that fails the probe, and one that answers late.
#pragma once

#include <string>
#include <vector>

#include "tools/emulator/emulator.h"

namespace vq7310emu {

// The password of the inventory's password-protected device.
inline constexpr const char* kInventoryPassword = "demo7310";
// How late the inventory's late device answers discovery, system clock: well inside a search.
inline constexpr std::uint32_t kInventoryLateAnswerMs = 4000;

struct InventoryDevice {
  std::string role;  // "older", "same", ... (one word, for the log and --help)
  std::string what;  // what a search makes of it
  DeviceScenario scenario;
};

// The inventory on consecutive addresses from `firstAddress`.
[[nodiscard]] std::vector<InventoryDevice> Inventory(const std::string& firstAddress);

}  // namespace vq7310emu

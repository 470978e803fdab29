// The emulator program's command line, as one table of options: each option applies to the
// device being described; --address begins a new device once the current one has an address.
#pragma once

#include <string>
#include <vector>

#include "tools/emulator/emulator.h"

namespace vq7310emu {

struct Options {
  std::vector<DeviceScenario> devices;
  std::vector<std::string> roles;  // what each device plays ("" for a plain device)
  bool help = false;
};

// The most devices --devices makes at once.
inline constexpr std::uint32_t kMostDevices = 2000;

// false with a one-line reason in *error.
[[nodiscard]] bool ParseOptions(const std::vector<std::string>& arguments, Options* options,
                                std::string* error);

// The --help text, written from the table.
[[nodiscard]] std::string UsageText();

}  // namespace vq7310emu

// The login of a password-protected device: the prompt, then the login exchange.
#pragma once

#include <cstdint>

// Asks for the password and logs in. 0 when the device accepted it; -1 when the user cancelled
// (nothing is sent) or the login failed (already reported). The password is wiped from memory
// before this returns, on every path. addressNet: IPv4, network byte order.
[[nodiscard]] int ConnectToDevice(std::uint32_t addressNet);

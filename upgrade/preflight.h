// The checks before an upgrade, on the window's thread: which device is meant (the row chosen
// in the device list, or the typed address), that it is a VQ7310, the user's confirmation, the
// login of a protected device, and the start of the upgrade worker.
#pragma once

#include <cstdint>

#include "platform/window_ops.h"
#include "wizard/wizard_pages.h"

inline constexpr int kDeviceLabelCapacity = 30;
inline constexpr int kStatusVersionCapacity = 100;

// 0 when the upgrade worker runs; -1 when nothing was started (refused, cancelled, or a check
// failed and was reported).
[[nodiscard]] int PrepareUpgrade(WindowOps& window);

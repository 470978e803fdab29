// Upgrade > on the locate page, on the window's thread: which device is meant (the row chosen in
// the device list, or the typed address), the upgrade's checks of it, the user's confirmation,
// the login of a protected device, and the start of the upgrade worker.
#pragma once

#include "platform/window_ops.h"

// 0 when the upgrade worker runs; -1 when nothing was started (refused, cancelled, or a check
// failed and was reported).
[[nodiscard]] int PrepareUpgrade(WindowOps& window);

// Upgrade > on the locate page: which device is meant (the row chosen in the device list, or the
// typed address), the upgrade's checks of it, the user's confirmation, the check right before
// anything is sent that the device is still the one checked, the login of a protected device,
// and the start of the upgrade worker.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "discovery/device_record.h"
#include "upgrade/upgrade_sequence.h"
#include "wizard/window_ops.h"

// The device chosen when Upgrade > was pressed, taken on the window's thread: the row of the
// device list (its record as the search left it), or none for the typed address; and the rows
// of the last search, which tell whether its MAC address answered from another address too.
struct UpgradeRequest {
  bool listed = false;
  int row = -1;
  DeviceRecord record{};
  std::vector<DeviceRecord> searched;
};
// The request as the window stands now. On the window's thread.
[[nodiscard]] UpgradeRequest ChosenDevice();

// The run of the device that passed the checks and, for a protected one, took the password,
// and the list row that shows it (-1 for a typed address).
struct UpgradeTarget {
  std::unique_ptr<UpgradeRun> run;
  std::int32_t row = -1;
};

// The checks, the question and the login, for the request, with every window call through
// `window` (on any thread: g_manualDevice is written on the window's thread). 0 with *target
// holding the run when the upgrade may start; -1 when it does not (refused, cancelled, or a
// check failed and was reported).
[[nodiscard]] int CheckUpgrade(WindowOps& window, const UpgradeRequest& request,
                               UpgradeTarget* target);

// On the window's thread: hands the run to the upgrade worker and starts it. 0 when it runs;
// -1 when it could not be started (reported).
[[nodiscard]] int StartUpgrade(WindowOps& window, UpgradeTarget target);

// The whole pre-flight on the calling thread, the window's: the checks, then the start. 0 when
// the upgrade worker runs; -1 when nothing was started.
[[nodiscard]] int PrepareUpgrade(WindowOps& window);

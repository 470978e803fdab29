// The adapter page: which local network adapter the program talks through.
//
// The adapters are enumerated each time the page is shown. One adapter with an IPv4 address
// is taken at once; several are offered in the adapter list for the user to choose. The
// chosen adapter's address goes to g_localAddress, to which every socket binds.
#pragma once

#include <cstdint>

#include "wizard/window_ops.h"

// The number of rows in the adapter list.
extern std::int32_t g_adapterCount;

// Room for an adapter's address read back from the list, as the row handler reads it.
inline constexpr int kAdapterAddressCapacity = 20;

// Shows (true) or hides (false) the adapter page; showing enumerates the adapters again.
void ShowAdapterPage(WindowOps& window, bool show);

// The user chose a row of the adapter list: its adapter becomes the local adapter and Next is
// enabled. No row (-1), or one past the adapters, changes nothing. Returns 0.
// Whenever the local adapter changes (chosen here, or the one adapter taken at once), the
// devices listed through the earlier one go (ForgetListedDevices).
int AdapterRowChosen(WindowOps& window, int row);

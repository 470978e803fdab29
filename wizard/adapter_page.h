// The adapter page: which local network adapter the program talks through.
//
// The adapters are enumerated each time the page is shown. One adapter with an IPv4 address
// is taken at once; several are offered in the adapter list after its first row, "All
// adapters", which is chosen unless the user had chosen one adapter that is still listed. The
// adapters chosen go to g_adapters.searched: the locate page searches from each of them.
#pragma once

#include <cstdint>

#include "wizard/window_ops.h"

// The number of rows in the adapter list, "All adapters" included.
extern std::int32_t g_adapterCount;

// Shows (true) or hides (false) the adapter page; showing enumerates the adapters again.
void ShowAdapterPage(WindowOps& window, bool show);

// The user chose a row of the adapter list: its adapter (every adapter, for "All adapters") is
// the one searched from now on, and Next is enabled. No row (-1), or one past the adapters,
// changes nothing. Returns 0.
// Whenever the adapters searched change (chosen here, or taken as the page is shown), the
// devices listed through the earlier ones go (ForgetListedDevices).
int AdapterRowChosen(WindowOps& window, int row);

// The adapter page: which local network adapter the program talks through.
//
// The adapters are enumerated each time the page is shown. One adapter with an IPv4 address
// is taken at once; several are offered in the adapter list for the user to choose. The
// chosen adapter's address goes to g_localAddress, to which every socket binds.
#pragma once

#include <cstdint>

#include "platform/window_ops.h"

// The number of rows in the adapter list.
extern std::int32_t g_adapterCount;

// Room for an adapter's address read back from the list, as the row handler reads it.
inline constexpr int kAdapterAddressCapacity = 20;

// Shows (true) or hides (false) the adapter page; showing enumerates the adapters again.
void ShowAdapterPage(WindowOps& window, bool show);

// A row of the adapter list changed state (newState and oldState hold kRowFocused and
// kRowSelected bits). A row that has just received the focus becomes the local adapter.
// Returns the notification result, always 0.
int AdapterRowChanged(WindowOps& window, int row, unsigned newState, unsigned oldState);

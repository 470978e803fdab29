// The device search: a search-mode discovery on a worker thread, with the locate page's
// controls held still while it runs.
#pragma once

#include <atomic>

#include "platform/window_ops.h"

inline constexpr char kNoDevicesFoundText[] =
    "No VQ7310 devices were detected on the network\n\nPlease check that your VQ7310 is powered "
    "on and is connected to the same network as this computer.";

// 1 from the start of a search worker (set by whoever starts it) until its last call to the
// window has returned.
extern std::atomic<int> g_searchRunning;

// The worker's body; `window` is the WindowOps of the main window. Ends by returning.
void SearchThread(void* window);
// The search itself, on the calling thread.
void RunSearch(WindowOps& window);

// The device search: a search-mode discovery on a worker thread, with the locate page's
// controls held still while it runs.
#pragma once

#include "platform/window_ops.h"

inline constexpr char kNoDevicesFoundText[] =
    "No VQ7310 devices were detected on the network\n\nPlease check that your VQ7310 is powered "
    "on and is connected to the same network as this computer.";

// The worker's body; `window` is the WindowOps of the main window. Ends by returning.
void SearchThread(void* window);
// The search itself, on the calling thread.
void RunSearch(WindowOps& window);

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
// The search itself, on the calling thread. It begins by putting the window into its searching
// view (PageView::kSearching) with the busy cursor, as Start Search has already done, and ends
// with EndSearchView.
void RunSearch(WindowOps& window);
// The locate page as every search leaves it: the bar back at 0 and hidden with the status line,
// the list shown, the option buttons, Start Search and Back usable again, Next left disabled
// until a row is chosen or the address boxes are completed again, and the arrow cursor.
void EndSearchView(WindowOps& window);

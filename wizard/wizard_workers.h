// The bodies of the wizard's two workers. Each holds the page still while its run goes on and
// gives the window back when the run returns, whichever way it ended.
#pragma once

#include "discovery/device_search.h"
#include "upgrade/upgrade_sequence.h"
#include "wizard/window_ops.h"
#include "wizard/wizard_texts.h"

// The search worker; `window` is the WindowOps of the main window. The searching view with the
// busy cursor (as Start Search has already set it), the search, then EndSearchView. Ends by
// returning, after which g_searchRunning is 0.
void SearchThread(void* window);
// The search the worker runs, on the calling thread: the list and the table emptied, the search
// on every open channel of the window at once, with a journal of its own, the devices found listed
// into the table (its first kMaxDevices), then what the search tells (TellSearchOutcome), saying
// how many were not shown.
void RunListedSearch(WindowOps& window,
                     const char* otherAdapterCause = kChooseOtherAdapterCauseText);
// The locate page as every search leaves it: the bar back at 0 and hidden with the status line,
// the list shown, the option buttons, Start Search and Back usable again, Next left disabled
// until a row is chosen or the address boxes are completed again, and the arrow cursor.
void EndSearchView(WindowOps& window);

// The upgrade worker's body: the run, with the computer kept from suspending, then
// FinishUpgradeUi.
void RunUpgradeWorker(WindowOps& window, UpgradeRun& run);
// Hides the bar, enables Back, releases the wait cursor, repaints, asks for the user's
// attention, and clears g_upgradeRunning.
void FinishUpgradeUi(WindowOps& window);

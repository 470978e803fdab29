// What the main window's buttons and the device list do. The window binds its controls to
// these; they run on the GUI thread.
#pragma once

#include "platform/window_ops.h"

// Next/Upgrade: the NextButton click, and Enter while NextButton is enabled.
void NextPressed(WindowOps& window);
// The BackButton click.
void BackPressed(WindowOps& window);

// The body of the search worker, started with the window operations (a WindowOps*) as its
// parameter (SearchThread; a test may put its own). Null: Start Search does nothing.
using SearchWorkerBody = void (*)(void* window);
extern SearchWorkerBody g_searchWorker;

// The SearchButton click: puts the window into its searching view with the busy cursor (the
// list hidden, the bar and the status line shown, the option buttons, Start Search, Back and
// Next disabled), then starts the search worker, so no click after it can start a second
// search, leave the page or start an upgrade. 0 when the worker runs; -1 when there is no
// worker (nothing changes) or it could not be started (the page is given back as at the end
// of a search).
int SearchPressed(WindowOps& window);

// A row of the device list changed state (newState and oldState hold kRowFocused and
// kRowSelected bits). A row that has just received the focus becomes the chosen device and
// its address fills the four address boxes. Returns the notification result, always 0.
int DeviceRowChanged(WindowOps& window, int row, unsigned newState, unsigned oldState);

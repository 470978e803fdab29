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

// The SearchButton click: disables SearchButton, then starts the search worker, so a second
// click can never start a second search. 0 when the worker runs; -1 when there is no worker
// or it could not be started (SearchButton is then usable again).
int SearchPressed(WindowOps& window);

// A row of the device list changed state (newState and oldState hold kRowFocused and
// kRowSelected bits). A row that has just received the focus becomes the chosen device and
// its address fills the four address boxes. Returns the notification result, always 0.
int DeviceRowChanged(WindowOps& window, int row, unsigned newState, unsigned oldState);

// What the main window's buttons and the device list do. The window binds its controls to
// these; they run on the GUI thread.
#pragma once

#include "wizard/window_ops.h"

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

// The user changed the device list's selection: clicked a row (with Ctrl or Shift too), chose
// rows with the keys (the arrows, Shift with them, Space, Ctrl+Space) or through an
// accessibility tool. One row chosen is the chosen device (DeviceRowChosen); with several, Next
// upgrades them all (SyncSelectionButtons). Nothing changes while several devices' runs go on.
// Returns 0.
int DeviceSelectionChanged(WindowOps& window);
// Next and the select button as the list's selection and rows stand: with several rows chosen
// Next reads "Upgrade n devices >" and is enabled; otherwise it reads "Upgrade >" and keeps its
// state. The select button is usable while a listed device needs the upgrade.
void SyncSelectionButtons(WindowOps& window);
// True while Next shows the count of several rows chosen.
extern bool g_nextShowsMany;

// The user chose a row of the device list: clicked it, selected it with the keyboard or
// through an accessibility tool, also when it was the current row already. It becomes the
// chosen device (g_selectedDevice) and the one selected row, its address fills the four
// address boxes, and Upgrade > is enabled. A row past the devices, or none, clears the choice.
// The window's own selection changes (SyncManualAddress's) are not a user's choice and do not
// come here. Returns 0.
int DeviceRowChosen(WindowOps& window, int row);

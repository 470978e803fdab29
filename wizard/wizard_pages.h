// The wizard's pages: one window whose controls are shown and hidden as the adapter page, the
// locate page and the upgrade page (connecting, then upgrading), as the page table says.
//
// Each page operation takes the main window and a flag: with true it sets every control for
// its page and brings the page to the front; with false it hides its page's controls. They run
// on the GUI thread; SetBusyCursor is also called from the workers.
#pragma once

#include <cstdint>

#include "platform/window_ops.h"

enum WizardPage : std::int32_t {
  AdapterPage = 1,
  LocatePage = 2,
  UpgradePage = 3,
};

extern WizardPage g_currentPage;
// Index into the device table of the device chosen in the device list; -1 for none.
extern std::int32_t g_selectedDevice;
// 1 while the wait cursor is forced over the window.
extern std::int32_t g_busy;

void ShowLocatePage(WindowOps& window, bool show);
void ShowConnectingPage(WindowOps& window, bool show);
void ShowUpgradeProgressPage(WindowOps& window, bool show);

// Forces the wait cursor over the main window and its controls, or gives the arrow back.
void SetBusyCursor(WindowOps& window, bool on);

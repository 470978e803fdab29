#include "wizard/wizard_workers.h"

#include "discovery/device_search.h"
#include "platform/sleep_inhibitor.h"
#include "upgrade/upgrade_sequence.h"
#include "wizard/page_table.h"
#include "wizard/wizard_pages.h"

void SearchThread(void* parameter) {
  WindowOps& window = *static_cast<WindowOps*>(parameter);
  SetBusyCursor(window, true);
  ApplyPageView(window, PageView::kSearching);
  RunSearch(window);
  EndSearchView(window);
  g_searchRunning = 0;
}

void EndSearchView(WindowOps& window) {
  window.SetProgress(Control::ProgressBar, 0);
  window.Show(Control::ProgressBar, false);
  window.Show(Control::StatusLine, false);
  window.Show(Control::DeviceList, true);
  // Next stays disabled until a row is chosen or the address boxes are completed again.
  for (Control control : {Control::AutoSearchOption, Control::ManualAddressOption,
                          Control::SearchButton, Control::BackButton}) {
    window.Enable(control, true);
  }
  SetBusyCursor(window, false);
  window.RepaintNow();
}

void UpgradeThread(void* parameter) {
  WindowOps& window = *static_cast<WindowOps*>(parameter);
  {
    // The computer must not suspend in the middle of the upload or the reboot waits.
    SleepInhibitorGuard stayAwake;
    (void)RunUpgrade(window);
  }
  // End: the window goes back to the user, whichever way the run ended.
  FinishUpgradeUi(window);
}

void FinishUpgradeUi(WindowOps& window) {
  window.Show(Control::ProgressBar, false);
  window.Enable(Control::BackButton, true);
  SetBusyCursor(window, false);
  window.RepaintNow();
  // The user may have turned to another window during the long waits.
  window.RequestAttention();
  g_upgradeRunning = 0;
}

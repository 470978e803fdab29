#include "wizard/wizard_workers.h"

#include <cstring>
#include <span>
#include <vector>

#include "discovery/device_search.h"
#include "platform/sleep_inhibitor.h"
#include "upgrade/upgrade_sequence.h"
#include "wizard/device_list.h"
#include "wizard/page_table.h"
#include "wizard/window_sink.h"
#include "wizard/wizard_pages.h"

void RunListedSearch(WindowOps& window, const char* otherAdapterCause) {
  window.ListDeleteAllRows(Control::DeviceList);
  std::memset(g_devices, 0, sizeof g_devices);
  g_deviceCount = 0;
  // The search's own journal and findings; the window keeps the rows it lists.
  RunJournal journal;
  SearchFindings found;
  WindowSink sink(window, &journal);
  // Every adapter searched at once: a device heard on several is one row.
  const std::vector<DiscoveryChannel*> channels = SearchChannels();
  const int searched =
      RunSearch(std::span<DiscoveryChannel* const>(channels), journal, sink, &found);
  g_deviceCount = searched != 0 ? -1 : ListFindings(window, found, g_devices, kMaxDevices);
  TellSearchOutcome(journal, sink, found, g_deviceCount, true, otherAdapterCause);
}

void SearchThread(void* parameter) {
  WindowOps& window = *static_cast<WindowOps*>(parameter);
  SetBusyCursor(window, true);
  ApplyPageView(window, PageView::kSearching);
  RunListedSearch(window);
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
  window.Enable(Control::SelectOutdatedButton, !RowsNeedingUpgrade().empty());
  SetBusyCursor(window, false);
  window.RepaintNow();
}

void RunUpgradeWorker(WindowOps& window, UpgradeRun& run) {
  {
    // The computer must not suspend in the middle of the upload or the reboot waits.
    SleepInhibitorGuard stayAwake;
    (void)RunUpgrade(run);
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

#include "wizard/navigation.h"

#include <cstdint>
#include <cstdio>

#include "discovery/device_record.h"
#include "discovery/device_search.h"
#include "platform/thread.h"
#include "platform/translation.h"
#include "wizard/adapter_page.h"
#include "wizard/device_list.h"
#include "wizard/many_upgrades.h"
#include "wizard/page_table.h"
#include "wizard/upgrade_checks.h"
#include "wizard/upgrade_start.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_texts.h"
#include "wizard/wizard_workers.h"

SearchWorkerBody g_searchWorker = SearchThread;
bool g_nextShowsMany = false;

void NextPressed(WindowOps& window) {
  switch (g_currentPage) {
    case AdapterPage:
      ShowLocatePage(window, true);
      window.RepaintNow();
      break;
    case LocatePage: {
      if (g_upgradeRunning != 0) break;
      // Several rows chosen: they are upgraded together, the window staying on the list.
      if (const std::vector<int> rows = window.ListSelectedRows(Control::DeviceList);
          rows.size() > 1) {
        (void)StartManyUpgrades(window, rows);
        break;
      }
      // The checks wait for the device on a worker of their own; the window stays the user's.
      StartUpgradeChecks(window);
      break;
    }
    case UpgradePage:
      window.RepaintNow();
      break;
  }
}

void BackPressed(WindowOps& window) {
  // While the checks before an upgrade wait for the device, Back ends the wait.
  if (UpgradeChecksRunning()) {
    AbandonUpgradeChecks(window);
    return;
  }
  switch (g_currentPage) {
    case LocatePage:
      ShowAdapterPage(window, true);
      break;
    case UpgradePage:
      ShowLocatePage(window, true);
      break;
    case AdapterPage:
      break;
  }
}

int SearchPressed(WindowOps& window) {
  if (g_searchWorker == nullptr) {
    return -1;
  }
  // The searching view is set here, on the GUI thread, before the worker exists: a click
  // queued behind this one finds Back, Upgrade, the option buttons and Start Search disabled,
  // so nothing can leave the page or start an upgrade beside the search.
  SetBusyCursor(window, true);
  ApplyPageView(window, PageView::kSearching);
  g_searchRunning = 1;
  if (StartWorkerThread(g_searchWorker, static_cast<void*>(&window)) != 0) {
    g_searchRunning = 0;
    EndSearchView(window);
    return -1;
  }
  return 0;
}

int DeviceRowChosen(WindowOps& window, int row) {
  if (row < 0 || row >= g_deviceCount) {
    g_selectedDevice = -1;
    return 0;
  }
  const std::uint32_t address = g_devices[row].address;
  for (int i = 0; i < 4; ++i) {
    char text[8] = {};
    std::snprintf(text, sizeof text, "%ld", static_cast<long>((address >> (24 - 8 * i)) & 0xFFu));
    // The window runs SyncManualAddress on each box's change.
    window.EditReplaceAll(kAddressBoxes[i], text);
  }
  // SyncManualAddress selects the first row with the typed address; the highlighted row is
  // the chosen one also when two rows share an address.
  window.ListSetRowState(Control::DeviceList, row, kRowSelected, kRowSelected);
  window.Enable(Control::NextButton, true);
  g_selectedDevice = row;
  return 0;
}

int DeviceSelectionChanged(WindowOps& window) {
  if (g_upgradeRunning != 0 || g_manyRunsLeft.load() > 0) {
    return 0;
  }
  const std::vector<int> rows = window.ListSelectedRows(Control::DeviceList);
  if (rows.size() == 1) {
    (void)DeviceRowChosen(window, rows.front());
  }
  SyncSelectionButtons(window);
  return 0;
}

void SyncSelectionButtons(WindowOps& window) {
  const std::vector<int> rows = window.ListSelectedRows(Control::DeviceList);
  if (rows.size() > 1) {
    char text[128] = {};
    std::snprintf(text, sizeof text, Translate(kUpgradeManyFormat), static_cast<int>(rows.size()));
    window.SetText(Control::NextButton, text);
    window.Enable(Control::NextButton, true);
    g_nextShowsMany = true;
  } else if (g_nextShowsMany) {
    window.SetText(Control::NextButton, kUpgradeText);
    g_nextShowsMany = false;
  }
  window.Enable(Control::SelectOutdatedButton, !RowsNeedingUpgrade().empty());
}

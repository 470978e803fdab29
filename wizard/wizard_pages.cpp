#include "wizard/wizard_pages.h"

#include "wizard/page_table.h"

WizardPage g_currentPage = AdapterPage;
std::int32_t g_selectedDevice = -1;
std::int32_t g_busy = 0;

void ShowLocatePage(WindowOps& window, bool show) {
  if (!show) {
    HidePageView(window, PageView::kLocate);
    return;
  }
  g_currentPage = LocatePage;
  ApplyPageView(window, PageView::kLocate);
  window.SetCheck(Control::AutoSearchOption, true);
  window.SetCheck(Control::ManualAddressOption, false);
}

void ShowConnectingPage(WindowOps& window, bool show) {
  if (!show) {
    HidePageView(window, PageView::kConnecting);
    return;
  }
  g_currentPage = UpgradePage;
  ApplyPageView(window, PageView::kConnecting);
}

void ShowUpgradeProgressPage(WindowOps& window, bool show) {
  if (!show) {
    HidePageView(window, PageView::kUpgrading);
    return;
  }
  g_currentPage = UpgradePage;
  ApplyPageView(window, PageView::kUpgrading);
}

void SetBusyCursor(WindowOps& window, bool on) {
  g_busy = on ? 1 : 0;
  window.SetWaitCursor(on);
}

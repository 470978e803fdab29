#include "wizard/navigation.h"

#include "wizard/adapter_page.h"
#include "wizard/wizard_pages.h"

void NextPressed(WindowOps& window) {
  switch (g_currentPage) {
    case AdapterPage:
      ShowLocatePage(window, true);
      window.RepaintNow();
      break;
    case LocatePage:
      // Upgrade: this program has no pre-flight, so the page stays as it is.
      window.RepaintNow();
      break;
    case UpgradePage:
      window.RepaintNow();
      break;
  }
}

void BackPressed(WindowOps& window) {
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

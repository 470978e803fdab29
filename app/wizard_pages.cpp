#include "app/wizard_pages.h"

#include "app/adapter_page.h"
#include "app/app_texts.h"

WizardPage g_currentPage = AdapterPage;
std::int32_t g_selectedDevice = -1;
std::int32_t g_busy = 0;

namespace {

// The locate page's own controls, in the order they are shown or hidden.
constexpr Control kLocatePageControls[] = {
    Control::PageTitle,    Control::AutoSearchOption, Control::ManualAddressOption,
    Control::SearchButton, Control::AddressDot1,      Control::AddressDot2,
    Control::AddressDot3,  Control::AddressBox1,      Control::AddressBox2,
    Control::AddressBox3,  Control::AddressBox4,      Control::DeviceList,
};

// Brings the locate page to the front as far as it exists so far: the other pages go, the
// title and the buttons are set. The discovery socket, the search options, the address boxes
// and the device list join it together with the device search.
void BringLocatePageForward(WindowOps& window) {
  ShowAdapterPage(window, false);
  ShowUpgradeProgressPage(window, false);
  window.SetText(Control::NextButton, kUpgradeText);
  g_currentPage = LocatePage;
  window.Show(Control::BackButton, true);
  window.Show(Control::HelpButton, true);
  window.SetText(Control::PageTitle, kLocatePageTitle);
  window.SetText(Control::StatusLine, kSearchingText);
  window.Show(Control::PageTitle, true);
  window.Show(Control::ProgressBar, false);
  window.Show(Control::StatusLine, false);
  window.Show(Control::NextButton, true);
  window.Enable(Control::NextButton, false);
}

// The part that the connecting and the upgrading page share when they are hidden.
void HideUpgradePage(WindowOps& window) {
  window.Show(Control::PageTitle, false);
  window.Show(Control::NextButton, false);
  window.Show(Control::BackButton, false);
  window.Show(Control::HelpButton, false);
}

}  // namespace

void ShowLocatePage(WindowOps& window, bool show) {
  if (show) {
    BringLocatePageForward(window);
    return;
  }
  window.Show(Control::BackButton, false);
  window.Show(Control::HelpButton, false);
  for (Control control : kLocatePageControls) {
    window.Show(control, false);
  }
  window.Show(Control::ProgressBar, false);
  window.Show(Control::StatusLine, false);
  window.Show(Control::NextButton, false);
  window.Enable(Control::NextButton, false);
}

void ShowConnectingPage(WindowOps& window, bool show) {
  if (show) {
    // The connecting view joins together with the upgrade.
    return;
  }
  HideUpgradePage(window);
}

void ShowUpgradeProgressPage(WindowOps& window, bool show) {
  if (show) {
    // The upgrading view joins together with the upgrade.
    return;
  }
  HideUpgradePage(window);
}

void SetBusyCursor(WindowOps& window, bool on) {
  g_busy = on ? 1 : 0;
  window.SetWaitCursor(on);
}

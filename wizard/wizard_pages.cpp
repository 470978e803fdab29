#include "wizard/wizard_pages.h"

#include <cstdlib>
#include <cstring>

#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
#include "platform/socket.h"
#include "wizard/adapter_page.h"
#include "wizard/device_list.h"
#include "wizard/navigation.h"
#include "wizard/page_table.h"
#include "wizard/wizard_texts.h"

WizardPage g_currentPage = AdapterPage;
std::int32_t g_selectedDevice = -1;
std::int32_t g_busy = 0;
std::uint32_t g_localAddress = 0;
DiscoveryChannel g_discovery;
DeviceRecord g_manualDevice = {};
std::atomic<int> g_searchRunning{0};
std::atomic<int> g_upgradeRunning{0};

const DiscoveryChannel* ChannelForDevice(const DeviceRecord& record) {
  (void)record;
  return &g_discovery;
}

namespace {

void ClearDeviceSelection(WindowOps& window) {
  for (std::int32_t row = 0; row < g_deviceCount; ++row) {
    window.ListSetRowState(Control::DeviceList, row, 0, kRowSelected);
  }
  g_selectedDevice = -1;
}

// The typed address chooses one row at most: Next no longer counts several.
void ForgetManyOnNext(WindowOps& window) {
  if (g_nextShowsMany) {
    window.SetText(Control::NextButton, kUpgradeText);
    g_nextShowsMany = false;
  }
}

}  // namespace

void ShowLocatePage(WindowOps& window, bool show) {
  if (!show) {
    HidePageView(window, PageView::kLocate);
    return;
  }
  // The socket is bound to the adapter chosen now, which may differ from the last showing's.
  SocketFailure failure = SocketFailure::kNone;
  if (g_discovery.Open(g_localAddress, &failure) != 0) {
    window.MessageBox(
        failure == SocketFailure::kInUse ? kDiscoveryPortHeldText : kDiscoverySocketFailedText,
        MessageButtons::kOk);
    if (g_currentPage != AdapterPage) {
      ShowAdapterPage(window, true);
    }
    return;
  }
  g_currentPage = LocatePage;
  ApplyPageView(window, PageView::kLocate);
  g_nextShowsMany = false;
  window.Enable(Control::SelectOutdatedButton, !RowsNeedingUpgrade().empty());
  window.SetCheck(Control::AutoSearchOption, true);
  window.SetCheck(Control::ManualAddressOption, false);
  SyncManualAddress(window);
}

void ForgetListedDevices(WindowOps& window) {
  window.ListDeleteAllRows(Control::DeviceList);
  std::memset(g_devices, 0, sizeof g_devices);
  g_deviceCount = 0;
  if (g_selectedDevice >= 0) {
    for (Control box : kAddressBoxes) {
      window.SetText(box, "");
    }
  }
  g_selectedDevice = -1;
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

void SetSearchMode(WindowOps& window, bool automatic) {
  window.Enable(Control::SearchButton, automatic);
  for (Control box : kAddressBoxes) {
    window.Enable(box, !automatic);
  }
}

void SyncManualAddress(WindowOps& window) {
  std::uint32_t address = 0;
  for (Control box : kAddressBoxes) {
    char text[kAddressBoxMaxChars + 1] = {};
    const int count = window.EditGetLine(box, text, kAddressBoxMaxChars);
    if (count <= 0) {
      window.Enable(Control::NextButton, false);
      ForgetManyOnNext(window);
      ClearDeviceSelection(window);
      return;
    }
    text[count] = '\0';
    // Each box gives one byte; 256 gives 0 and 300 gives 44.
    const unsigned long value = std::strtoul(text, nullptr, 10);
    address = (address << 8) | static_cast<std::uint32_t>(value & 0xFFu);
  }
  window.Enable(Control::NextButton, true);
  ForgetManyOnNext(window);
  for (std::int32_t row = 0; row < g_deviceCount; ++row) {
    if (g_devices[row].address == address) {
      window.ListSetRowState(Control::DeviceList, row, kRowSelected, kRowSelected);
      g_selectedDevice = row;
      return;
    }
  }
  ClearDeviceSelection(window);
}

bool FillAddressBoxes(WindowOps& window, const char* text) {
  if (text == nullptr) {
    return false;
  }
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const char* at = text;
  while (isSpace(*at)) {
    ++at;
  }
  char parts[4][kAddressBoxMaxChars + 1] = {};
  for (int part = 0; part < 4; ++part) {
    int digits = 0;
    while (*at >= '0' && *at <= '9') {
      if (digits == kAddressBoxMaxChars) {
        return false;
      }
      parts[part][digits++] = *at++;
    }
    if (digits == 0 || (part < 3 && *at++ != '.')) {
      return false;
    }
  }
  while (isSpace(*at)) {
    ++at;
  }
  if (*at != '\0') {
    return false;
  }
  for (int part = 0; part < 4; ++part) {
    window.SetText(kAddressBoxes[part], parts[part]);
  }
  return true;
}

void SetBusyCursor(WindowOps& window, bool on) {
  g_busy = on ? 1 : 0;
  window.SetWaitCursor(on);
}

#include "wizard/adapter_page.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "link/http_connection.h"
#include "platform/adapters.h"
#include "platform/socket.h"
#include "platform/translation.h"
#include "wizard/page_table.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_texts.h"

std::int32_t g_adapterCount = 0;

namespace {

// Room for the text of row 0, column 0 on the local address line.
constexpr int kLocalAddressTextCapacity = 20;

std::uint32_t DottedToHostAddress(const char* text) {
  return NetToHost32(ParseDottedAddress(text));
}

// The adapters with an address, one row each, in the system's order. Returns the first
// row's address in host byte order, or 0 when no row was listed.
std::uint32_t ListAdapters(WindowOps& window) {
  std::vector<AdapterInfo> adapters;
  if (EnumerateAdapters(&adapters) != 0) {
    window.MessageBox(kAdapterEnumerationFailedText, MessageButtons::kOk);
    adapters.clear();
  }
  std::uint32_t firstAddress = 0;
  for (const AdapterInfo& adapter : adapters) {
    // An adapter without a usable address (no link, for instance) is not offered.
    if (std::strcmp(adapter.address, "0.0.0.0") == 0) {
      continue;
    }
    window.ListInsertRow(Control::AdapterList, g_adapterCount, "", 0);
    window.ListSetCellText(Control::AdapterList, g_adapterCount, 1, adapter.description);
    window.ListSetCellText(Control::AdapterList, g_adapterCount, 0, adapter.address);
    ++g_adapterCount;
    if (g_adapterCount == 1) {
      firstAddress = DottedToHostAddress(adapter.address);
    }
  }
  return firstAddress;
}

// The adapter at this address (host byte order) is the one the program talks through from now
// on; the devices listed through another one go.
void TakeAdapter(WindowOps& window, std::uint32_t address) {
  if (address != g_localAddress) {
    ForgetListedDevices(window);
  }
  g_localAddress = address;
}

// The page title, the welcome text and the status line are drawn in bold.
void SetPageLabelsBold(WindowOps& window) {
  window.SetLabelBold(Control::PageTitle, true);
  window.SetLabelBold(Control::WelcomeText, true);
  window.SetLabelBold(Control::StatusLine, true);
}

}  // namespace

void ShowAdapterPage(WindowOps& window, bool show) {
  if (!show) {
    HidePageView(window, PageView::kAdapter);
    SetPageLabelsBold(window);
    return;
  }

  g_currentPage = AdapterPage;
  ApplyPageView(window, PageView::kAdapter);

  window.ListDeleteAllRows(Control::AdapterList);
  g_adapterCount = 0;
  window.Show(Control::LocalAddressLine, false);
  const std::uint32_t firstAddress = ListAdapters(window);

  if (g_adapterCount == 0) {
    window.MessageBox(kNoAdapterText, MessageButtons::kOk);
    TakeAdapter(window, 0);
    // Nothing to choose from: neither the prompt nor an empty list is shown.
    window.Show(Control::AdapterPrompt, false);
    window.Show(Control::AdapterList, false);
  } else if (g_adapterCount == 1) {
    char address[kLocalAddressTextCapacity] = {};
    window.ListGetCellText(Control::AdapterList, 0, 0, address, sizeof address);
    char line[64] = {};
    std::snprintf(line, sizeof line, Translate(kLocalAddressFormat), address);
    window.SetText(Control::LocalAddressLine, line);
    window.Show(Control::LocalAddressLine, true);
    window.Show(Control::AdapterPrompt, false);
    window.Show(Control::AdapterList, false);
    window.Enable(Control::NextButton, true);
    TakeAdapter(window, firstAddress);
  } else {
    window.SetText(Control::AdapterPrompt, kAdapterPromptText);
    window.Show(Control::AdapterPrompt, true);
    // Row 0 shows as chosen, but only a row the user chooses is taken.
    window.ListSetRowState(Control::AdapterList, 0, kRowSelected, kRowSelected | kRowFocused);
    window.Show(Control::AdapterList, true);
    window.Enable(Control::NextButton, false);
  }

  SetPageLabelsBold(window);
}

int AdapterRowChosen(WindowOps& window, int row) {
  if (row == -1 || row >= g_adapterCount) {
    return 0;
  }
  char address[kAdapterAddressCapacity] = {};
  window.ListGetCellText(Control::AdapterList, row, 0, address, sizeof address);
  TakeAdapter(window, DottedToHostAddress(address));
  window.Enable(Control::NextButton, true);
  return 0;
}

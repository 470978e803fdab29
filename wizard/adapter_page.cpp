#include "wizard/adapter_page.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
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

// The adapters with an address, in the system's order, into g_adapters.listed.
void EnumerateUsableAdapters(WindowOps& window) {
  std::vector<AdapterInfo> adapters;
  if (EnumerateAdapters(&adapters) != 0) {
    window.MessageBox(kAdapterEnumerationFailedText, MessageButtons::kOk);
    adapters.clear();
  }
  g_adapters.listed.clear();
  for (const AdapterInfo& adapter : adapters) {
    // An adapter without a usable address (no link, for instance) is not offered.
    if (std::strcmp(adapter.address, "0.0.0.0") != 0) {
      g_adapters.listed.push_back(adapter);
    }
  }
}

// The adapter list's rows: with several adapters "All adapters" first (the interfaces' names
// beside it), then one row per adapter.
void ListAdapters(WindowOps& window) {
  const std::vector<AdapterInfo>& listed = g_adapters.listed;
  if (listed.size() > 1) {
    std::string names;
    for (const AdapterInfo& adapter : listed) {
      names += (names.empty() ? "" : ", ") + std::string(adapter.name);
    }
    window.ListInsertRow(Control::AdapterList, g_adapterCount, "", 0);
    window.ListSetCellText(Control::AdapterList, g_adapterCount, 1, names.c_str());
    window.ListSetCellText(Control::AdapterList, g_adapterCount, 0, kAllAdaptersText);
    ++g_adapterCount;
  }
  for (const AdapterInfo& adapter : listed) {
    window.ListInsertRow(Control::AdapterList, g_adapterCount, "", 0);
    window.ListSetCellText(Control::AdapterList, g_adapterCount, 1, adapter.description);
    window.ListSetCellText(Control::AdapterList, g_adapterCount, 0, adapter.address);
    ++g_adapterCount;
  }
}

// The adapter of this list row (-1 for "All adapters"), with several adapters listed.
int AdapterOfRow(int row) {
  return row - 1;
}

// The program searches from these adapters (host byte order) from now on; the devices listed
// through other ones go.
void TakeAdapters(WindowOps& window, std::vector<std::uint32_t> searched) {
  if (searched != g_adapters.searched) {
    ForgetListedDevices(window);
  }
  g_adapters.searched = std::move(searched);
}

// Every listed adapter (adapter -1), or the listed adapter of that index.
std::vector<std::uint32_t> AdaptersOf(int adapter) {
  std::vector<std::uint32_t> searched;
  for (std::size_t i = 0; i < g_adapters.listed.size(); ++i) {
    if (adapter < 0 || static_cast<std::size_t>(adapter) == i) {
      searched.push_back(DottedToHostAddress(g_adapters.listed[i].address));
    }
  }
  return searched;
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
  // One adapter chosen among several stays chosen when it is listed again.
  const bool oneWasChosen = g_adapters.listed.size() > 1 && g_adapters.searched.size() == 1;
  const std::uint32_t wasChosen = oneWasChosen ? g_adapters.searched[0] : 0;
  EnumerateUsableAdapters(window);
  ListAdapters(window);

  if (g_adapters.listed.empty()) {
    window.MessageBox(kNoAdapterText, MessageButtons::kOk);
    TakeAdapters(window, {0});
    // Nothing to choose from: neither the prompt nor an empty list is shown.
    window.Show(Control::AdapterPrompt, false);
    window.Show(Control::AdapterList, false);
  } else if (g_adapters.listed.size() == 1) {
    char address[kLocalAddressTextCapacity] = {};
    window.ListGetCellText(Control::AdapterList, 0, 0, address, sizeof address);
    char line[64] = {};
    std::snprintf(line, sizeof line, Translate(kLocalAddressFormat), address);
    window.SetText(Control::LocalAddressLine, line);
    window.Show(Control::LocalAddressLine, true);
    window.Show(Control::AdapterPrompt, false);
    window.Show(Control::AdapterList, false);
    window.Enable(Control::NextButton, true);
    TakeAdapters(window, AdaptersOf(-1));
  } else {
    window.SetText(Control::AdapterPrompt, kAdapterPromptText);
    window.Show(Control::AdapterPrompt, true);
    // "All adapters" is chosen, unless the user had chosen one adapter that is still listed.
    int row = 0;
    for (int adapter = 0; oneWasChosen && adapter < static_cast<int>(g_adapters.listed.size());
         ++adapter) {
      if (DottedToHostAddress(g_adapters.listed[adapter].address) == wasChosen) {
        row = adapter + 1;
      }
    }
    window.ListSetRowState(Control::AdapterList, row, kRowSelected, kRowSelected | kRowFocused);
    window.Show(Control::AdapterList, true);
    window.Enable(Control::NextButton, true);
    TakeAdapters(window, AdaptersOf(AdapterOfRow(row)));
  }

  SetPageLabelsBold(window);
}

int AdapterRowChosen(WindowOps& window, int row) {
  if (row == -1 || row >= g_adapterCount) {
    return 0;
  }
  TakeAdapters(window, AdaptersOf(g_adapters.listed.size() > 1 ? AdapterOfRow(row) : row));
  window.Enable(Control::NextButton, true);
  return 0;
}

#include "wizard/wizard_pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "discovery/device_record.h"
#include "discovery/device_search.h"
#include "discovery/discovery_protocol.h"
#include "platform/adapters.h"
#include "platform/socket.h"
#include "wizard/adapter_page.h"
#include "wizard/device_list.h"
#include "wizard/navigation.h"
#include "wizard/page_table.h"
#include "wizard/wizard_texts.h"

WizardPage g_currentPage = AdapterPage;
std::int32_t g_selectedDevice = -1;
std::int32_t g_busy = 0;
WindowAdapters g_adapters;
DeviceRecord g_manualDevice = {};
std::atomic<int> g_searchRunning{0};
std::atomic<int> g_upgradeRunning{0};

namespace {

// Goes over every row, not just g_selectedDevice, so no highlight outlives the index.
void ClearDeviceSelection(WindowOps& window) {
  for (std::int32_t row = 0; row < g_deviceCount; ++row) {
    window.ListSetRowState(Control::DeviceList, row, 0, kRowSelected);
  }
  g_selectedDevice = -1;
}

// Every searched adapter's channel opened again, the others closed. 0 when at least one is
// open and no adapter's port is held by another program; else -1 with *failure saying why
// (kInUse when another program holds the port on any of them), every channel closed.
int OpenSearchChannels(SocketFailure* failure) {
  const std::size_t count = g_adapters.searched.size();
  int opened = 0;
  SocketFailure firstFailure = SocketFailure::kNone;
  for (std::size_t i = 0; i < g_adapters.channels.size() || i < count; ++i) {
    DiscoveryChannel& channel = WindowChannel(i);
    channel.Close();
    if (i >= count) {
      continue;
    }
    SocketFailure why = SocketFailure::kNone;
    if (channel.Open(g_adapters.searched[i], &why) == 0) {
      ++opened;
      continue;
    }
    // Another program on the port is the same fault on every adapter: it is told at once.
    if (why == SocketFailure::kInUse || firstFailure == SocketFailure::kNone) {
      firstFailure = why;
    }
  }
  if (opened > 0 && firstFailure != SocketFailure::kInUse) {
    return 0;
  }
  CloseSearchChannels();
  *failure = firstFailure;
  return -1;
}

// The typed address chooses one row at most: Next no longer counts several.
void ForgetManyOnNext(WindowOps& window) {
  if (g_nextShowsMany) {
    window.SetText(Control::NextButton, kUpgradeText);
    g_nextShowsMany = false;
  }
}

}  // namespace

DiscoveryChannel& WindowChannel(std::size_t index) {
  while (g_adapters.channels.size() <= index) {
    g_adapters.channels.emplace_back();
  }
  return g_adapters.channels[index];
}

void CloseSearchChannels() {
  for (DiscoveryChannel& channel : g_adapters.channels) {
    channel.Close();
  }
}

std::vector<DiscoveryChannel*> SearchChannels() {
  std::vector<DiscoveryChannel*> channels;
  for (std::size_t i = 0; i < g_adapters.searched.size() && i < g_adapters.channels.size(); ++i) {
    if (g_adapters.channels[i].IsOpen()) {
      channels.push_back(&g_adapters.channels[i]);
    }
  }
  return channels;
}

const DiscoveryChannel* ChannelForDevice(const DeviceRecord& record) {
  const std::vector<DiscoveryChannel*> open = SearchChannels();
  if (open.empty()) {
    return nullptr;
  }
  for (const DiscoveryChannel* channel : open) {
    if (record.heardOn[0] != 0 && channel->LocalAddress() == record.heardOn[0]) {
      return channel;
    }
  }
  // A typed address: the adapter whose network holds it, else the one its route leaves from.
  std::vector<AdapterInfo> adapters;
  for (const DiscoveryChannel* channel : open) {
    AdapterInfo adapter = {};
    for (const AdapterInfo& listed : g_adapters.listed) {
      if (NetToHost32(ParseDottedAddress(listed.address)) == channel->LocalAddress()) {
        adapter = listed;
      }
    }
    FormatDottedAddress(channel->LocalAddress(), adapter.address, sizeof adapter.address);
    adapters.push_back(adapter);
  }
  std::size_t index = 0;
  if (open.size() > 1 && AdapterForAddress(adapters, record.address, &index) == 0 &&
      index < open.size()) {
    return open[index];
  }
  return open[0];
}

void FormatAdapter(std::uint32_t address, char* text, int capacity) {
  // Named as the search's messages name it.
  std::snprintf(text, static_cast<std::size_t>(capacity), "%s",
                SearchedAdapterLabel(g_adapters.listed, address).c_str());
}

void ShowLocatePage(WindowOps& window, bool show) {
  if (!show) {
    HidePageView(window, PageView::kLocate);
    return;
  }
  SocketFailure failure = SocketFailure::kNone;
  // Each socket is bound to an adapter chosen now, which may differ from the last showing's.
  if (OpenSearchChannels(&failure) != 0) {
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
  // Both upgrade views count as UpgradePage, on which Next only repaints and Back leads to the
  // locate page.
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
      // A fourth digit rejects the whole text, but values are not checked here: 999 passes.
      if (digits == kAddressBoxMaxChars) {
        return false;
      }
      parts[part][digits++] = *at++;
    }
    // A dot is required after the first three parts only, so "10.0.0" fails at its third part.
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
  // The boxes are written only once the whole text has parsed, so a rejected paste leaves them as
  // they were.
  for (int part = 0; part < 4; ++part) {
    window.SetText(kAddressBoxes[part], parts[part]);
  }
  return true;
}

// A plain on/off state, not a count: a search turns it on twice, in SearchPressed and in
// SearchThread, and a single call with false ends it.
void SetBusyCursor(WindowOps& window, bool on) {
  g_busy = on ? 1 : 0;
  window.SetWaitCursor(on);
}

#include "discovery/device_search.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "platform/adapters.h"
#include "platform/translation.h"

std::atomic<int> g_searchRunning{0};

const char* FirewallCauseText(FirewallService firewall) {
  switch (firewall) {
    case FirewallService::kFirewalld:
      return kFirewalldCauseText;
    case FirewallService::kUfw:
      return kUfwCauseText;
    case FirewallService::kNone:
      break;
  }
  return nullptr;
}

std::string NoDevicesFoundMessage(FirewallService firewall, int adapterCount,
                                  const char* otherAdapterCause) {
  std::string message = Translate(kNoDevicesFoundText);
  if (const char* cause = FirewallCauseText(firewall)) {
    message += std::string("\n\n") + Translate(cause);
  }
  if (adapterCount > 1) {
    message += std::string("\n\n") + Translate(otherAdapterCause);
  }
  return message;
}

std::string SameMacNote(const DeviceRecord* table, int count) {
  std::string lines;
  std::unordered_set<std::uint64_t> named;
  for (int i = 0; i < count; ++i) {
    if (table[i].twinAddress == 0) {
      continue;
    }
    // Named once, at the first row with the MAC address.
    if (!named.insert(MacKey(table[i].mac)).second) {
      continue;
    }
    char mac[kMacTextCapacity] = {};
    char address[kDottedAddressCapacity] = {};
    char other[kDottedAddressCapacity] = {};
    FormatMac(table[i].mac, mac, sizeof mac);
    FormatDottedAddress(table[i].address, address, sizeof address);
    FormatDottedAddress(table[i].twinAddress, other, sizeof other);
    char line[128] = {};
    std::snprintf(line, sizeof line, Translate(kSameMacNoteLineFormat), mac, address, other);
    lines += std::string(line) + "\n";
  }
  if (lines.empty()) {
    return {};
  }
  return std::string(Translate(kSameMacNoteText)) + "\n\n" + lines + "\n" +
         Translate(kSameMacNoteEndText);
}

void RunSearch(WindowOps& window, const char* otherAdapterCause, SearchFindings* findings) {
  window.ListDeleteAllRows(Control::DeviceList);
  std::memset(g_devices, 0, sizeof g_devices);
  g_deviceCount = 0;
  window.SetProgress(Control::ProgressBar, 0);
  window.RepaintNow();

  JournalStart("Search for VQ7310 devices");
  char local[kDottedAddressCapacity] = {};
  FormatDottedAddress(g_localAddress, local, sizeof local);
  JournalNote("from the adapter at %s", local);
  g_searchAttempts = 1;
  g_searchAttempt = 1;
  SearchFindings own;
  SearchFindings& found = findings != nullptr ? *findings : own;
  g_deviceCount = SearchForDevices(window, &found) != 0
                      ? -1
                      : ListFindings(window, found, g_devices, kMaxDevices);
  const int total = static_cast<int>(found.devices.size());
  JournalNote("%d device(s) found, %d listed%s", total, g_deviceCount,
              found.full ? "; more answered than a search keeps" : "");

  window.SetProgress(Control::ProgressBar, 100);
  window.RepaintNow();
  if (findings == nullptr && total > g_deviceCount && g_deviceCount >= 0) {
    char note[512] = {};
    std::snprintf(note, sizeof note, Translate(kDevicesNotShownFormat), total, g_deviceCount,
                  total - g_deviceCount);
    window.MessageBox(note, MessageButtons::kOk);
  }
  if (g_deviceCount == 0) {
    // The likely causes are looked up only now: neither the firewall nor the adapters can be
    // changed while a search runs.
    std::vector<AdapterInfo> adapters;
    (void)EnumerateAdapters(&adapters);
    const FirewallService firewall = ActiveFirewallService(UfwConfigurationPath());
    JournalNote("%d adapter(s); firewall service: %s", static_cast<int>(adapters.size()),
                firewall == FirewallService::kFirewalld ? "firewalld"
                : firewall == FirewallService::kUfw     ? "ufw"
                                                        : "none active");
    const std::string message =
        NoDevicesFoundMessage(firewall, static_cast<int>(adapters.size()), otherAdapterCause);
    window.MessageBox(message.c_str(), MessageButtons::kOk);
  }
  const std::string sameMac =
      SameMacNote(found.devices.data(), static_cast<int>(found.devices.size()));
  if (!sameMac.empty()) {
    JournalNote("%s", sameMac.c_str());
    window.MessageBox(sameMac.c_str(), MessageButtons::kOk);
  }
}

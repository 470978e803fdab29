#include "discovery/device_search.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "platform/adapters.h"
#include "platform/translation.h"

const char* FirewallCauseText(FirewallService firewall, int adaptersSearched) {
  const bool several = adaptersSearched > 1;
  switch (firewall) {
    case FirewallService::kFirewalld:
      return several ? kFirewalldCauseAdaptersText : kFirewalldCauseText;
    case FirewallService::kUfw:
      return several ? kUfwCauseAdaptersText : kUfwCauseText;
    case FirewallService::kNone:
      break;
  }
  return nullptr;
}

std::string SearchedAdapterLabel(const std::vector<AdapterInfo>& adapters, std::uint32_t address) {
  char dotted[kDottedAddressCapacity] = {};
  FormatDottedAddress(address, dotted, sizeof dotted);
  for (const AdapterInfo& adapter : adapters) {
    if (std::strcmp(adapter.address, dotted) == 0) {
      return std::string(adapter.name) + " (" + dotted + ")";
    }
  }
  return dotted;
}

std::string NoDevicesFoundMessage(FirewallService firewall, int adapterCount,
                                  const std::vector<std::string>& searched,
                                  const char* otherAdapterCause) {
  std::string message = Translate(kNoDevicesFoundText);
  const int searchedCount = static_cast<int>(searched.size());
  // On a computer with one adapter, "the network" says which one was searched.
  if (searchedCount > 1 || (searchedCount == 1 && adapterCount > 1)) {
    std::string names;
    for (const std::string& label : searched) {
      names += (names.empty() ? "" : ", ") + label;
    }
    std::vector<char> line(names.size() + 256);
    std::snprintf(line.data(), line.size(),
                  Translate(searchedCount > 1 ? kSearchedAdaptersFormat : kSearchedAdapterFormat),
                  names.c_str());
    message += std::string("\n\n") + line.data();
  }
  if (const char* cause = FirewallCauseText(firewall, searchedCount)) {
    message += std::string("\n\n") + Translate(cause);
  }
  // Another adapter is worth trying only when there is one the search did not hear from.
  if (adapterCount > 1 && searchedCount <= 1) {
    message += std::string("\n\n") + Translate(otherAdapterCause);
  }
  return message;
}

std::string NoDevicesFoundMessage(FirewallService firewall, int adapterCount,
                                  const char* otherAdapterCause) {
  return NoDevicesFoundMessage(firewall, adapterCount, {}, otherAdapterCause);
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

int RunSearch(DiscoveryChannel& channel, RunJournal& journal, RunSink& sink,
              SearchFindings* findings) {
  DiscoveryChannel* const one[] = {&channel};
  return RunSearch(std::span<DiscoveryChannel* const>(one), journal, sink, findings);
}

int RunSearch(std::span<DiscoveryChannel* const> channels, RunJournal& journal, RunSink& sink,
              SearchFindings* findings) {
  sink.Progress(0);
  journal.Start("Search for VQ7310 devices");
  std::string from;
  int open = 0;
  for (const DiscoveryChannel* channel : channels) {
    if (channel == nullptr || !channel->IsOpen()) {
      continue;
    }
    char local[kDottedAddressCapacity] = {};
    FormatDottedAddress(channel->LocalAddress(), local, sizeof local);
    from += (from.empty() ? "" : ", ") + std::string(local);
    ++open;
  }
  if (open > 0) {
    journal.Note(open > 1 ? "from the adapters at %s" : "from the adapter at %s", from.c_str());
  }
  return SearchForDevices(channels, &journal, sink, findings);
}

void TellSearchOutcome(RunJournal& journal, RunSink& sink, const SearchFindings& findings,
                       int listed, bool sayNotShown, const char* otherAdapterCause) {
  const int total = static_cast<int>(findings.devices.size());
  journal.Note("%d device(s) found, %d listed%s", total, listed,
               findings.full ? "; more answered than a search keeps" : "");

  sink.Progress(100);
  if (sayNotShown && total > listed && listed >= 0) {
    char note[512] = {};
    std::snprintf(note, sizeof note, Translate(kDevicesNotShownFormat), total, listed,
                  total - listed);
    sink.Message(note);
  }
  if (listed == 0) {
    // The likely causes are looked up only now: neither the firewall nor the adapters can be
    // changed while a search runs.
    std::vector<AdapterInfo> adapters;
    (void)EnumerateAdapters(&adapters);
    const FirewallService firewall = ActiveFirewallService(UfwConfigurationPath());
    journal.Note("%d adapter(s); firewall service: %s", static_cast<int>(adapters.size()),
                 firewall == FirewallService::kFirewalld ? "firewalld"
                 : firewall == FirewallService::kUfw     ? "ufw"
                                                         : "none active");
    std::vector<std::string> searched;
    for (const std::uint32_t address : findings.searchedFrom) {
      searched.push_back(SearchedAdapterLabel(adapters, address));
    }
    const std::string message = NoDevicesFoundMessage(firewall, static_cast<int>(adapters.size()),
                                                      searched, otherAdapterCause);
    sink.Message(message.c_str());
  }
  const std::string sameMac =
      SameMacNote(findings.devices.data(), static_cast<int>(findings.devices.size()));
  if (!sameMac.empty()) {
    journal.Note("%s", sameMac.c_str());
    sink.Message(sameMac.c_str());
  }
}

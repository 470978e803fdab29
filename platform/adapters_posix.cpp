#include "platform/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/translation.h"

namespace {

// What kind of link an interface is, as far as the system tells (sysfs), in words.
const char* LinkKind(const char* name) {
  const std::string base = std::string("/sys/class/net/") + name;
  auto exists = [](const std::string& path) { return std::ifstream(path).good(); };
  if (exists(base + "/wireless") || exists(base + "/phy80211/name")) {
    return kWirelessLinkText;
  }
  if (exists(base + "/bridge/bridge_id")) {
    return kBridgeLinkText;
  }
  if (exists(base + "/tun_flags")) {
    return kTunnelAdapterLinkText;
  }
  std::ifstream typeFile(base + "/type");
  int type = 0;
  if (typeFile >> type) {
    if (type == 1) {
      // A virtual Ethernet interface has no device behind it.
      return exists(base + "/device/uevent") ? kEthernetLinkText : kVirtualEthernetLinkText;
    }
    if (type == 512) return kPointToPointLinkText;
    if (type == 768 || type == 776) return kIpTunnelLinkText;
  }
  return kOtherLinkText;
}

}  // namespace

int EnumerateAdapters(std::vector<AdapterInfo>* adapters) {
  adapters->clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return -1;
  }
  // One entry per interface, in the system's interface order (by index), stable across calls.
  struct Entry {
    unsigned index;
    AdapterInfo info;
  };
  std::vector<Entry> entries;
  for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
    if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET ||
        (item->ifa_flags & IFF_LOOPBACK) != 0 || item->ifa_name == nullptr) {
      continue;
    }
    // Only an interface that is up and has a link can reach a device.
    if ((item->ifa_flags & IFF_UP) == 0 || (item->ifa_flags & IFF_RUNNING) == 0) {
      continue;
    }
    // An extra address carries a label ("eth0:1") in place of its interface's name; interface
    // names never hold a colon.
    const std::string name(item->ifa_name, std::strcspn(item->ifa_name, ":"));
    const unsigned index = if_nametoindex(name.c_str());
    if (index == 0) {
      continue;
    }
    // Only an interface's first address counts.
    const bool seen = std::any_of(entries.begin(), entries.end(),
                                  [&](const Entry& entry) { return entry.index == index; });
    if (seen) {
      continue;
    }
    Entry entry{};
    entry.index = index;
    const auto* address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, entry.info.address, sizeof entry.info.address) ==
        nullptr) {
      continue;
    }
    // The kind in the user's language: the window shows the description as it is.
    std::snprintf(entry.info.description, sizeof entry.info.description, "%s (%s)", name.c_str(),
                  Translate(LinkKind(name.c_str())));
    entries.push_back(entry);
  }
  freeifaddrs(list);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.index < b.index; });
  for (const Entry& entry : entries) {
    adapters->push_back(entry.info);
  }
  return 0;
}

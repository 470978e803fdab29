#include "platform/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A dotted address in host byte order; false for a text that is none.
bool ReadDotted(const char* text, std::uint32_t* address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text, &parsed) != 1) {
    return false;
  }
  *address = ntohl(parsed.s_addr);
  return true;
}

// The local address (host byte order) the system's routes choose for a datagram to
// `destination`: a UDP socket connected to it, which sends nothing; 0 when there is no route.
std::uint32_t RouteSourceAddress(std::uint32_t destination) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return 0;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);  // any port: a UDP connect only picks the route
  to.sin_addr.s_addr = htonl(destination);
  std::uint32_t source = 0;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
      local.sin_family == AF_INET) {
    source = ntohl(local.sin_addr.s_addr);
  }
  close(fd);
  return source;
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
    std::snprintf(entry.info.name, sizeof entry.info.name, "%s", name.c_str());
    const auto* mask = reinterpret_cast<const sockaddr_in*>(item->ifa_netmask);
    if (mask == nullptr || mask->sin_family != AF_INET ||
        inet_ntop(AF_INET, &mask->sin_addr, entry.info.netmask, sizeof entry.info.netmask) ==
            nullptr) {
      std::snprintf(entry.info.netmask, sizeof entry.info.netmask, "255.255.255.255");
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

int AdapterForAddress(const std::vector<AdapterInfo>& adapters, std::uint32_t destination,
                      std::size_t* index) {
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    std::uint32_t address = 0;
    std::uint32_t netmask = 0;
    if (ReadDotted(adapters[i].address, &address) && ReadDotted(adapters[i].netmask, &netmask) &&
        (address & netmask) == (destination & netmask)) {
      *index = i;
      return 0;
    }
  }
  const std::uint32_t source = RouteSourceAddress(destination);
  if (source == 0) {
    return -1;
  }
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    std::uint32_t address = 0;
    if (ReadDotted(adapters[i].address, &address) && address == source) {
      *index = i;
      return 0;
    }
  }
  return -1;
}

// Network adapters for the adapter page's tests, made inside the test's own network namespace:
// a veth pair (vqa0 comes first in the system's order) whose ends get an IPv4 address each
// as asked. Only loopback exists otherwise, and loopback is never listed.
#pragma once

#include <cstdlib>
#include <string>

// The addresses the ends get, in the system's interface order.
inline constexpr char kFirstAdapterAddress[] = "10.214.0.1";
inline constexpr char kSecondAdapterAddress[] = "10.214.0.2";
inline constexpr unsigned kFirstAdapterHost = 0x0AD60001u;
inline constexpr unsigned kSecondAdapterHost = 0x0AD60002u;

// 0, 1 or 2 adapters with an address; true when the system took the commands.
inline bool MakeAdapters(int count) {
  if (count == 0) {
    return true;
  }
  std::string commands = "ip link add vqa1 type veth peer name vqa0";
  commands += std::string(" && ip addr add ") + kFirstAdapterAddress + "/24 dev vqa0";
  if (count > 1) {
    commands += std::string(" && ip addr add ") + kSecondAdapterAddress + "/24 dev vqa1";
  }
  // Both ends up, and back only once the link is reported: only adapters with a link are listed.
  commands +=
      " && ip link set vqa0 up && ip link set vqa1 up && for i in $(seq 100); do"
      " ip -o link show vqa0 | grep -q 'state UP' && ip -o link show vqa1 | grep -q 'state UP'"
      " && exit 0; sleep 0.02; done; exit 1";
  return std::system(commands.c_str()) == 0;
}

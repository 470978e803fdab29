// The computer's network adapters that are up, have a link and have an IPv4 address, loopback
// left out, in a stable order (the system's interface order), one per interface with its
// first address, each with a description a user recognises.
#pragma once

#include <vector>

struct AdapterInfo {
  char description[132];  // at most 131 characters: the interface name and its kind of link
  char address[16];       // the adapter's first IPv4 address, dotted
};

// 0 with the adapters filled in; -1 when the system could not be asked (adapters left empty).
[[nodiscard]] int EnumerateAdapters(std::vector<AdapterInfo>* adapters);

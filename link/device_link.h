// What a run or a search hands the device link with every request: the adapter its connections
// leave from, the journal its requests go into, and whom it tells when a request fails. A plain
// value of the run; the link keeps nothing of a run between two calls.
#pragma once

#include <cstdint>

#include "link/run_journal.h"
#include "link/run_sink.h"

struct DeviceLink {
  // The chosen adapter's IPv4 address, host byte order; 0 binds to any local address.
  std::uint32_t localAddress = 0;
  // Where each request and what became of it is noted; null notes nothing.
  RunJournal* journal = nullptr;
  // Where the link's own messages go (a bind that failed, a refused login); null shows none.
  RunSink* sink = nullptr;

  void NoteRequest(std::uint32_t addressNet, const char* request, const char* outcome) const {
    if (journal != nullptr) journal->Request(addressNet, request, outcome);
  }
  void Tell(const char* text) const {
    if (sink != nullptr) sink->Message(text);
  }
};

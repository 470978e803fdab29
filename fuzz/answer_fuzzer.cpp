// Arbitrary bytes as discovery answers, taken by the code the program ships: the input as one
// datagram, then every slice of it behind a growing offset as a stream of further datagrams
// (so that duplicates, accepted and foreign prefixes and a full table all come up).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "discovery/device_probe.h"
#include "discovery/discovery_protocol.h"

namespace {

constexpr std::int32_t kCapacity = 4;

// A datagram in a buffer of exactly its length, so that any read past it is caught; heard on
// `adapter` (0: not known).
AnswerOutcome Take(DiscoveryRun* run, const std::uint8_t* data, std::size_t length,
                   DeviceRecord* candidate, std::uint32_t adapter = 0) {
  std::vector<unsigned char> datagram(data, data + length);
  return TakeDiscoveryAnswer(run, datagram.data(), static_cast<int>(length), candidate, adapter);
}

// The adapters a record names: the first ones, each once, none of them 0.
bool HeardOnIsWellFormed(const DeviceRecord& record) {
  if (record.heardOn[0] == 0) return false;
  for (int i = 1; i < kMaxHeardOn; ++i) {
    if (record.heardOn[i] == 0) {
      for (int j = i; j < kMaxHeardOn; ++j) {
        if (record.heardOn[j] != 0) return false;
      }
      return true;
    }
    for (int j = 0; j < i; ++j) {
      if (record.heardOn[j] == record.heardOn[i]) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DiscoveryRun search;
  search.capacity = kCapacity;
  DeviceRecord candidate;
  const std::size_t slices = size < 64 ? size : 64;
  for (std::size_t offset = 0; offset <= slices && offset <= size; ++offset) {
    const std::size_t before = search.candidates.size();
    // More adapters than a record names, each slice heard on one of them: the same answer
    // comes again on others.
    const auto adapter = static_cast<std::uint32_t>(1 + offset % (kMaxHeardOn + 2));
    const AnswerOutcome outcome = Take(&search, data + offset, size - offset, &candidate, adapter);
    const std::size_t after = search.candidates.size();
    if (outcome == AnswerOutcome::kTargetFound ||
        (outcome == AnswerOutcome::kCollected) != (after == before + 1) ||
        (outcome == AnswerOutcome::kIgnored && after != before)) {
      __builtin_trap();
    }
  }
  // The run holds distinct answers (MAC address and address) with accepted prefixes, no more
  // than it may keep; a MAC address in two of them is marked in both.
  if (search.candidates.size() > static_cast<std::size_t>(kCapacity) ||
      search.answers.size() != search.candidates.size() ||
      search.firstOfMac.size() > search.candidates.size()) {
    __builtin_trap();
  }
  const std::vector<DeviceRecord>& table = search.candidates;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (HasKnownMacPrefix(table[i].mac) != 1 || !HeardOnIsWellFormed(table[i])) {
      __builtin_trap();
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (std::memcmp(table[j].mac, table[i].mac, kMacLength) != 0) {
        continue;
      }
      // The same answer twice, or a MAC address in two rows that are not both marked.
      if (table[j].address == table[i].address || table[j].twinAddress == 0 ||
          table[i].twinAddress == 0) {
        __builtin_trap();
      }
    }
  }

  // Targeted: only the target's own answer that names an address is found, and no candidate
  // is kept.
  if (size >= static_cast<std::size_t>(kMinReplyLength)) {
    unsigned char target[kMacLength];
    std::memcpy(target, data + kAnswerMacOffset, kMacLength);
    DiscoveryRun targeted;
    targeted.target = target;
    const AnswerOutcome first = Take(&targeted, data, size, &candidate);
    const bool named = candidate.address != 0;
    if (first != (named ? AnswerOutcome::kTargetFound : AnswerOutcome::kIgnored) ||
        !targeted.candidates.empty() || std::memcmp(candidate.mac, target, kMacLength) != 0) {
      __builtin_trap();
    }
    // The same answer again is not a second address.
    if (Take(&targeted, data, size, &candidate) != AnswerOutcome::kIgnored) __builtin_trap();
    target[0] ^= 0xFF;
    if (Take(&targeted, data, size, &candidate) != AnswerOutcome::kIgnored) __builtin_trap();
  }
  return 0;
}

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

bool AllZero(const DeviceRecord& record) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (std::size_t i = 0; i < sizeof record; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// A datagram in a buffer of exactly its length, so that any read past it is caught.
AnswerOutcome Take(DiscoveryRun* run, const std::uint8_t* data, std::size_t length,
                   DeviceRecord* candidate) {
  std::vector<unsigned char> datagram(data, data + length);
  return TakeDiscoveryAnswer(run, datagram.data(), static_cast<int>(length), candidate);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DeviceRecord table[kCapacity];
  std::memset(table, 0, sizeof table);
  DiscoveryRun search{table, nullptr, kCapacity, 0};
  DeviceRecord candidate;
  const std::size_t slices = size < 64 ? size : 64;
  for (std::size_t offset = 0; offset <= slices && offset <= size; ++offset) {
    const std::int32_t before = search.count;
    const AnswerOutcome outcome = Take(&search, data + offset, size - offset, &candidate);
    if (outcome == AnswerOutcome::kTargetFound ||
        (outcome == AnswerOutcome::kCollected) != (search.count == before + 1) ||
        (outcome == AnswerOutcome::kIgnored && search.count != before)) {
      __builtin_trap();
    }
  }
  // The table holds distinct answers with accepted prefixes, and nothing behind them; a MAC
  // address in two rows is marked in both.
  if (search.count < 0 || search.count > kCapacity) __builtin_trap();
  for (std::int32_t i = 0; i < kCapacity; ++i) {
    if (i >= search.count) {
      if (!AllZero(table[i])) __builtin_trap();
      continue;
    }
    if (HasKnownMacPrefix(table[i].mac) != 1 || IsNewAnswer(&table[i], table, i) != 1) {
      __builtin_trap();
    }
    if (IsNewDevice(&table[i], table, i) != 1) {
      // A row whose MAC address an earlier row has: both must be marked.
      for (std::int32_t j = 0; j < i; ++j) {
        if (std::memcmp(table[j].mac, table[i].mac, kMacLength) == 0 &&
            (table[j].twinAddress == 0 || table[i].twinAddress == 0)) {
          __builtin_trap();
        }
      }
    }
  }

  // Targeted: only the target's own answer that names an address is found, and the table is
  // never written.
  if (size >= static_cast<std::size_t>(kMinReplyLength)) {
    unsigned char target[kMacLength];
    std::memcpy(target, data + kAnswerMacOffset, kMacLength);
    DeviceRecord row;
    std::memset(&row, 0, sizeof row);
    DiscoveryRun targeted{&row, target, 1, 0};
    const AnswerOutcome first = Take(&targeted, data, size, &candidate);
    const bool named = candidate.address != 0;
    if (first != (named ? AnswerOutcome::kTargetFound : AnswerOutcome::kIgnored) ||
        !AllZero(row) || std::memcmp(candidate.mac, target, kMacLength) != 0) {
      __builtin_trap();
    }
    // The same answer again is not a second address.
    if (Take(&targeted, data, size, &candidate) != AnswerOutcome::kIgnored) __builtin_trap();
    target[0] ^= 0xFF;
    if (Take(&targeted, data, size, &candidate) != AnswerOutcome::kIgnored) __builtin_trap();
  }
  return 0;
}

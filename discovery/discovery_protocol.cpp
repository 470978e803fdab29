#include "discovery/discovery_protocol.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "discovery/device_probe.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "platform/clock.h"

SocketHandle g_discoverySocket = kInvalidSocket;
std::int64_t g_searchStart = 0;
std::int32_t g_searchAttempt = 0;
std::int32_t g_searchAttempts = 0;
std::int32_t g_searchRuns = 0;

namespace {

// The MAC addresses that answered a search, in the order they first did.
std::vector<std::array<unsigned char, kMacLength>> g_searchAnswers;
// The adapter (host byte order) that the searches counted in g_searchRuns were made from.
std::uint32_t g_searchesFrom = 0;

// A candidate's answer in the run's journal.
void JournalAnswer(const DeviceRecord& candidate) {
  char address[kDottedAddressCapacity] = {};
  char mac[kMacTextCapacity] = {};
  FormatDottedAddress(candidate.address, address, sizeof address);
  FormatMac(candidate.mac, mac, sizeof mac);
  JournalNote("discovery answer: %s, MAC %s", address, mac);
}

void RememberSearchAnswer(const unsigned char* mac) {
  if (HasKnownMacPrefix(mac) == 0 || g_searchAnswers.size() >= kMaxRememberedAnswers ||
      AnsweredASearch(mac)) {
    return;
  }
  std::array<unsigned char, kMacLength> entry{};
  std::memcpy(entry.data(), mac, kMacLength);
  g_searchAnswers.push_back(entry);
}

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
constexpr int kFullProgress = 100;

// The query's fixed fields; the checksum (offset 4) and the computer's address (offset 12)
// are filled in. Offsets 0-1: fixed; 2-3: the length; 4-5: checksum; 6-9: fixed; 10-11: the
// port answers go to; 12-15: the address they go to.
// clang-format off
constexpr unsigned char kQueryTemplate[kQueryLength] = {
    0x00, 0x41, 0x00, kQueryLength, 0x00, 0x00, 0x00, 0x03,
    0x00, 0x00, kDiscoveryLocalPort >> 8, kDiscoveryLocalPort & 0xFF, 0x00, 0x00, 0x00, 0x00,
};
// clang-format on
constexpr int kQueryChecksumOffset = 4;
constexpr int kQueryAddressOffset = 12;

// Progress during the listening window: a search fills the first half of the bar; a targeted
// run fills its attempt's share of the whole bar.
int WindowProgress(std::int64_t elapsed, bool targeted) {
  if (!targeted) {
    return static_cast<int>(std::min<std::int64_t>(
        elapsed * kSearchWindowProgress / kSearchWindowSeconds, kSearchWindowProgress));
  }
  // The caller sets the attempts before a targeted run; 0 would divide by zero.
  const std::int64_t attempts = std::max<std::int32_t>(g_searchAttempts, 1);
  const std::int64_t attempt = g_searchAttempt;
  // A targeted run stops short of a full bar: the bar shows the time its search has used, and a
  // full one would say that the run is done, which a device not found yet does not tell.
  return static_cast<int>(
      std::min<std::int64_t>(elapsed * kFullProgress / (kTargetWindowSeconds * attempts) +
                                 (attempt * kFullProgress - kFullProgress) / attempts,
                             kFullProgress - 1));
}

std::int64_t MicrosecondsToNextSecond() {
  return kMicrosecondsPerSecond - MonotonicMicroseconds() % kMicrosecondsPerSecond;
}

// The time to wait from now: up to the monotonic clock's next whole second, and no later than
// `endUs` on it when that is not 0.
std::int64_t MicrosecondsToWait(std::int64_t endUs) {
  const std::int64_t toSecond = MicrosecondsToNextSecond();
  if (endUs == 0) {
    return toSecond;
  }
  return std::max<std::int64_t>(0, std::min(toSecond, endUs - MonotonicMicroseconds()));
}

// Waits until a datagram is waiting or the monotonic clock's next whole second (or `endUs`,
// when it is not 0), whichever comes first. When the socket cannot be waited on (a closed or
// invalid handle: the select fails, or returns at once without a datagram) the rest of that
// time is paused instead, so the loop never spins and the run keeps its window.
void WaitForAnswerOrNextSecond(std::int64_t endUs) {
  const std::int64_t second = MonotonicSeconds();
  SelectSets ready;
  const int selected = SocketSelect(g_discoverySocket, SelectSets{.read = true}, &ready, 0,
                                    static_cast<long>(MicrosecondsToWait(endUs)));
  if (selected > 0 && ready.read) {
    return;
  }
  if (MonotonicSeconds() == second) {
    Sleep(static_cast<std::uint32_t>((MicrosecondsToWait(endUs) + 999) / 1000));
  }
}

// Drops what is waiting on the socket before a run's first query, at most kMaxStaleDatagrams
// datagrams; one longer than the buffer is dropped as well. Ends at once on a handle that
// cannot be waited on.
void DropWaitingDatagrams() {
  unsigned char datagram[kDiscoveryBufferSize];
  for (int dropped = 0; dropped < kMaxStaleDatagrams; ++dropped) {
    SelectSets ready;
    if (SocketSelect(g_discoverySocket, SelectSets{.read = true}, &ready, 0, 0) <= 0 ||
        !ready.read) {
      return;
    }
    (void)SocketRecvFrom(g_discoverySocket, datagram, kDiscoveryBufferSize);
  }
}

// Removes row i: the rows behind it move up one place and the last row is cleared.
void RemoveRow(DeviceRecord* table, std::int32_t capacity, std::int32_t i) {
  std::memmove(&table[i], &table[i + 1],
               static_cast<std::size_t>(capacity - 1 - i) * sizeof(DeviceRecord));
  ClearDeviceRecord(&table[capacity - 1]);
}

// After a search's window: each candidate is probed; those that pass get their list row, the
// others are removed and the next one moves into their place.
std::int32_t ProbeCandidates(WindowOps& window, DeviceRecord* table, std::int32_t capacity,
                             std::int32_t count) {
  const std::int32_t total = count;
  std::int32_t done = 0;
  std::int32_t i = 0;
  while (i < count) {
    const bool passed = ProbeDevice(&table[i]) == 0;
    if (passed) {
      window.ListInsertRow(Control::DeviceList, i, "", kPictureUnknown);
      ClassifyDevice(window, &table[i], i);
      window.RepaintNow();
    } else {
      RemoveRow(table, capacity, i);
      --count;
    }
    done += kSearchWindowProgress;
    window.SetProgress(Control::ProgressBar,
                       kSearchWindowProgress + std::min(kSearchWindowProgress, done / total));
    window.RepaintNow();
    if (passed) {
      ++i;
    }
  }
  window.SetProgress(Control::ProgressBar, kFullProgress);
  return count;
}

// Whether a targeted run has heard enough: two addresses for its MAC address, or the answer
// from the device's own address kTwinListenMs ago with no second address meanwhile.
bool TargetSettled(const DiscoveryRun& run, std::int64_t heardUs) {
  if (run.heardCount >= kMostHeardAddresses) {
    return true;
  }
  const bool fromItsAddress =
      run.heardCount == 1 && (run.lastAddress == 0 || run.heard[0] == run.lastAddress);
  return fromItsAddress && MonotonicMicroseconds() - heardUs >= std::int64_t{kTwinListenMs} * 1000;
}

// The end of a targeted run: the record of the address the device answered from (its last one
// when it answered from there), probed when no other address answered; 0 when none did.
int FinishTargetedRun(DiscoveryRun& run) {
  if (run.heardCount == 0) {
    return 0;
  }
  DeviceRecord found;
  ClearDeviceRecord(&found);
  const int chosen = run.heardCount > 1 && run.heard[1] == run.lastAddress ? 1 : 0;
  found.address = run.heard[chosen];
  std::memcpy(found.mac, run.target, kMacLength);
  if (run.heardCount > 1) {
    found.twinAddress = run.heard[1 - chosen];
    char first[kDottedAddressCapacity] = {};
    char second[kDottedAddressCapacity] = {};
    FormatDottedAddress(run.heard[0], first, sizeof first);
    FormatDottedAddress(run.heard[1], second, sizeof second);
    JournalNote("the MAC address answered from %s and from %s", first, second);
  } else {
    // The record carries what the probe read, whether the probe passed or not.
    (void)ProbeDevice(&found);
  }
  run.table[0] = found;
  return 1;
}

int Collect(WindowOps& window, DiscoveryRun& run) {
  const bool targeted = run.target != nullptr;
  const std::int64_t windowSeconds = targeted ? kTargetWindowSeconds : kSearchWindowSeconds;
  std::int64_t last = g_searchStart;
  std::int64_t heardUs = 0;  // when the target's first answer came
  unsigned char datagram[kDiscoveryBufferSize];
  DeviceRecord candidate;

  for (;;) {
    const std::int64_t now = MonotonicSeconds();
    const std::int64_t elapsed = now - g_searchStart;
    // Without waiting; a datagram longer than the buffer is consumed and refused.
    const int received = SocketRecvFrom(g_discoverySocket, datagram, kDiscoveryBufferSize);
    const AnswerOutcome outcome = received >= 0
                                      ? TakeDiscoveryAnswer(&run, datagram, received, &candidate)
                                      : AnswerOutcome::kIgnored;
    if (!targeted && received >= kMinReplyLength) {
      RememberSearchAnswer(candidate.mac);
    }
    if (outcome != AnswerOutcome::kIgnored) {
      JournalAnswer(candidate);
    }
    if (outcome == AnswerOutcome::kTargetFound) {
      heardUs = MonotonicMicroseconds();
      SendDiscoveryQuery();
    }
    if (targeted && TargetSettled(run, heardUs)) {
      break;
    }
    // Once in each new second: the re-query, the progress step, the repaint.
    if (now != last) {
      if (elapsed % kRequerySeconds == 0) {
        SendDiscoveryQuery();
      }
      window.SetProgress(Control::ProgressBar, WindowProgress(elapsed, targeted));
      window.RepaintNow();
      last = now;
    }
    if (elapsed >= windowSeconds) {
      break;
    }
    if (received < 0) {
      // Listening on after the answer from the device's own address ends on time.
      const bool listeningOn = targeted && run.heardCount == 1 &&
                               (run.lastAddress == 0 || run.heard[0] == run.lastAddress);
      WaitForAnswerOrNextSecond(listeningOn ? heardUs + std::int64_t{kTwinListenMs} * 1000 : 0);
    }
  }
  if (targeted) {
    return FinishTargetedRun(run);
  }
  return ProbeCandidates(window, run.table, run.capacity, run.count);
}

}  // namespace

int OpenDiscoverySocket() {
  // What the searches from one adapter heard says nothing of the answers to another's.
  if (g_localAddress != g_searchesFrom) {
    ForgetSearchAnswers();
    g_searchesFrom = g_localAddress;
  }
  g_discoverySocket = SocketCreateUdp();
  if (g_discoverySocket < 0 ||
      SocketBind(g_discoverySocket, HostToNet32(g_localAddress), kDiscoveryLocalPort) != 0) {
    CloseDiscoverySocket();
    return -1;
  }
  (void)SocketSetNonBlocking(g_discoverySocket, true);
  return 0;
}

int CloseDiscoverySocket() {
  if (g_discoverySocket != kInvalidSocket) {
    SocketClose(g_discoverySocket);
    g_discoverySocket = kInvalidSocket;
  }
  return 0;
}

std::uint16_t InternetChecksum(const void* bytes, std::uint16_t length) {
  const auto* data = static_cast<const unsigned char*>(bytes);
  std::uint32_t sum = 0;
  // An odd last byte is not summed.
  for (int i = 0; i + 1 < length; i += 2) {
    sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  sum = (sum & 0xFFFF) + (sum >> 16);
  return HostToNet16(static_cast<std::uint16_t>(~sum & 0xFFFF));
}

void BuildDiscoveryQuery(std::uint32_t localAddress, unsigned char query[kQueryLength]) {
  std::memcpy(query, kQueryTemplate, kQueryLength);
  const std::uint32_t addressNet = HostToNet32(localAddress);
  std::memcpy(query + kQueryAddressOffset, &addressNet, sizeof addressNet);
  const std::uint16_t checksum = InternetChecksum(query, kQueryLength);
  std::memcpy(query + kQueryChecksumOffset, &checksum, sizeof checksum);
}

void SendDiscoveryQuery() {
  if (g_discoverySocket == kInvalidSocket) {
    return;
  }
  unsigned char query[kQueryLength];
  BuildDiscoveryQuery(g_localAddress, query);
  // A failed send only means that the devices answer the next query.
  (void)SocketSendTo(g_discoverySocket, query, kQueryLength,
                     ParseDottedAddress(kDiscoveryGroupAddress), kDiscoveryQueryPort);
}

bool AnsweredASearch(const unsigned char* mac) {
  if (mac == nullptr) {
    return false;
  }
  for (const auto& entry : g_searchAnswers) {
    if (std::memcmp(entry.data(), mac, kMacLength) == 0) {
      return true;
    }
  }
  return false;
}

bool AnyDeviceAnsweredASearch() {
  return !g_searchAnswers.empty();
}

void ForgetSearchAnswers() {
  g_searchAnswers.clear();
  g_searchRuns = 0;
}

AnswerOutcome TakeDiscoveryAnswer(DiscoveryRun* run, const unsigned char* datagram, int length,
                                  DeviceRecord* candidate) {
  ClearDeviceRecord(candidate);
  if (datagram == nullptr || length < kMinReplyLength) {
    return AnswerOutcome::kIgnored;
  }
  std::uint32_t addressNet = 0;
  std::memcpy(&addressNet, datagram + kAnswerAddressOffset, sizeof addressNet);
  candidate->address = NetToHost32(addressNet);
  std::memcpy(candidate->mac, datagram + kAnswerMacOffset, kMacLength);
  // An answer that names no address (0.0.0.0) names no device that could be reached, and 0 is
  // what a record's twinAddress holds for none.
  if (candidate->address == 0) {
    return AnswerOutcome::kIgnored;
  }

  if (run->target != nullptr) {
    if (std::memcmp(candidate->mac, run->target, kMacLength) != 0) {
      return AnswerOutcome::kIgnored;
    }
    for (int i = 0; i < run->heardCount; ++i) {
      if (run->heard[i] == candidate->address) {
        return AnswerOutcome::kIgnored;
      }
    }
    if (run->heardCount >= kMostHeardAddresses) {
      return AnswerOutcome::kIgnored;
    }
    run->heard[run->heardCount] = candidate->address;
    ++run->heardCount;
    return run->heardCount == 1 ? AnswerOutcome::kTargetFound : AnswerOutcome::kTargetElsewhere;
  }
  if (IsSupportedDevice(candidate) == 0 || IsNewAnswer(candidate, run->table, run->count) == 0) {
    return AnswerOutcome::kIgnored;
  }
  // One MAC address from a second address: two devices that cannot be told apart. The rows
  // name each other, also when the table has no room for the second one.
  for (std::int32_t i = 0; i < run->count; ++i) {
    if (std::memcmp(candidate->mac, run->table[i].mac, kMacLength) != 0) {
      continue;
    }
    if (run->table[i].twinAddress == 0) {
      run->table[i].twinAddress = candidate->address;
    }
    if (candidate->twinAddress == 0) {
      candidate->twinAddress = run->table[i].address;
    }
  }
  if (run->count >= run->capacity) {
    return AnswerOutcome::kIgnored;
  }
  run->table[run->count] = *candidate;
  ++run->count;
  return AnswerOutcome::kCollected;
}

int DiscoverDevices(WindowOps& window, DeviceRecord* table, const unsigned char* target,
                    std::int32_t capacity) {
  if (target != nullptr) {
    return FindDeviceAgain(window, target, 0, table);
  }
  if (g_discoverySocket == kInvalidSocket) {
    return -1;
  }
  ++g_searchRuns;
  DropWaitingDatagrams();
  SendDiscoveryQuery();
  g_searchStart = MonotonicSeconds();
  return CollectDiscoveryReplies(window, table, target, capacity);
}

int FindDeviceAgain(WindowOps& window, const unsigned char* mac, std::uint32_t lastAddress,
                    DeviceRecord* found) {
  if (g_discoverySocket == kInvalidSocket) {
    return -1;
  }
  DropWaitingDatagrams();
  SendDiscoveryQuery();
  g_searchStart = MonotonicSeconds();
  DiscoveryRun run{found, mac, 1, 0};
  run.lastAddress = lastAddress;
  return Collect(window, run);
}

int CollectDiscoveryReplies(WindowOps& window, DeviceRecord* table, const unsigned char* target,
                            std::int32_t capacity) {
  DiscoveryRun run{table, target, capacity, 0};
  return Collect(window, run);
}

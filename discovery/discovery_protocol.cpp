#include "discovery/discovery_protocol.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "discovery/device_probe.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace {

// A candidate's answer in the run's journal.
void JournalAnswer(RunJournal* journal, const DeviceRecord& candidate) {
  if (journal == nullptr) return;
  char address[kDottedAddressCapacity] = {};
  char mac[kMacTextCapacity] = {};
  FormatDottedAddress(candidate.address, address, sizeof address);
  FormatMac(candidate.mac, mac, sizeof mac);
  journal->Note("discovery answer: %s, MAC %s", address, mac);
}

// Adds an adapter to the ones that heard the device, after those that heard it first, while
// there is room; an adapter already named, or none (0), is not added.
void AddHeardOn(DeviceRecord* record, std::uint32_t adapter) {
  if (adapter == 0) {
    return;
  }
  for (std::uint32_t& heard : record->heardOn) {
    if (heard == adapter) {
      return;
    }
    if (heard == 0) {
      heard = adapter;
      return;
    }
  }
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
int WindowProgress(std::int64_t elapsed, bool targeted, SearchAttempt share) {
  if (!targeted) {
    return static_cast<int>(std::min<std::int64_t>(
        elapsed * kSearchWindowProgress / kSearchWindowSeconds, kSearchWindowProgress));
  }
  // The caller sets the attempts before a targeted run; 0 would divide by zero.
  const std::int64_t attempts = std::max<std::int32_t>(share.attempts, 1);
  const std::int64_t attempt = share.attempt;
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
void WaitForAnswerOrNextSecond(SocketHandle socket, std::int64_t endUs) {
  const std::int64_t second = MonotonicSeconds();
  SelectSets ready;
  const int selected = SocketSelect(socket, SelectSets{.read = true}, &ready, 0,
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
void DropWaitingDatagrams(SocketHandle socket) {
  unsigned char datagram[kDiscoveryBufferSize];
  for (int dropped = 0; dropped < kMaxStaleDatagrams; ++dropped) {
    SelectSets ready;
    if (SocketSelect(socket, SelectSets{.read = true}, &ready, 0, 0) <= 0 || !ready.read) {
      return;
    }
    (void)SocketRecvFrom(socket, datagram, kDiscoveryBufferSize);
  }
}

// A device that answered but whose page could not be read keeps only what the answers said: its
// address, its MAC address, another address that answered with it and the adapters that heard
// it.
DeviceRecord PageNotReadRecord(const DeviceRecord& candidate) {
  DeviceRecord record;
  ClearDeviceRecord(&record);
  record.address = candidate.address;
  std::memcpy(record.mac, candidate.mac, kMacLength);
  record.twinAddress = candidate.twinAddress;
  std::memcpy(record.heardOn, candidate.heardOn, sizeof record.heardOn);
  record.pageNotRead = 1;
  return record;
}

void JournalProbe(RunJournal* journal, const DeviceRecord& candidate, ProbeOutcome outcome) {
  if (outcome == ProbeOutcome::kPassed || journal == nullptr) {
    return;
  }
  char address[kDottedAddressCapacity] = {};
  FormatDottedAddress(candidate.address, address, sizeof address);
  journal->Note("%s: %s", address,
                outcome == ProbeOutcome::kPageNotRead
                    ? "its status page could not be read"
                    : "its status page is not that of a VQ7310 with the answer's MAC address");
}

// After a search's window: every candidate is probed, kMaxProbesAtOnce at a time, each probe on
// a thread of the group and through the adapter that heard the device first; the bar moves on this
// thread as each probe ends. Those that passed and those whose page could not be read stay, in
// their order; the others are removed.
void ProbeCandidates(RunJournal* journal, RunSink& sink, std::vector<DeviceRecord>* candidates) {
  const int total = static_cast<int>(candidates->size());
  // Each probe writes only its own candidate and outcome; they are read once all have ended.
  std::vector<ProbeOutcome> outcomes(candidates->size(), ProbeOutcome::kRejected);
  int done = 0;
  // A message of a probe (the adapter's address gone, so no connection can bind to it) would
  // come from every probe at once: each is shown once, after the probes.
  HeldMessages held;
  RunJobsConcurrently(
      total, kMaxProbesAtOnce,
      [candidates, &outcomes, journal, &held](int i) {
        const auto at = static_cast<std::size_t>(i);
        DeviceRecord& candidate = (*candidates)[at];
        // Through the adapter that heard the device first: its answer came that way.
        const DeviceLink probeLink{candidate.heardOn[0], journal, &held};
        outcomes[at] = ProbeCandidate(probeLink, &candidate);
      },
      [&sink, &done, total](int) {
        ++done;
        sink.Progress(kSearchWindowProgress +
                      std::min(kSearchWindowProgress, done * kSearchWindowProgress / total));
      });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < candidates->size(); ++i) {
    const DeviceRecord& candidate = (*candidates)[i];
    JournalProbe(journal, candidate, outcomes[i]);
    if (outcomes[i] == ProbeOutcome::kRejected) {
      continue;
    }
    (*candidates)[kept++] =
        outcomes[i] == ProbeOutcome::kPageNotRead ? PageNotReadRecord(candidate) : candidate;
  }
  candidates->resize(kept);
  sink.Progress(kFullProgress);
  for (const std::string& text : held.Texts()) {
    sink.Message(text.c_str());
  }
}

// The start shared by both modes: stale answers dropped, the first query, the run's clock.
void StartRun(const DiscoveryChannel& channel, DiscoveryRun& run) {
  DropWaitingDatagrams(channel.Socket());
  channel.SendQuery();
  run.startSeconds = MonotonicSeconds();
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
int FinishTargetedRun(const DeviceLink& link, const DiscoveryRun& run, DeviceRecord* found) {
  if (run.heardCount == 0) {
    return 0;
  }
  DeviceRecord record;
  ClearDeviceRecord(&record);
  const int chosen = run.heardCount > 1 && run.heard[1] == run.lastAddress ? 1 : 0;
  record.address = run.heard[chosen];
  std::memcpy(record.mac, run.target, kMacLength);
  if (run.heardCount > 1) {
    record.twinAddress = run.heard[1 - chosen];
    char first[kDottedAddressCapacity] = {};
    char second[kDottedAddressCapacity] = {};
    FormatDottedAddress(run.heard[0], first, sizeof first);
    FormatDottedAddress(run.heard[1], second, sizeof second);
    if (link.journal != nullptr) {
      link.journal->Note("the MAC address answered from %s and from %s", first, second);
    }
  } else {
    // The record carries what the probe read, whether the probe passed or not.
    (void)ProbeDevice(link, &record);
  }
  *found = record;
  return 1;
}

// The listening window of a targeted run, right after its first query: FinishTargetedRun's
// result.
int CollectTarget(const DiscoveryChannel& channel, const DeviceLink& link, RunSink& sink,
                  DiscoveryRun& run, DeviceRecord* found) {
  const std::int64_t windowSeconds = kTargetWindowSeconds;
  const SocketHandle socket = channel.Socket();
  std::int64_t last = run.startSeconds;
  std::int64_t heardUs = 0;  // when the target's first answer came
  unsigned char datagram[kDiscoveryBufferSize];
  DeviceRecord candidate;

  for (;;) {
    const std::int64_t now = MonotonicSeconds();
    const std::int64_t elapsed = now - run.startSeconds;
    // Without waiting; a datagram longer than the buffer is consumed and refused.
    const int received = SocketRecvFrom(socket, datagram, kDiscoveryBufferSize);
    const AnswerOutcome outcome = received >= 0
                                      ? TakeDiscoveryAnswer(&run, datagram, received, &candidate)
                                      : AnswerOutcome::kIgnored;
    if (outcome != AnswerOutcome::kIgnored) {
      JournalAnswer(link.journal, candidate);
    }
    if (outcome == AnswerOutcome::kTargetFound) {
      heardUs = MonotonicMicroseconds();
      channel.SendQuery();
    }
    if (TargetSettled(run, heardUs)) {
      break;
    }
    // Once in each new second: the re-query, the progress step, the repaint.
    if (now != last) {
      if (elapsed % kRequerySeconds == 0) {
        channel.SendQuery();
      }
      sink.Progress(WindowProgress(elapsed, true, run.attempt));
      last = now;
    }
    if (elapsed >= windowSeconds) {
      break;
    }
    if (received < 0) {
      // Listening on after the answer from the device's own address ends on time.
      const bool listeningOn =
          run.heardCount == 1 && (run.lastAddress == 0 || run.heard[0] == run.lastAddress);
      WaitForAnswerOrNextSecond(socket,
                                listeningOn ? heardUs + std::int64_t{kTwinListenMs} * 1000 : 0);
    }
  }
  return FinishTargetedRun(link, run, found);
}

// Waits until a datagram is waiting on any of the sockets or the monotonic clock's next whole
// second, whichever comes first; when they cannot be waited on, the rest of the second is
// paused instead, so the loop never spins.
void WaitForAnswersOrNextSecond(const std::vector<SocketHandle>& sockets) {
  const std::int64_t second = MonotonicSeconds();
  const int ready = SocketWaitReadable(sockets.data(), static_cast<int>(sockets.size()), nullptr,
                                       static_cast<long>(MicrosecondsToNextSecond()));
  if (ready > 0) {
    return;
  }
  if (MonotonicSeconds() == second) {
    Sleep(static_cast<std::uint32_t>((MicrosecondsToNextSecond() + 999) / 1000));
  }
}

// The listening window of a search on every one of `channels` (all open), right after their
// first queries: the candidates in run.candidates, each naming the adapters that heard it. Each
// turn reads at most one datagram from each channel, so answers flooding one adapter do not
// hold back another's; each channel remembers the devices that answered on it.
void CollectSearch(const std::vector<DiscoveryChannel*>& channels, RunJournal* journal,
                   RunSink& sink, DiscoveryRun& run) {
  std::vector<SocketHandle> sockets;
  for (const DiscoveryChannel* channel : channels) {
    sockets.push_back(channel->Socket());
  }
  std::int64_t last = run.startSeconds;
  unsigned char datagram[kDiscoveryBufferSize];
  DeviceRecord candidate;
  for (;;) {
    const std::int64_t now = MonotonicSeconds();
    const std::int64_t elapsed = now - run.startSeconds;
    bool anyReceived = false;
    for (DiscoveryChannel* channel : channels) {
      // Without waiting; a datagram longer than the buffer is consumed and refused.
      const int received = SocketRecvFrom(channel->Socket(), datagram, kDiscoveryBufferSize);
      if (received < 0) {
        continue;
      }
      anyReceived = true;
      const AnswerOutcome outcome =
          TakeDiscoveryAnswer(&run, datagram, received, &candidate, channel->LocalAddress());
      if (received >= kMinReplyLength) {
        channel->RememberSearchAnswer(candidate.mac);
      }
      if (outcome != AnswerOutcome::kIgnored) {
        JournalAnswer(journal, candidate);
      }
    }
    // Once in each new second: the re-queries, the progress step, the repaint.
    if (now != last) {
      if (elapsed % kRequerySeconds == 0) {
        for (const DiscoveryChannel* channel : channels) {
          channel->SendQuery();
        }
      }
      sink.Progress(WindowProgress(elapsed, false, run.attempt));
      last = now;
    }
    if (elapsed >= kSearchWindowSeconds) {
      break;
    }
    if (!anyReceived) {
      WaitForAnswersOrNextSecond(sockets);
    }
  }
}

}  // namespace

std::uint64_t MacKey(const unsigned char* mac) {
  std::uint64_t key = 0;
  for (int i = 0; i < kMacLength; ++i) {
    key = key << 8 | mac[i];
  }
  return key;
}

int DiscoveryChannel::Open(std::uint32_t localAddress, SocketFailure* failure) {
  Close();
  // What the searches from one adapter heard says nothing of the answers to another's.
  if (localAddress != searchesFrom_) {
    ForgetSearchAnswers();
    searchesFrom_ = localAddress;
  }
  localAddress_ = localAddress;
  socket_ = SocketCreateUdp();
  if (socket_ < 0 || SocketBind(socket_, HostToNet32(localAddress), kDiscoveryLocalPort) != 0) {
    if (failure != nullptr) {
      *failure = SocketLastFailure();
    }
    if (socket_ < 0) socket_ = kInvalidSocket;
    Close();
    return -1;
  }
  (void)SocketSetNonBlocking(socket_, true);
  return 0;
}

void DiscoveryChannel::Adopt(SocketHandle socket, std::uint32_t localAddress) {
  Close();
  socket_ = socket;
  localAddress_ = localAddress;
  searchesFrom_ = localAddress;
}

void DiscoveryChannel::Close() {
  if (socket_ != kInvalidSocket) {
    SocketClose(socket_);
    socket_ = kInvalidSocket;
  }
}

void DiscoveryChannel::SendQuery() const {
  if (socket_ == kInvalidSocket) {
    return;
  }
  unsigned char query[kQueryLength];
  BuildDiscoveryQuery(localAddress_, query);
  // A failed send only means that the devices answer the next query.
  (void)SocketSendTo(socket_, query, kQueryLength, ParseDottedAddress(kDiscoveryGroupAddress),
                     kDiscoveryQueryPort);
}

void DiscoveryChannel::RememberSearchAnswer(const unsigned char* mac) {
  if (HasKnownMacPrefix(mac) == 0 || searchAnswers_.size() >= kMaxRememberedAnswers ||
      AnsweredASearch(mac)) {
    return;
  }
  std::array<unsigned char, kMacLength> entry{};
  std::memcpy(entry.data(), mac, kMacLength);
  searchAnswers_.push_back(entry);
}

bool DiscoveryChannel::AnsweredASearch(const unsigned char* mac) const {
  if (mac == nullptr) {
    return false;
  }
  for (const auto& entry : searchAnswers_) {
    if (std::memcmp(entry.data(), mac, kMacLength) == 0) {
      return true;
    }
  }
  return false;
}

void DiscoveryChannel::ForgetSearchAnswers() {
  searchAnswers_.clear();
  searchRuns_ = 0;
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

AnswerOutcome TakeDiscoveryAnswer(DiscoveryRun* run, const unsigned char* datagram, int length,
                                  DeviceRecord* candidate, std::uint32_t heardOn) {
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
  if (IsSupportedDevice(candidate) == 0) {
    return AnswerOutcome::kIgnored;
  }
  candidate->heardOn[0] = heardOn;
  const std::uint64_t mac = MacKey(candidate->mac);
  const auto answered = run->answers.find(SearchAnswerKey{mac, candidate->address});
  if (answered != run->answers.end()) {
    // The same device again, perhaps heard on another adapter: that adapter is noted.
    AddHeardOn(&run->candidates[answered->second], heardOn);
    return AnswerOutcome::kIgnored;
  }
  // One MAC address from a second address: two devices that cannot be told apart. The first
  // candidate with it names the new one (also when there is no room for it) unless it names
  // another already, and the new one names the first: every candidate with a MAC address heard
  // from two addresses names another.
  const auto first = run->firstOfMac.find(mac);
  if (first != run->firstOfMac.end()) {
    DeviceRecord& earlier = run->candidates[first->second];
    if (earlier.twinAddress == 0) {
      earlier.twinAddress = candidate->address;
    }
    candidate->twinAddress = earlier.address;
  }
  if (static_cast<std::int64_t>(run->candidates.size()) >= run->capacity) {
    run->full = true;
    return AnswerOutcome::kIgnored;
  }
  if (first == run->firstOfMac.end()) {
    run->firstOfMac.emplace(mac, run->candidates.size());
  }
  run->answers.emplace(SearchAnswerKey{mac, candidate->address}, run->candidates.size());
  run->candidates.push_back(*candidate);
  return AnswerOutcome::kCollected;
}

int SearchForDevices(DiscoveryChannel& channel, RunJournal* journal, RunSink& sink,
                     SearchFindings* findings) {
  DiscoveryChannel* const one[] = {&channel};
  return SearchForDevices(std::span<DiscoveryChannel* const>(one), journal, sink, findings);
}

int SearchForDevices(std::span<DiscoveryChannel* const> channels, RunJournal* journal,
                     RunSink& sink, SearchFindings* findings) {
  findings->devices.clear();
  findings->full = false;
  findings->searchedFrom.clear();
  std::vector<DiscoveryChannel*> open;
  for (DiscoveryChannel* channel : channels) {
    if (channel != nullptr && channel->IsOpen()) {
      open.push_back(channel);
      findings->searchedFrom.push_back(channel->LocalAddress());
    }
  }
  if (open.empty()) {
    return -1;
  }
  // Every channel drops what waits on it first, then all the queries go out together, so that
  // no adapter's window starts later than another's.
  for (DiscoveryChannel* channel : open) {
    channel->CountSearchRun();
    DropWaitingDatagrams(channel->Socket());
  }
  DiscoveryRun run;
  for (const DiscoveryChannel* channel : open) {
    channel->SendQuery();
  }
  run.startSeconds = MonotonicSeconds();
  CollectSearch(open, journal, sink, run);
  ProbeCandidates(journal, sink, &run.candidates);
  for (DeviceRecord& device : run.candidates) {
    ClassifyVersion(&device);
  }
  findings->devices = std::move(run.candidates);
  findings->full = run.full;
  return 0;
}

int FindDeviceAgain(const DiscoveryChannel& channel, RunJournal* journal, RunSink& sink,
                    SearchAttempt attempt, const unsigned char* mac, std::uint32_t lastAddress,
                    DeviceRecord* found) {
  if (!channel.IsOpen()) {
    return -1;
  }
  DiscoveryRun run;
  run.target = mac;
  run.lastAddress = lastAddress;
  run.attempt = attempt;
  StartRun(channel, run);
  const int heard = CollectTarget(channel, channel.Link(journal, &sink), sink, run, found);
  if (heard == 1) {
    // Heard on this channel's adapter, which the device's run goes on using.
    std::memset(found->heardOn, 0, sizeof found->heardOn);
    found->heardOn[0] = channel.LocalAddress();
  }
  return heard;
}

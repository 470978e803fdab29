// The VoIP discovery protocol: a 16-byte query to 224.0.1.149 port 4444 that names the
// computer's address and port 5200, and the devices' answers, collected over a listening
// window with a re-query every 6 seconds.
//
// A run's windows are measured on the monotonic clock in whole seconds from the run's first
// query, so a change of the computer's clock neither ends a run early nor
// stretches it. The receive loop does not spin: when no datagram is waiting it waits in the
// socket, at most until the clock's next whole second, so that re-queries, progress steps and
// the window's end still fall in their second.
//
// Every run (a search or a targeted one) first drops the datagrams already waiting on the
// socket: answers left from an earlier run, or sent before this run asked, say nothing about
// who is there now, and a device taken as found again from such an answer may still be
// restarting. At most kMaxStaleDatagrams are dropped, so a flood cannot hold the run before
// its first query.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "discovery/device_record.h"
#include "link/device_link.h"
#include "platform/socket.h"

inline constexpr char kDiscoveryGroupAddress[] = "224.0.1.149";
inline constexpr std::uint16_t kDiscoveryQueryPort = 4444;
inline constexpr std::uint16_t kDiscoveryLocalPort = 5200;
inline constexpr int kDiscoveryBufferSize = 540;
inline constexpr int kMinReplyLength = 24;
inline constexpr std::int64_t kSearchWindowSeconds = 10;
inline constexpr std::int64_t kTargetWindowSeconds = 30;
inline constexpr std::int64_t kRequerySeconds = 6;
inline constexpr int kQueryLength = 16;
inline constexpr int kMaxStaleDatagrams = 4096;
// Where an answer carries the device's address (network byte order) and MAC address.
inline constexpr int kAnswerAddressOffset = 12;
inline constexpr int kAnswerMacOffset = 16;
// The progress bar's share of a search's listening window; the probes take the rest.
inline constexpr int kSearchWindowProgress = 50;

inline constexpr int kMaxRememberedAnswers = 4096;

// The socket the searches listen on, port 5200 of one adapter, and what the searches made on it
// heard. Whoever searches owns one (the wizard's window, vq7310ctl) and hands it to each search
// and run; nothing of it is shared through the process.
//
// What it heard tells whether the searches reach this computer: how many search-mode runs have
// been made, and which devices with an accepted MAC prefix answered one of them (the first
// kMaxRememberedAnswers different ones are remembered), since it was last opened on another
// adapter. A device that answers at a typed address but never answered a search tells that its
// answers do not get through; when no device answered at all, no answer does.
class DiscoveryChannel {
 public:
  DiscoveryChannel() = default;
  ~DiscoveryChannel() { Close(); }
  DiscoveryChannel(const DiscoveryChannel&) = delete;
  DiscoveryChannel& operator=(const DiscoveryChannel&) = delete;

  // 0 when the socket is open on localAddress (host byte order), port 5200; -1 when it cannot
  // be, and then *failure (when given) says why: kInUse when another program holds that address
  // and port. An open socket is closed first.
  [[nodiscard]] int Open(std::uint32_t localAddress, SocketFailure* failure = nullptr);
  // Takes a socket opened elsewhere (vq7310ctl's relay of one device's answers), for the
  // adapter at localAddress; it is closed with the channel.
  void Adopt(SocketHandle socket, std::uint32_t localAddress);
  void Close();
  [[nodiscard]] bool IsOpen() const { return socket_ != kInvalidSocket; }
  [[nodiscard]] SocketHandle Socket() const { return socket_; }
  // The adapter the channel was last opened on (host byte order).
  [[nodiscard]] std::uint32_t LocalAddress() const { return localAddress_; }
  // The link of a search or a run made on this channel: its adapter, with this journal and sink.
  [[nodiscard]] DeviceLink Link(RunJournal* journal, RunSink* sink) const {
    return DeviceLink{localAddress_, journal, sink};
  }

  // The query, naming this channel's adapter; a failed send only means that the devices answer
  // the next one.
  void SendQuery() const;

  [[nodiscard]] std::int32_t SearchRuns() const { return searchRuns_; }
  void CountSearchRun() { ++searchRuns_; }
  void RememberSearchAnswer(const unsigned char* mac);
  [[nodiscard]] bool AnsweredASearch(const unsigned char* mac) const;
  [[nodiscard]] bool AnyDeviceAnsweredASearch() const { return !searchAnswers_.empty(); }
  // No search made, no answer remembered.
  void ForgetSearchAnswers();

 private:
  SocketHandle socket_ = kInvalidSocket;
  std::uint32_t localAddress_ = 0;
  std::int32_t searchRuns_ = 0;
  // The MAC addresses that answered a search, in the order they first did, and the adapter
  // (host byte order) the searches were made from.
  std::vector<std::array<unsigned char, kMacLength>> searchAnswers_;
  std::uint32_t searchesFrom_ = 0;
};

// Which of a row of targeted searches one is, for its share of the bar: attempt 1 of 1 fills
// the bar alone.
struct SearchAttempt {
  std::int32_t attempt = 1;
  std::int32_t attempts = 1;
};
// The query that names localAddress (host byte order) as the place for answers, checksum in.
void BuildDiscoveryQuery(std::uint32_t localAddress, unsigned char query[kQueryLength]);
// The checksum in network byte order, ready to be stored into the query as it is.
[[nodiscard]] std::uint16_t InternetChecksum(const void* bytes, std::uint16_t length);

// The most devices one search keeps: sixteen times the addresses of a /16 network. Anyone can
// send answers; a search that hears more new devices than this keeps the first ones and says
// that it dropped others (SearchFindings::full).
inline constexpr std::int32_t kMaxSearchDevices = 1 << 20;
// The most status pages a search reads at the same time. Each read has its own time limit, so
// a search ends within its window plus one limit for every kMaxProbesAtOnce devices that never
// answer, however the others behave.
inline constexpr int kMaxProbesAtOnce = 32;

// What a search found, in the order of the devices' first answers: each device that passed the
// probe, classified against the carried image, and each device that answered but whose status
// page could not be read (pageNotRead 1; nothing else is known of it). A device whose page
// showed it to be something else is left out. One MAC address that answered from two addresses
// gets a device for each address, and each one's twinAddress names another of them (also when
// that one's page showed something else: its answers still carry the MAC address).
struct SearchFindings {
  std::vector<DeviceRecord> devices;
  bool full = false;  // more than kMaxSearchDevices new devices answered; the later ones dropped
  // The adapters (host byte order) the search was made from, in the order of its channels:
  // empty when it could not run.
  std::vector<std::uint32_t> searchedFrom;
};

// A search-mode run on the channel: listens for the window, then probes every candidate,
// kMaxProbesAtOnce at a time on threads of their own, and moves the bar as each probe ends (to
// 100 at the end). The probes' requests go into the journal; the sink hears the bar and, once
// the probes have ended, each message a probe had (once each), always from the calling thread.
// 0, or -1 when the channel is closed (then nothing is sent and the findings stay empty).
[[nodiscard]] int SearchForDevices(DiscoveryChannel& channel, RunJournal* journal, RunSink& sink,
                                   SearchFindings* findings);
// The same search from every open channel of `channels` at once, in one listening window: each
// channel sends its own query (naming its own adapter) and re-queries, the answers are read from
// all of them, and each channel counts the run and remembers the answers it heard. A MAC address
// and address pair heard on several adapters is one candidate, its heardOn naming them in the
// order they first heard it; each candidate is probed through heardOn[0]'s adapter. Closed
// channels are skipped; -1 when none is open.
[[nodiscard]] int SearchForDevices(std::span<DiscoveryChannel* const> channels, RunJournal* journal,
                                   RunSink& sink, SearchFindings* findings);

// After the device answers from the address where it was, a targeted run listens this much
// longer for a second device with the same MAC address. A device answers a query as soon as it
// hears it, within a fraction of a second on the local network, and two devices with one MAC
// address hear the same query at the same moment: so the other's answer to it comes well within
// two seconds, with room for a device busy starting up. A further query goes out at the first
// answer, so a second device whose answer to the earlier query was lost answers again meanwhile.
// An answer from any other address could be the second device's while the one meant is still
// starting: then the run listens to the end of its window.
inline constexpr std::uint32_t kTwinListenMs = 2000;

// A targeted run for the device with `mac`, which was last at `lastAddress` (host byte order; 0
// when that is not known, and then every address counts as its own), listening at most the
// 30-second window. It ends kTwinListenMs after the device's first answer from that address,
// at once when the MAC address has answered from two addresses, else at the window's end.
// 1 when the device answered: `found` holds the address it answered from (its last address
// when it answered from there too), its MAC address and, when only one address answered, what
// the probe of its page read (whether the probe passed or not); with two addresses,
// twinAddress holds the other and the page is not read, since it cannot tell which device it
// is. 0 when it did not answer (`found` untouched); -1 when the discovery socket is closed.
// The bar shows `attempt`'s share of the whole; the probe's request goes into the journal.
[[nodiscard]] int FindDeviceAgain(const DiscoveryChannel& channel, RunJournal* journal,
                                  RunSink& sink, SearchAttempt attempt, const unsigned char* mac,
                                  std::uint32_t lastAddress, DeviceRecord* found);

// The six bytes of a MAC address as one number, for sets of MAC addresses.
[[nodiscard]] std::uint64_t MacKey(const unsigned char* mac);

// One answer of a search: a MAC address (its six bytes as one number) and an address.
struct SearchAnswerKey {
  std::uint64_t mac = 0;
  std::uint32_t address = 0;
  bool operator==(const SearchAnswerKey&) const = default;
};
struct SearchAnswerKeyHash {
  std::size_t operator()(const SearchAnswerKey& key) const noexcept {
    return std::hash<std::uint64_t>{}(key.mac ^ (std::uint64_t{key.address} << 16));
  }
};

// What a run has collected so far.
inline constexpr int kMostHeardAddresses = 2;
struct DiscoveryRun {
  const unsigned char* target = nullptr;      // 6 MAC bytes, or null in search mode
  std::int32_t capacity = kMaxSearchDevices;  // search mode: the most candidates kept
  std::vector<DeviceRecord> candidates;       // search mode: in the order of the first answers
  // Search mode: for each MAC address collected, the index of its first candidate; and every
  // MAC address and address pair collected with its candidate's index, so one device answering
  // again (on the same adapter or another) is not kept twice while the same MAC address from
  // another address is.
  std::unordered_map<std::uint64_t, std::size_t> firstOfMac;
  std::unordered_map<SearchAnswerKey, std::size_t, SearchAnswerKeyHash> answers;
  bool full = false;  // search mode: a new answer was dropped for want of room
  // Targeted mode: where the device was last (host byte order; 0 unknown), and the first two
  // addresses its MAC address answered from, in the order they did.
  std::uint32_t lastAddress = 0;
  std::uint32_t heard[kMostHeardAddresses] = {};
  int heardCount = 0;
  // Targeted mode: this run's share of the bar.
  SearchAttempt attempt;
  std::int64_t startSeconds = 0;  // the monotonic clock's seconds at the run's first query
};

enum class AnswerOutcome {
  kIgnored,          // too short, no address, a duplicate, an unaccepted prefix, a full run,
                     // another device, the target again from an address already heard
  kCollected,        // search mode: a new candidate, the last of run->candidates
  kTargetFound,      // targeted mode: the target's first answer
  kTargetElsewhere,  // targeted mode: the target's answer from a second address
};

// What a run does with one datagram of any length and content: reads the address and MAC
// address it carries into `candidate` (a cleared record otherwise). In search mode it adds a new
// answer (a MAC address and address pair not collected yet) of a supported device to the
// candidates while there is room; when its MAC address is among the candidates already at
// another address, the new one's twinAddress names the first candidate with that MAC address,
// and that one's names the new one unless it names another already (it is marked also when there
// is no room for the new one): every candidate of such a MAC address names another. In targeted
// mode it notes the addresses the target answered from. Nothing of the datagram is checked but
// its length and that it names an address (not 0.0.0.0); it is never read past `length`.
//
// `heardOn` is the adapter (host byte order) the datagram came in on, 0 when not known: in search
// mode a new candidate's heardOn names it first, and a pair collected already that answers again
// on an adapter it does not name yet gets that adapter added (up to kMaxHeardOn; the outcome is
// still kIgnored, as nothing new is collected).
[[nodiscard]] AnswerOutcome TakeDiscoveryAnswer(DiscoveryRun* run, const unsigned char* datagram,
                                                int length, DeviceRecord* candidate,
                                                std::uint32_t heardOn = 0);

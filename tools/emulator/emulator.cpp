#include "tools/emulator/emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "tools/emulator/connection.h"
#include "tools/emulator/device_pages.h"
#include "tools/emulator/discovery_answers.h"

namespace vq7310emu {
namespace {

constexpr std::uint16_t kHttpPort = 80;
constexpr std::size_t kLargestDatagram = 2048;
constexpr int kRelistenRetryMs = 1000;
constexpr int kLoopTickMs = 500;
constexpr int kListenBacklog = 64;
// A crowd of devices does not answer in one instant: answers go out in bursts, so that a
// computer that reads its socket at all never finds its receive buffer (about 250 small
// datagrams by default) overflowing.
constexpr std::size_t kAnswersPerBurst = 32;
constexpr auto kAnswerBurstGap = std::chrono::milliseconds(2);
// Descriptors kept free beyond two sockets a device: pipes, connections, the test's own.
constexpr rlim_t kSpareDescriptors = 256;

bool ParseAddress(const std::string& text, in_addr* address) {
  // inet_pton returns 1 only for a full four-part dotted address; a short form such as 10.1 is
  // refused.
  return inet_pton(AF_INET, text.c_str(), address) == 1;
}

std::string AddressText(std::uint32_t networkOrder) {
  in_addr address{};
  address.s_addr = networkOrder;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

// Takes the descriptor by reference and leaves -1 behind, so closing twice, or closing one that
// was never opened, does nothing.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Port 80 of one address; listening unless the device refuses connections.
int OpenListener(in_addr address, bool listening) {
  // Non-blocking because AcceptAll calls accept4 until it fails; on a blocking listener the loop
  // thread would hang there once the queue was empty.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int on = 1;
  // Lets the port be bound again while earlier connections of this address are still in TIME_WAIT,
  // as after a reset or a quick restart.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kHttpPort);
  local.sin_addr = address;
  // A socket that is bound but not listening holds the port while the kernel refuses each
  // connection to it, which is how the refuse fault works.
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      (listening && listen(fd, kListenBacklog) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Every device holds two sockets: make room for them under the soft limit, as far as the hard
// limit goes. Start fails later, with its message, where even that is too little.
void MakeRoomForDescriptors(std::size_t devices) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // For 500 devices this is 500 * 2 + 256 = 1256. A soft limit of 1024 is then raised to 1256, or
  // to the hard limit if that is lower; a soft limit that already suffices is left alone.
  const rlim_t needed = static_cast<rlim_t>(devices) * 2 + kSpareDescriptors;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(limit.rlim_max, needed);
  (void)setrlimit(RLIMIT_NOFILE, &limit);
}

struct Device {
  DeviceScenario scenario;  // as added
  DeviceScenario live;      // what it shows now: the address it lives at, the banner it runs
  in_addr address{};
  std::optional<in_addr> moveTo;
  int listener = -1;
  int discovery = -1;
  bool loggedIn = false;
  DeviceMode mode = DeviceMode::kNormal;
  std::optional<std::string> receivedVersion;  // of the last upload it would install
  bool reopenListener = false;  // the listener was closed by a reset and must come back
  bool resetPending = false;    // a reset asks the loop to close (and maybe move) the listener
  Clock::time_point silentUntil{};
  Clock::time_point pagesDownUntil{};  // its web server is still starting: no connections
  Clock::time_point retryAt{};
  std::uint32_t statusPagesServed = 0;
  std::vector<std::shared_ptr<ConnectionRecord>> connections;
  // Turns of the connections whose requests are not taken yet, by the order they came in.
  std::set<std::uint64_t> turnsWaiting;
  std::uint64_t nextTurn = 0;
  std::vector<std::string> resets;
  std::vector<LoginRecord> logins;
  std::vector<UploadRecord> uploads;
  std::vector<QueryRecord> queries;
};

// An answer composed when its query came in and held until due. Only the loop thread touches the
// queue while it runs, so Loop may read it without the lock.
struct PendingAnswer {
  Clock::time_point due;
  std::size_t device;
  std::vector<std::uint8_t> bytes;
  sockaddr_in to;
};

// The thread sets done as its last step, so the loop can join finished workers without blocking on
// busy ones. The flag sits behind a shared_ptr because the thread needs it at a fixed place while
// the Worker itself moves about in the vector.
struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

}  // namespace

struct Emulator::Impl {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<std::unique_ptr<Device>> devices;
  std::function<void(const std::string&)> log;
  std::mutex logMutex;
  bool started = false;
  int stopPipe[2] = {-1, -1};
  int wakePipe[2] = {-1, -1};
  std::thread loop;
  std::vector<Worker> workers;  // the loop thread's, until Stop joins them
  std::vector<PendingAnswer> answers;
  Clock::time_point nextBurst{};  // no answer goes out before this

  // Takes logMutex so that lines from several threads come one at a time. TendListeners calls this
  // with mutex held, so the order is mutex first, then logMutex, and the callback must not call
  // the emulator's accessors, which would lock mutex again.
  void Log(const std::string& line) {
    if (!log) return;
    std::lock_guard<std::mutex> guard(logMutex);
    log(line);
  }
  // Makes poll return early so that the loop looks at the device flags again. The write may fail
  // when the pipe is full, which does no harm: the bytes already in it wake the loop just as well.
  void Wake() {
    const char byte = 1;
    (void)!write(wakePipe[1], &byte, 1);
  }

  void Loop();
  // The listeners, the discovery sockets and the wake-up pipes.
  void CloseSockets();
  void AcceptAll(std::size_t index);
  void EndTurn(std::size_t index, std::uint64_t turn);
  void ReadQueries(std::size_t index);
  void SendDueAnswers();
  void TendListeners(Clock::time_point now);
  void OnReset(std::size_t index, const std::string& form);
  void OnUploadChecked(std::size_t index);
  bool WaitUntil(std::size_t device, std::size_t count, std::chrono::milliseconds timeout,
                 std::size_t (*measure)(const Device&)) const;
  class DeviceSide;
};

// What the routes of one device's web interface may do to it.
class Emulator::Impl::DeviceSide : public DeviceActions {
 public:
  DeviceSide(Impl& impl, std::size_t index) : impl_(impl), index_(index) {}

  PageState State() override {
    std::lock_guard<std::mutex> guard(impl_.mutex);
    const Device& d = *impl_.devices[index_];
    PageState state;
    state.scenario = d.live;
    // A device without a password is never locked. With one, it is locked until a correct login,
    // and again after each reset, because OnReset clears loggedIn.
    state.locked = !d.live.password.empty() && !d.loggedIn;
    // Judges the newest upload record, so the answer is false before the first upload and again
    // after ClearRecords.
    state.lastUploadRight = !d.uploads.empty() && UploadLooksRight(d.uploads.back());
    return state;
  }

  PageState StatusPageState() override {
    {
      std::lock_guard<std::mutex> guard(impl_.mutex);
      Device& d = *impl_.devices[index_];
      ++d.statusPagesServed;
      const DeviceScenario& s = d.scenario;
      if (s.replacedAfterStatusPages > 0 && d.statusPagesServed > s.replacedAfterStatusPages) {
        d.live.mac = s.replacementMac;
        d.live.model = s.replacementModel;
      }
    }
    return State();
  }

  // Records each upload, good or bad, but the last one alone decides what a later RESET=NORMAL
  // installs: receivedVersion is cleared first, so a broken upload also cancels a good one before
  // it. An image that names no version is not installed either.
  void Upload(UploadRecord upload) override {
    {
      std::lock_guard<std::mutex> guard(impl_.mutex);
      Device& d = *impl_.devices[index_];
      // The device takes only a whole image in the right field, unless it reports a failure.
      d.receivedVersion.reset();
      if (UploadLooksRight(upload) && d.live.verdict != UploadVerdict::kFailed) {
        // The version has to be read here, before the record is moved into uploads below.
        std::string version = ImageVersion(upload.file);
        if (!version.empty()) d.receivedVersion = std::move(version);
      }
      d.uploads.push_back(std::move(upload));
    }
    impl_.changed.notify_all();
  }

  void Reset(const std::string& form) override { impl_.OnReset(index_, form); }
  void UploadChecked() override { impl_.OnUploadChecked(index_); }

  bool Login(const std::string& password) override {
    bool accepted = false;
    {
      std::lock_guard<std::mutex> guard(impl_.mutex);
      Device& d = *impl_.devices[index_];
      accepted = d.live.password.empty() || password == d.live.password;
      // A wrong password after a right one does not log the device out; only a reset does. The
      // attempt is recorded either way.
      d.loggedIn = d.loggedIn || accepted;
      d.logins.push_back({password, accepted});
    }
    impl_.changed.notify_all();
    return accepted;
  }

 private:
  Impl& impl_;
  std::size_t index_;
};

// When the file cannot be opened, bytes keeps its old content. An empty file counts as success and
// gives an empty string.
bool LoadFileBytes(const std::string& path, std::string* bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

std::string NthAddress(const std::string& first, std::uint32_t n) {
  in_addr address{};
  if (!ParseAddress(first, &address)) return {};
  // Counts in host byte order, so that adding one carries from the last octet into the next. With
  // n = 0 the loop does not run and the first address comes back even if it ends in 0 or 255.
  std::uint32_t host = ntohl(address.s_addr);
  for (std::uint32_t k = 0; k < n; ++k) {
    do {
      ++host;
    } while ((host & 0xFFu) == 0 || (host & 0xFFu) == 0xFFu);
  }
  return AddressText(htonl(host));
}

Emulator::Emulator() : impl_(std::make_unique<Impl>()) {}

Emulator::~Emulator() {
  Stop();
}

void Emulator::SetLog(std::function<void(const std::string&)> log) {
  impl_->log = std::move(log);
}

int Emulator::AddDevice(const DeviceScenario& scenario) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  if (impl_->started) return -1;
  auto device = std::make_unique<Device>();
  device->scenario = scenario;
  device->live = scenario;
  impl_->devices.push_back(std::move(device));
  return static_cast<int>(impl_->devices.size() - 1);
}

// Opens everything before the loop thread starts, and any failure ends in CloseSockets.
// Descriptors not yet opened are still -1 there, so a start that stops halfway, say at the third
// of five devices, closes just what it had opened.
int Emulator::Start() {
  Impl& impl = *impl_;
  if (impl.started) return -1;
  MakeRoomForDescriptors(impl.devices.size());
  bool ok = pipe2(impl.stopPipe, O_CLOEXEC | O_NONBLOCK) == 0 &&
            pipe2(impl.wakePipe, O_CLOEXEC | O_NONBLOCK) == 0;
  for (auto& device : impl.devices) {
    if (!ok) break;
    const DeviceScenario& s = device->scenario;
    in_addr moved{};
    if (!ParseAddress(s.address, &device->address) ||
        (s.addressAfterReset && !ParseAddress(*s.addressAfterReset, &moved))) {
      impl.Log("cannot read the address " + s.address);
      ok = false;
      break;
    }
    device->listener = OpenListener(device->address, s.httpFault != HttpFault::kRefuse);
    device->discovery = OpenDeviceDiscoverySocket(device->address);
    if (device->listener < 0 || device->discovery < 0) {
      impl.Log("cannot bind TCP port 80 and UDP port 4444 on " + s.address + ": " +
               std::strerror(errno));
      ok = false;
    }
  }
  if (ok) {
    try {
      impl.loop = std::thread([&impl] { impl.Loop(); });
    } catch (const std::system_error&) {
      ok = false;
    }
  }
  if (!ok) {
    impl.CloseSockets();
    return -1;
  }
  std::lock_guard<std::mutex> guard(impl.mutex);
  impl.started = true;
  return 0;
}

void Emulator::Stop() {
  Impl& impl = *impl_;
  {
    // The flag is cleared under the lock so that a worker in awaitTurn either sees it or is
    // already waiting when the notification comes. It also makes a second Stop return at once.
    std::lock_guard<std::mutex> guard(impl.mutex);
    if (!impl.started) return;
    impl.started = false;
  }
  impl.changed.notify_all();
  const char byte = 1;
  (void)!write(impl.stopPipe[1], &byte, 1);
  // The loop is joined first because it alone adds to workers; after that the list is final and
  // can be joined and cleared without a lock. The sockets and pipes close last, since workers use
  // the stop pipe and Wake until they end.
  if (impl.loop.joinable()) impl.loop.join();
  for (Worker& worker : impl.workers) worker.thread.join();
  impl.workers.clear();
  impl.answers.clear();
  impl.CloseSockets();
}

void Emulator::Impl::CloseSockets() {
  for (auto& device : devices) {
    CloseFd(device->listener);
    CloseFd(device->discovery);
  }
  for (int* fds : {stopPipe, wakePipe}) {
    CloseFd(fds[0]);
    CloseFd(fds[1]);
  }
}

void Emulator::Impl::Loop() {
  std::vector<pollfd> fds;
  std::vector<std::pair<std::size_t, bool>> owners;  // device, is the listener
  for (;;) {
    const Clock::time_point now = Clock::now();
    Clock::time_point next = now + std::chrono::milliseconds(kLoopTickMs);
    fds.assign({{stopPipe[0], POLLIN, 0}, {wakePipe[0], POLLIN, 0}});
    owners.clear();
    {
      std::lock_guard<std::mutex> guard(mutex);
      TendListeners(now);
      // A connection may wait for a listener to be closed.
      changed.notify_all();
      for (std::size_t i = 0; i < devices.size(); ++i) {
        const Device& d = *devices[i];
        if (d.listener >= 0 && d.scenario.httpFault != HttpFault::kRefuse) {
          fds.push_back({d.listener, POLLIN, 0});
          owners.emplace_back(i, true);
        }
        if (d.discovery >= 0) {
          fds.push_back({d.discovery, POLLIN, 0});
          owners.emplace_back(i, false);
        }
        if (d.reopenListener) {
          next = std::min(next, std::max({d.silentUntil, d.pagesDownUntil, d.retryAt}));
        }
      }
    }
    for (const PendingAnswer& answer : answers) {
      next = std::min(next, std::max(answer.due, nextBurst));
    }
    // Rounded up, so that a wait shorter than a millisecond does not spin.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    const int n =
        poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait, 0, kLoopTickMs)));
    if (n < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    if (fds[1].revents != 0) {
      char drain[64];
      while (read(wakePipe[0], drain, sizeof drain) > 0) {
      }
    }
    for (std::size_t k = 2; k < fds.size(); ++k) {
      if (fds[k].revents == 0) continue;
      if (owners[k - 2].second) {
        AcceptAll(owners[k - 2].first);
      } else {
        ReadQueries(owners[k - 2].first);
      }
    }
    SendDueAnswers();
    for (auto it = workers.begin(); it != workers.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// Sends what is due, at most one burst a call. With 100 answers due, calls send 32, 32, 32 and 4,
// and each full burst holds back the next for 2 ms. Late answers not yet due stay queued and do
// not count towards the burst.
void Emulator::Impl::SendDueAnswers() {
  const Clock::time_point now = Clock::now();
  if (now < nextBurst) return;
  std::lock_guard<std::mutex> guard(mutex);
  std::size_t sent = 0;
  for (auto it = answers.begin(); it != answers.end() && sent < kAnswersPerBurst;) {
    if (it->due <= now) {
      const Device& d = *devices[it->device];
      if (d.discovery >= 0) SendFrom(d.discovery, d.address, it->bytes, it->to);
      it = answers.erase(it);
      ++sent;
    } else {
      ++it;
    }
  }
  if (sent == kAnswersPerBurst) nextBurst = now + kAnswerBurstGap;
}

// Runs with the lock held, on the loop thread, which alone opens and closes the listeners.
void Emulator::Impl::TendListeners(Clock::time_point now) {
  for (auto& device : devices) {
    Device& d = *device;
    // OnReset runs on a worker thread and only sets this flag, because the loop may be polling or
    // accepting on the listener at that moment. Closing it here, before the poll list is built,
    // keeps a closed descriptor out of poll.
    if (d.resetPending) {
      d.resetPending = false;
      CloseFd(d.listener);
      d.reopenListener = true;
      if (d.moveTo) {
        // The discovery socket stays open through a move; only its group membership passes from
        // the old address to the new one. A failed join is logged and the device moves all the
        // same.
        if (d.discovery >= 0) {
          (void)SetMembership(d.discovery, d.address, false);
          if (SetMembership(d.discovery, *d.moveTo, true) != 0) {
            Log("cannot join the discovery group on " + AddressText(d.moveTo->s_addr));
          }
        }
        Log(AddressText(d.address.s_addr) + ": moves to " + AddressText(d.moveTo->s_addr));
        d.address = *d.moveTo;
        d.live.address = AddressText(d.address.s_addr);
        d.moveTo.reset();
      }
    }
    // After a reset that only moves the device, the three times already lie in the past, so the
    // new listener opens in this same pass. A failed bind is tried again after a second.
    if (d.reopenListener && now >= d.silentUntil && now >= d.pagesDownUntil && now >= d.retryAt) {
      d.listener = OpenListener(d.address, d.scenario.httpFault != HttpFault::kRefuse);
      if (d.listener >= 0) {
        d.reopenListener = false;
      } else {
        d.retryAt = now + std::chrono::milliseconds(kRelistenRetryMs);
        Log("cannot bind TCP port 80 on " + AddressText(d.address.s_addr));
      }
    }
  }
}

void Emulator::Impl::AcceptAll(std::size_t index) {
  for (;;) {
    int listener = -1;
    Connection connection;
    {
      std::lock_guard<std::mutex> guard(mutex);
      const Device& d = *devices[index];
      listener = d.listener;
      connection.address = AddressText(d.address.s_addr);
      connection.fault = d.scenario.httpFault;
      connection.trickleBytes = d.scenario.trickleBytes;
      connection.tricklePauseMs = d.scenario.tricklePauseMs;
    }
    if (listener < 0) return;
    sockaddr_in client{};
    socklen_t clientLength = sizeof client;
    const int fd =
        accept4(listener, reinterpret_cast<sockaddr*>(&client), &clientLength, SOCK_CLOEXEC);
    if (fd < 0) return;
    auto record = std::make_shared<ConnectionRecord>();
    record->opened = Clock::now();
    record->clientAddress = AddressText(client.sin_addr.s_addr);
    std::uint64_t turn = 0;
    {
      std::lock_guard<std::mutex> guard(mutex);
      Device& d = *devices[index];
      d.connections.push_back(record);
      turn = d.nextTurn++;
      d.turnsWaiting.insert(turn);
    }
    changed.notify_all();
    connection.fd = fd;
    connection.stopFd = stopPipe[0];
    connection.mutex = &mutex;
    connection.changed = &changed;
    connection.record = record.get();
    connection.respond = [this, index](const std::string& request, std::size_t total,
                                       std::string* summary) {
      DeviceSide device(*this, index);
      return Respond(device, request, total, summary);
    };
    connection.awaitTurn = [this, index, turn] {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait_for(lock, std::chrono::milliseconds(kTurnLimitMs), [&] {
        const std::set<std::uint64_t>& waiting = devices[index]->turnsWaiting;
        return !started || waiting.empty() || *waiting.begin() >= turn;
      });
    };
    connection.endTurn = [this, index, turn] { EndTurn(index, turn); };
    connection.log = [this](const std::string& line) { Log(line); };
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      workers.push_back({std::thread([connection = std::move(connection), record, done] {
                           ServeConnection(connection);
                           done->store(true);
                         }),
                         done});
    } catch (const std::system_error&) {
      close(fd);
      {
        std::lock_guard<std::mutex> guard(mutex);
        record->isClosed = true;
        record->closed = Clock::now();
      }
      EndTurn(index, turn);
    }
  }
}

void Emulator::Impl::EndTurn(std::size_t index, std::uint64_t turn) {
  {
    std::lock_guard<std::mutex> guard(mutex);
    devices[index]->turnsWaiting.erase(turn);
  }
  changed.notify_all();
}

void Emulator::Impl::ReadQueries(std::size_t index) {
  for (;;) {
    std::uint8_t buffer[kLargestDatagram];
    int fd = -1;
    {
      std::lock_guard<std::mutex> guard(mutex);
      fd = devices[index]->discovery;
    }
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_TRUNC);
    if (n < 0) return;
    const std::size_t length = std::min(static_cast<std::size_t>(n), sizeof buffer);
    QueryRecord query;
    query.bytes.assign(buffer, buffer + length);
    query.received = Clock::now();
    std::string line;
    {
      std::lock_guard<std::mutex> guard(mutex);
      Device& d = *devices[index];
      const DeviceScenario& s = d.scenario;
      const bool silent = query.received < d.silentUntil;
      const std::optional<sockaddr_in> to = AnswerDestination(buffer, length);
      const bool forItsNetwork =
          to && (s.answersQueriesFor.empty() ||
                 std::find(s.answersQueriesFor.begin(), s.answersQueriesFor.end(),
                           AddressText(to->sin_addr.s_addr)) != s.answersQueriesFor.end());
      if (to && forItsNetwork && !silent && s.discoveryFault != DiscoveryFault::kNever &&
          s.answerCopies > 0) {
        PendingAnswer answer{query.received, index, DiscoveryAnswer(s, d.address), *to};
        if (s.discoveryFault == DiscoveryFault::kLate) answer.due += RealDelay(s.discoveryDelayMs);
        query.answered = true;
        line = AddressText(d.address.s_addr) + ": discovery query, answered to " +
               AddressText(to->sin_addr.s_addr) + ":" + std::to_string(ntohs(to->sin_port)) +
               (s.answerCopies > 1 ? " " + std::to_string(s.answerCopies) + " times" : "");
        for (std::uint32_t copy = 1; copy < s.answerCopies; ++copy) answers.push_back(answer);
        answers.push_back(std::move(answer));
      } else {
        line = AddressText(d.address.s_addr) + ": discovery query (" + std::to_string(length) +
               " bytes), not answered";
      }
      d.queries.push_back(std::move(query));
    }
    changed.notify_all();
    Log(line);
  }
}

// Runs on a worker thread. It changes the state at once but leaves the sockets to the loop, which
// Wake brings round. A form that is neither STAGE1 nor NORMAL is still recorded and ends the
// login, yet keeps the mode.
void Emulator::Impl::OnReset(std::size_t index, const std::string& form) {
  std::string installed;
  std::string address;
  {
    std::lock_guard<std::mutex> guard(mutex);
    Device& d = *devices[index];
    const DeviceScenario& s = d.scenario;
    address = AddressText(d.address.s_addr);
    d.resets.push_back(form);
    d.loggedIn = false;
    const bool stage1 = form == "RESET=STAGE1";
    if (stage1) {
      d.mode = DeviceMode::kUpgradeMode;
    } else if (form == "RESET=NORMAL") {
      // Back in normal mode the device runs the image it took, unless its install fails.
      if (d.receivedVersion && !s.installFails) {
        d.live.banner = InstalledBanner(*d.receivedVersion);
        // A scripted banner value would otherwise go on hiding the new version, since the page
        // falls back to the banner only when this is unset.
        d.live.bannerValue.reset();
        installed = *d.receivedVersion;
      }
      d.receivedVersion.reset();
      d.mode = DeviceMode::kNormal;
    }
    // The second comparison covers both remaining kinds: kUpgradeMode needs stage1 true, and
    // kNormalMode needs it false, where both sides are false and so equal.
    const bool moves =
        s.addressAfterReset &&
        (s.moveOnReset == ResetKind::kAny || (s.moveOnReset == ResetKind::kUpgradeMode) == stage1);
    if (moves) {
      in_addr target{};
      if (ParseAddress(*s.addressAfterReset, &target) && target.s_addr != d.address.s_addr) {
        d.moveTo = target;
      }
    }
    if (s.silentAfterResetMs > 0) {
      d.silentUntil = Clock::now() + RealDelay(s.silentAfterResetMs);
    }
    if (s.pagesDownAfterResetMs > 0) {
      d.pagesDownUntil = Clock::now() + RealDelay(s.pagesDownAfterResetMs);
    }
    // A reset with no move, silence or page outage leaves the listener open, so connections
    // waiting in its queue are not lost.
    if (d.moveTo || s.silentAfterResetMs > 0 || s.pagesDownAfterResetMs > 0) {
      d.resetPending = true;
    }
  }
  if (!installed.empty()) Log(address + ": runs firmware " + installed + " now");
  changed.notify_all();
  Wake();
}

void Emulator::Impl::OnUploadChecked(std::size_t index) {
  std::string installed;
  std::string address;
  {
    std::unique_lock<std::mutex> lock(mutex);
    Device& d = *devices[index];
    if (d.scenario.refuseAfterUploadCheckMs == 0) return;
    address = AddressText(d.address.s_addr);
    // What the device does when it is switched off and on again after taking an image.
    if (d.receivedVersion && !d.scenario.installFails) {
      d.live.banner = InstalledBanner(*d.receivedVersion);
      d.live.bannerValue.reset();
      installed = *d.receivedVersion;
    }
    d.receivedVersion.reset();
    d.mode = DeviceMode::kNormal;
    d.loggedIn = false;
    d.pagesDownUntil = Clock::now() + RealDelay(d.scenario.refuseAfterUploadCheckMs);
    d.resetPending = true;
    Wake();
    // The listener is closed before this page goes out, so the next request is refused.
    changed.wait_for(lock, std::chrono::milliseconds(kTurnLimitMs),
                     [&] { return !d.resetPending || !started; });
  }
  Log(address + ": refuses connections after the upload check" +
      (installed.empty() ? "" : "; runs firmware " + installed + " once it is back"));
  changed.notify_all();
}

std::size_t Emulator::DeviceCount() const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return impl_->devices.size();
}

// An index out of range gives a default scenario, whose address and model are filled in, so the
// result alone does not show that the device is missing.
DeviceScenario Emulator::Scenario(std::size_t device) const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return device < impl_->devices.size() ? impl_->devices[device]->scenario : DeviceScenario{};
}

std::string Emulator::CurrentAddress(std::size_t device) const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  if (device >= impl_->devices.size()) return {};
  const Device& d = *impl_->devices[device];
  // Before Start() the address has not been read yet.
  return d.address.s_addr != 0 ? AddressText(d.address.s_addr) : d.scenario.address;
}

// Empty both for an unknown device and for one whose status page has no banner row.
std::optional<std::string> Emulator::CurrentBanner(std::size_t device) const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return device < impl_->devices.size() ? impl_->devices[device]->live.banner : std::nullopt;
}

DeviceMode Emulator::CurrentMode(std::size_t device) const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return device < impl_->devices.size() ? impl_->devices[device]->mode : DeviceMode::kNormal;
}

// Copies the records themselves, not the shared pointers, so the result no longer changes.
// Connections still open are included; isClosed tells them apart.
std::vector<ConnectionRecord> Emulator::Connections(std::size_t device) const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  std::vector<ConnectionRecord> out;
  if (device >= impl_->devices.size()) return out;
  for (const auto& record : impl_->devices[device]->connections) out.push_back(*record);
  return out;
}

std::vector<std::string> Emulator::Resets(std::size_t device) const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return device < impl_->devices.size() ? impl_->devices[device]->resets
                                        : std::vector<std::string>{};
}

std::vector<LoginRecord> Emulator::Logins(std::size_t device) const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return device < impl_->devices.size() ? impl_->devices[device]->logins
                                        : std::vector<LoginRecord>{};
}

bool Emulator::LoggedIn(std::size_t device) const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return device < impl_->devices.size() && impl_->devices[device]->loggedIn;
}

std::vector<UploadRecord> Emulator::Uploads(std::size_t device) const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return device < impl_->devices.size() ? impl_->devices[device]->uploads
                                        : std::vector<UploadRecord>{};
}

std::vector<QueryRecord> Emulator::Queries(std::size_t device) const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return device < impl_->devices.size() ? impl_->devices[device]->queries
                                        : std::vector<QueryRecord>{};
}

// The condition is tested before the first wait, so a count already reached returns true at once,
// even with a zero timeout. Records present now are counted, so after ClearRecords the count
// starts again from zero. The measure runs with the lock held and must not take it.
bool Emulator::Impl::WaitUntil(std::size_t device, std::size_t count,
                               std::chrono::milliseconds timeout,
                               std::size_t (*measure)(const Device&)) const {
  std::unique_lock<std::mutex> lock(mutex);
  if (device >= devices.size()) return false;
  const Device& d = *devices[device];
  return changed.wait_for(lock, timeout, [&] { return measure(d) >= count; });
}

bool Emulator::WaitForConnections(std::size_t device, std::size_t count,
                                  std::chrono::milliseconds timeout) const {
  return impl_->WaitUntil(device, count, timeout, [](const Device& d) {
    return static_cast<std::size_t>(
        std::count_if(d.connections.begin(), d.connections.end(),
                      [](const std::shared_ptr<ConnectionRecord>& c) { return c->isClosed; }));
  });
}

bool Emulator::WaitForQueries(std::size_t device, std::size_t count,
                              std::chrono::milliseconds timeout) const {
  return impl_->WaitUntil(device, count, timeout, [](const Device& d) { return d.queries.size(); });
}

bool Emulator::WaitForResets(std::size_t device, std::size_t count,
                             std::chrono::milliseconds timeout) const {
  return impl_->WaitUntil(device, count, timeout, [](const Device& d) { return d.resets.size(); });
}

// Counts uploads of any kind, including those that did not parse or were not taken for
// installation.
bool Emulator::WaitForUploads(std::size_t device, std::size_t count,
                              std::chrono::milliseconds timeout) const {
  return impl_->WaitUntil(device, count, timeout, [](const Device& d) { return d.uploads.size(); });
}

// Leaves mode, banner, address and an image waiting to be installed as they are, so a test can
// clear between two steps of an upgrade.
void Emulator::ClearRecords() {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  for (auto& device : impl_->devices) {
    device->connections.clear();
    device->resets.clear();
    device->logins.clear();
    device->uploads.clear();
    device->queries.clear();
  }
}

}  // namespace vq7310emu

#include "tools/emulator/emulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "tools/emulator/http_request.h"

namespace vq7310emu {
namespace {

constexpr std::uint16_t kHttpPort = 80;
constexpr std::uint16_t kDiscoveryPort = 4444;
constexpr const char* kDiscoveryGroup = "224.0.1.149";
constexpr std::size_t kAnswerLength = 24;
constexpr std::size_t kLargestDatagram = 2048;
constexpr std::size_t kReadPiece = 16384;

// Real-time limits of the emulator's own bookkeeping (not the device's behaviour): how long a
// started request may rest before it is taken as it is, how long a connection may stay idle,
// and how long the device waits for the client to close after its response.
constexpr int kQuietGapMs = 300;
constexpr int kIdleLimitMs = 120000;
constexpr int kLingerLimitMs = 60000;
constexpr int kRelistenRetryMs = 1000;

std::chrono::microseconds RealDelay(std::uint32_t milliseconds) {
  return std::chrono::microseconds(RealMicroseconds(std::int64_t{milliseconds} * 1000));
}

bool ParseAddress(const std::string& text, in_addr* address) {
  return inet_pton(AF_INET, text.c_str(), address) == 1;
}

std::string AddressText(std::uint32_t networkOrder) {
  in_addr address{};
  address.s_addr = networkOrder;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Port 80 of one address; listening unless the device refuses connections.
int OpenListener(in_addr address, bool listening) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kHttpPort);
  local.sin_addr = address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      (listening && listen(fd, 64) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

int SetMembership(int fd, in_addr address, bool join) {
  ip_mreq request{};
  inet_pton(AF_INET, kDiscoveryGroup, &request.imr_multiaddr);
  request.imr_interface = address;
  return setsockopt(fd, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request,
                    sizeof request);
}

// UDP 4444 for one device, joined to the discovery group on the device's address. Every device
// has its own socket, so each one sees every query once and answers for itself.
int OpenDiscoverySocket(in_addr address) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const int on = 1;
  const int off = 0;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kDiscoveryPort);
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      SetMembership(fd, address, true) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends a datagram whose source address is the device's own, whichever the route would pick.
void SendFrom(int fd, in_addr source, const std::vector<std::uint8_t>& bytes, sockaddr_in to) {
  iovec piece{};
  piece.iov_base = const_cast<std::uint8_t*>(bytes.data());
  piece.iov_len = bytes.size();
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  message.msg_name = &to;
  message.msg_namelen = sizeof to;
  message.msg_iov = &piece;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = IPPROTO_IP;
  header->cmsg_type = IP_PKTINFO;
  header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_spec_dst = source;
  std::memcpy(CMSG_DATA(header), &info, sizeof info);
  (void)sendmsg(fd, &message, MSG_NOSIGNAL);
}

// The Internet checksum over the answer, as the device's queries carry one too.
std::uint16_t AnswerChecksum(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    sum += (std::uint32_t{bytes[i]} << 8) | bytes[i + 1];
  }
  sum = (sum & 0xFFFFu) + (sum >> 16);
  sum = (sum & 0xFFFFu) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

std::string HttpResponse(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string IndexPageBody(const DeviceScenario& s, bool locked) {
  if (locked) {
    return "<html><head><title>" + s.model +
           "</title></head><body>\n<p>This unit is password protected.</p>\n"
           "<form method=\"post\" action=\"dummy.htm\">Password: <input type=\"password\" "
           "name=\".PASSWORD\"> <input type=\"submit\" value=\"Login\"></form>\n</body></html>\n";
  }
  return "<html><head><title>" + s.model + "</title></head><body>\n<p>Welcome to the " + s.model +
         ".</p>\n<p><a href=\"main.htm\">Status</a></p>\n</body></html>\n";
}

std::string UploadStatusBody(UploadVerdict verdict) {
  std::string status = "Failed";
  std::string expected = "Successful";
  switch (verdict) {
    case UploadVerdict::kSuccessful:
      status = "Successful";
      break;
    case UploadVerdict::kSuccessfulUpperCase:
      status = expected = "SUCCESSFUL";
      break;
    case UploadVerdict::kOtherLetterCase:
      status = expected = "successful";
      break;
    case UploadVerdict::kFailed:
    case UploadVerdict::kChecked:
      break;
  }
  return "<html><head><title>Firmware Upload</title></head><body>\n<script>if(\"" + status +
         "\"==\"" + expected +
         "\")document.write(\"Firmware file upload complete.\");"
         "else document.write(\"Firmware file upload failed.\");</script>\n</body></html>\n";
}

bool UploadLooksRight(const std::vector<UploadRecord>& uploads) {
  if (uploads.empty()) return false;
  const UploadRecord& u = uploads.back();
  return u.parsed && u.fieldName == "HTTPFILE" && !u.file.empty() && u.declaredLength >= 0 &&
         static_cast<std::size_t>(u.declaredLength) == u.bodyLength;
}

std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 80)) {
    out += (c >= 0x20 && c < 0x7F) ? c : '.';
  }
  return out;
}

struct Device {
  DeviceScenario scenario;
  in_addr address{};
  std::optional<in_addr> moveTo;
  int listener = -1;
  int discovery = -1;
  bool loggedIn = false;
  bool reopenListener = false;  // the listener was closed by a reset and must come back
  bool resetPending = false;    // a reset asks the loop to close (and maybe move) the listener
  Clock::time_point silentUntil{};
  Clock::time_point retryAt{};
  std::vector<std::shared_ptr<ConnectionRecord>> connections;
  std::vector<std::string> resets;
  std::vector<LoginRecord> logins;
  std::vector<UploadRecord> uploads;
  std::vector<QueryRecord> queries;
};

struct PendingAnswer {
  Clock::time_point due;
  std::size_t device;
  std::vector<std::uint8_t> bytes;
  sockaddr_in to;
};

struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

enum class Ready { kReady, kTimeout, kStop };

timespec Timespec(std::chrono::microseconds duration) {
  const std::int64_t micros = std::max<std::int64_t>(0, duration.count());
  timespec t{};
  t.tv_sec = static_cast<time_t>(micros / 1000000);
  t.tv_nsec = static_cast<long>((micros % 1000000) * 1000);
  return t;
}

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

  void Log(const std::string& line) {
    if (!log) return;
    std::lock_guard<std::mutex> guard(logMutex);
    log(line);
  }
  void Wake() {
    const char byte = 1;
    (void)!write(wakePipe[1], &byte, 1);
  }

  // Waits until `fd` is readable (or writable), the emulator stops, or the real time runs out.
  Ready WaitFor(int fd, short events, std::chrono::microseconds timeout) const {
    pollfd fds[2] = {{fd, events, 0}, {stopPipe[0], POLLIN, 0}};
    const timespec limit = Timespec(timeout);
    const int n = ppoll(fds, 2, &limit, nullptr);
    if (n < 0) return errno == EINTR ? Ready::kTimeout : Ready::kStop;
    if (fds[1].revents != 0) return Ready::kStop;
    return n > 0 ? Ready::kReady : Ready::kTimeout;
  }
  // A pause of the device: false when the emulator stops meanwhile.
  bool Pause(std::chrono::microseconds real) const {
    pollfd stop = {stopPipe[0], POLLIN, 0};
    const timespec limit = Timespec(real);
    return ppoll(&stop, 1, &limit, nullptr) <= 0;
  }

  void Loop();
  // The listeners, the discovery sockets and the wake-up pipes.
  void CloseSockets();
  void AcceptAll(std::size_t index);
  void ReadQueries(std::size_t index);
  void TendListeners(Clock::time_point now);
  void Serve(std::size_t index, int fd, std::shared_ptr<ConnectionRecord> record);
  std::string Handle(std::size_t index, const std::string& request, std::size_t total,
                     std::string* summary);
  void OnReset(std::size_t index, const std::string& form);
  bool WaitUntil(std::size_t device, std::size_t count, std::chrono::milliseconds timeout,
            std::size_t (*measure)(const Device&)) const;
};

std::string FormatMac(const MacAddress& mac) {
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

bool ParseMac(const std::string& text, MacAddress* mac) {
  unsigned int b[6];
  char tail = 0;
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4],
                  &b[5], &tail) != 6) {
    return false;
  }
  for (int i = 0; i < 6; ++i) (*mac)[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b[i]);
  return true;
}

std::uint32_t Crc32(const void* data, std::size_t size) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string MainPageBody(const DeviceScenario& s) {
  std::string page = "<html><head><title>" + s.model +
                     " Status</title></head><body>\n<table>\n<tr><td>Model:</td><td>" + s.model +
                     "</td></tr>\n";
  if (s.macRow) {
    page += std::string("<tr><td>") +
            (s.macMarker == MacMarker::kWithBlank ? "MAC Address: </td><td>"
                                                  : "MAC Address:</td><td>") +
            s.macCell.value_or(FormatMac(s.mac)) + "</td></tr>\n";
  }
  page += "<tr><td>IP Address:</td><td>" + s.address +
          (s.dynamicAddress ? " (Dynamic)" : "") + "</td></tr>\n";
  if (s.banner) {
    page += "<tr><td>Application Code Version</td><td><script>if(\"" +
            s.bannerValue.value_or(*s.banner) +
            "\"==\"\")document.write(\"Unknown\");else document.write(\"" + *s.banner +
            "\");</script></td></tr>\n";
  }
  page += "</table>\n<script>if(\"" + std::string(s.password.empty() ? "" : "Y") +
          "\"==\"Y\")document.write(\"Password protection is on\");</script>\n</body></html>\n";
  return page;
}

Emulator::Emulator() : impl_(std::make_unique<Impl>()) {}

Emulator::~Emulator() { Stop(); }

void Emulator::SetLog(std::function<void(const std::string&)> log) { impl_->log = std::move(log); }

int Emulator::AddDevice(const DeviceScenario& scenario) {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  if (impl_->started) return -1;
  auto device = std::make_unique<Device>();
  device->scenario = scenario;
  impl_->devices.push_back(std::move(device));
  return static_cast<int>(impl_->devices.size() - 1);
}

int Emulator::Start() {
  Impl& impl = *impl_;
  if (impl.started) return -1;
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
    device->discovery = OpenDiscoverySocket(device->address);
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
    std::lock_guard<std::mutex> guard(impl.mutex);
    if (!impl.started) return;
    impl.started = false;
  }
  const char byte = 1;
  (void)!write(impl.stopPipe[1], &byte, 1);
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
    Clock::time_point next = now + std::chrono::milliseconds(500);
    fds.assign({{stopPipe[0], POLLIN, 0}, {wakePipe[0], POLLIN, 0}});
    owners.clear();
    {
      std::lock_guard<std::mutex> guard(mutex);
      TendListeners(now);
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
        if (d.reopenListener) next = std::min(next, std::max(d.silentUntil, d.retryAt));
      }
    }
    for (const PendingAnswer& answer : answers) next = std::min(next, answer.due);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    const int n = poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(wait, 0, 500)));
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
    const Clock::time_point after = Clock::now();
    for (auto it = answers.begin(); it != answers.end();) {
      if (it->due <= after) {
        std::lock_guard<std::mutex> guard(mutex);
        const Device& d = *devices[it->device];
        if (d.discovery >= 0) SendFrom(d.discovery, d.address, it->bytes, it->to);
        it = answers.erase(it);
      } else {
        ++it;
      }
    }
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

// Runs with the lock held, on the loop thread, which alone opens and closes the listeners.
void Emulator::Impl::TendListeners(Clock::time_point now) {
  for (auto& device : devices) {
    Device& d = *device;
    if (d.resetPending) {
      d.resetPending = false;
      CloseFd(d.listener);
      d.reopenListener = true;
      if (d.moveTo) {
        if (d.discovery >= 0) {
          (void)SetMembership(d.discovery, d.address, false);
          if (SetMembership(d.discovery, *d.moveTo, true) != 0) {
            Log("cannot join the discovery group on " + AddressText(d.moveTo->s_addr));
          }
        }
        Log(AddressText(d.address.s_addr) + ": moves to " + AddressText(d.moveTo->s_addr));
        d.address = *d.moveTo;
        d.moveTo.reset();
      }
    }
    if (d.reopenListener && now >= d.silentUntil && now >= d.retryAt) {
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
    {
      std::lock_guard<std::mutex> guard(mutex);
      listener = devices[index]->listener;
    }
    if (listener < 0) return;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    auto record = std::make_shared<ConnectionRecord>();
    record->opened = Clock::now();
    {
      std::lock_guard<std::mutex> guard(mutex);
      devices[index]->connections.push_back(record);
    }
    changed.notify_all();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      workers.push_back({std::thread([this, index, fd, record, done] {
                           Serve(index, fd, record);
                           done->store(true);
                         }),
                         done});
    } catch (const std::system_error&) {
      close(fd);
      std::lock_guard<std::mutex> guard(mutex);
      record->isClosed = true;
      record->closed = Clock::now();
    }
  }
}

void Emulator::Impl::ReadQueries(std::size_t index) {
  for (;;) {
    std::uint8_t buffer[kLargestDatagram];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    int fd = -1;
    {
      std::lock_guard<std::mutex> guard(mutex);
      fd = devices[index]->discovery;
    }
    const ssize_t n = recvfrom(fd, buffer, sizeof buffer, MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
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
      // The answer goes where the query says, not to the datagram's source.
      if (length >= 16 && !silent && s.discoveryFault != DiscoveryFault::kNever) {
        PendingAnswer answer;
        answer.device = index;
        answer.to = {};
        answer.to.sin_family = AF_INET;
        std::memcpy(&answer.to.sin_port, buffer + 10, 2);
        std::memcpy(&answer.to.sin_addr.s_addr, buffer + 12, 4);
        if (s.answerOverride) {
          answer.bytes = *s.answerOverride;
        } else {
          answer.bytes.assign(kAnswerLength, 0);
          answer.bytes[1] = 0x42;
          answer.bytes[3] = static_cast<std::uint8_t>(kAnswerLength);
          answer.bytes[7] = 0x03;
          std::memcpy(answer.bytes.data() + 12, &d.address.s_addr, 4);
          std::copy(s.mac.begin(), s.mac.end(), answer.bytes.begin() + 16);
          const std::uint16_t sum = AnswerChecksum(answer.bytes);
          answer.bytes[4] = static_cast<std::uint8_t>(sum >> 8);
          answer.bytes[5] = static_cast<std::uint8_t>(sum);
        }
        answer.due = query.received + (s.discoveryFault == DiscoveryFault::kLate
                                           ? RealDelay(s.discoveryDelayMs)
                                           : std::chrono::microseconds(0));
        query.answered = true;
        line = AddressText(d.address.s_addr) + ": discovery query, answered to " +
               AddressText(answer.to.sin_addr.s_addr) + ":" +
               std::to_string(ntohs(answer.to.sin_port));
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

void Emulator::Impl::OnReset(std::size_t index, const std::string& form) {
  {
    std::lock_guard<std::mutex> guard(mutex);
    Device& d = *devices[index];
    const DeviceScenario& s = d.scenario;
    d.resets.push_back(form);
    d.loggedIn = false;
    const bool stage1 = form == "RESET=STAGE1";
    const bool moves = s.addressAfterReset && (s.moveOnReset == ResetKind::kAny ||
                                                (s.moveOnReset == ResetKind::kUpgradeMode) == stage1);
    if (moves) {
      in_addr target{};
      if (ParseAddress(*s.addressAfterReset, &target) && target.s_addr != d.address.s_addr) {
        d.moveTo = target;
      }
    }
    if (s.silentAfterResetMs > 0) {
      d.silentUntil = Clock::now() + RealDelay(s.silentAfterResetMs);
    }
    if (d.moveTo || s.silentAfterResetMs > 0) d.resetPending = true;
  }
  changed.notify_all();
  Wake();
}

std::string Emulator::Impl::Handle(std::size_t index, const std::string& request,
                                   std::size_t total, std::string* summary) {
  const std::size_t lineEnd = request.find("\r\n");
  const std::string line = request.substr(0, lineEnd);
  const std::size_t space = line.find(' ');
  const std::string method = line.substr(0, space);
  std::string path;
  if (space != std::string::npos) {
    const std::size_t second = line.find(' ', space + 1);
    path = line.substr(space + 1, second == std::string::npos ? std::string::npos : second - space - 1);
  }
  DeviceScenario s;
  std::vector<UploadRecord> uploads;
  bool loggedIn = false;
  {
    std::lock_guard<std::mutex> guard(mutex);
    s = devices[index]->scenario;
    s.address = AddressText(devices[index]->address.s_addr);  // where it lives now
    uploads = devices[index]->uploads;
    loggedIn = devices[index]->loggedIn;
  }
  *summary = Printable(line);
  if (method == "GET") {
    if (path == "/main.htm") {
      return s.mainPageOverride ? *s.mainPageOverride : HttpResponse("200 OK", MainPageBody(s));
    }
    if (path == "/index.htm" || path == "/") {
      return HttpResponse("200 OK", IndexPageBody(s, !s.password.empty() && !loggedIn));
    }
    if (path == "/dnldstat.htm") {
      UploadVerdict verdict = s.verdict;
      if (verdict == UploadVerdict::kChecked) {
        verdict = UploadLooksRight(uploads) ? UploadVerdict::kSuccessful : UploadVerdict::kFailed;
      }
      return HttpResponse("200 OK", UploadStatusBody(verdict));
    }
  } else if (method == "POST" && path == "/dummy.htm") {
    const std::size_t headerEnd = request.find("\r\n\r\n");
    const std::size_t bodyStart = headerEnd == std::string::npos ? request.size() : headerEnd + 4;
    const std::int64_t declared = DeclaredContentLength(request.substr(0, bodyStart));
    const std::string contentType = HeaderValue(request, "Content-Type").value_or("");
    if (contentType.find("multipart/form-data") != std::string::npos) {
      const std::size_t end =
          declared < 0 ? request.size()
                       : std::min(request.size(), bodyStart + static_cast<std::size_t>(declared));
      UploadRecord upload = ParseUpload(contentType, std::string_view(request).substr(
                                                         bodyStart, end - bodyStart));
      upload.declaredLength = declared;
      // Past the kept bytes, count what came without keeping it.
      upload.bodyLength = total > bodyStart ? total - bodyStart : 0;
      if (declared >= 0) {
        upload.bodyLength = std::min(upload.bodyLength, static_cast<std::size_t>(declared));
      }
      *summary += ": upload " + upload.fieldName + " \"" + Printable(upload.fileName) + "\", " +
                  std::to_string(upload.file.size()) + " bytes" +
                  (upload.parsed ? "" : " (not understood)");
      {
        std::lock_guard<std::mutex> guard(mutex);
        devices[index]->uploads.push_back(std::move(upload));
      }
      changed.notify_all();
      return HttpResponse("200 OK",
                          "<html><body><p>Firmware file received.</p></body></html>\n");
    }
    std::string form = request.substr(
        bodyStart, declared < 0 ? std::string::npos : static_cast<std::size_t>(declared));
    if (form.size() >= 2 && form.compare(form.size() - 2, 2, "\r\n") == 0) form.resize(form.size() - 2);
    if (form.rfind("RESET=", 0) == 0) {
      *summary += ": " + Printable(form);
      OnReset(index, form);
      return HttpResponse("200 OK", "<html><body><p>Rebooting ...</p></body></html>\n");
    }
    if (form.rfind(".PASSWORD=", 0) == 0) {
      LoginRecord login;
      login.password = form.substr(10);
      login.accepted = s.password.empty() || login.password == s.password;
      const bool accepted = login.accepted;
      *summary += login.accepted ? ": login accepted" : ": login refused";
      {
        std::lock_guard<std::mutex> guard(mutex);
        Device& d = *devices[index];
        d.loggedIn = d.loggedIn || login.accepted;
        d.logins.push_back(std::move(login));
      }
      changed.notify_all();
      return HttpResponse("200 OK",
                          IndexPageBody(s, !s.password.empty() && !loggedIn && !accepted));
    }
    return HttpResponse("200 OK", "<html><body><p>OK</p></body></html>\n");
  }
  return HttpResponse("404 Not Found", "<html><body><p>Not found</p></body></html>\n");
}

void Emulator::Impl::Serve(std::size_t index, int fd,
                           std::shared_ptr<ConnectionRecord> record) {
  DeviceScenario s;
  std::string address;
  {
    std::lock_guard<std::mutex> guard(mutex);
    s = devices[index]->scenario;
    address = AddressText(devices[index]->address.s_addr);
  }
  std::string received;
  std::size_t total = 0;
  bool clientEnded = false;
  bool stopped = false;
  bool emulatorClosedFirst = false;
  char piece[kReadPiece];

  // Reads what is there into the record; false once the client has ended or on Stop.
  auto readSome = [&](std::chrono::microseconds timeout) -> int {
    const Ready w = WaitFor(fd, POLLIN, timeout);
    if (w == Ready::kStop) {
      stopped = true;
      return -1;
    }
    if (w == Ready::kTimeout) return 0;
    const ssize_t n = recv(fd, piece, sizeof piece, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> guard(mutex);
    if (n <= 0) {
      clientEnded = true;
      record->clientEnd = now;
      return -1;
    }
    const std::size_t count = static_cast<std::size_t>(n);
    total += count;
    record->bytesReceived = total;
    record->lastByte = now;
    const std::size_t keep = std::min(count, kMaxRecordedBytes - received.size());
    received.append(piece, keep);
    record->bytes.append(piece, keep);
    if (record->requestLine.empty()) {
      const std::size_t end = received.find("\r\n");
      if (end != std::string::npos) record->requestLine = received.substr(0, end);
    }
    return 1;
  };
  auto readUntilEnd = [&](int limitMs) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!clientEnded && !stopped && Clock::now() < until) {
      (void)readSome(std::chrono::milliseconds(200));
    }
  };

  if (s.httpFault == HttpFault::kNeverAnswer) {
    readUntilEnd(std::numeric_limits<int>::max() / 2);
  } else {
    // Collect the request.
    Clock::time_point lastData = Clock::now();
    bool complete = false;
    while (!complete && !clientEnded && !stopped) {
      const int got = readSome(std::chrono::milliseconds(50));
      const Clock::time_point now = Clock::now();
      if (got > 0) {
        lastData = now;
        complete = CompleteRequestLength(received, total) > 0;
      } else if (got == 0) {
        const bool postWaitingForBody = received.rfind("POST ", 0) == 0 &&
                                        received.find("\r\n\r\n") != std::string::npos;
        if (!received.empty() && !postWaitingForBody &&
            now - lastData >= std::chrono::milliseconds(kQuietGapMs)) {
          complete = true;
        } else if (now - lastData >= std::chrono::milliseconds(kIdleLimitMs)) {
          break;
        }
      }
    }
    // A CR LF behind the form, or the client's close, may already be waiting.
    while (!clientEnded && !stopped && readSome(std::chrono::microseconds(0)) > 0) {
    }
    std::string response;
    std::string summary;
    if (!stopped && !received.empty()) {
      response = Handle(index, received, total, &summary);
      if (s.httpFault == HttpFault::kCloseWithoutData) response.clear();
    }
    // Send it, in pieces when the device trickles.
    std::size_t sent = 0;
    const std::size_t step = s.trickleBytes > 0 ? s.trickleBytes : response.size();
    while (sent < response.size() && !stopped) {
      if (sent > 0 && s.trickleBytes > 0 && !Pause(RealDelay(s.tricklePauseMs))) {
        stopped = true;
        break;
      }
      const std::size_t pieceEnd = std::min(response.size(), sent + step);
      bool failed = false;
      while (sent < pieceEnd) {
        if (WaitFor(fd, POLLOUT, std::chrono::seconds(30)) != Ready::kReady) {
          failed = true;
          break;
        }
        const ssize_t n = send(fd, response.data() + sent, pieceEnd - sent, MSG_NOSIGNAL);
        if (n <= 0) {
          if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
          failed = true;
          break;
        }
        sent += static_cast<std::size_t>(n);
      }
      if (failed) break;
    }
    {
      std::lock_guard<std::mutex> guard(mutex);
      record->bytesSent = sent;
    }
    if (!received.empty()) {
      Log(address + ": " + summary + " -> " +
          (response.empty() ? std::string("closed without an answer")
                            : Printable(response.substr(0, response.find("\r\n"))) + ", " +
                                  std::to_string(sent) + " bytes"));
    }
    if (s.httpFault == HttpFault::kKeepOpen) {
      readUntilEnd(std::numeric_limits<int>::max() / 2);
    } else if (!clientEnded && !stopped) {
      // The device closes its side; it reads on until the client closes, so that bytes still
      // on their way (a CR LF behind a form) never turn the close into a reset.
      shutdown(fd, SHUT_WR);
      emulatorClosedFirst = true;
      readUntilEnd(kLingerLimitMs);
    }
  }
  close(fd);
  {
    std::lock_guard<std::mutex> guard(mutex);
    record->isClosed = true;
    record->closed = Clock::now();
    record->closedBy = clientEnded && !emulatorClosedFirst ? Closer::kClient : Closer::kEmulator;
  }
  changed.notify_all();
}

std::size_t Emulator::DeviceCount() const {
  std::lock_guard<std::mutex> guard(impl_->mutex);
  return impl_->devices.size();
}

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

bool Emulator::WaitForUploads(std::size_t device, std::size_t count,
                              std::chrono::milliseconds timeout) const {
  return impl_->WaitUntil(device, count, timeout, [](const Device& d) { return d.uploads.size(); });
}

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

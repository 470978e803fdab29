/*
 * Carries one accepted socket through its whole life, blocking the calling thread until the socket
 * is closed. The request is collected into a capped buffer, the session waits for its turn, the
 * response is built and the turn is given up. Then the response goes out, and the remaining input
 * is read until the client ends, a limit passes or the emulator stops. The connection record is
 * shared with other threads, so it is touched only under the caller's mutex, while the session's
 * own flags belong to the serving thread. Waits on descriptors go through ppoll together with the
 * stop descriptor, so a stop cuts them short.
 */
#include "tools/emulator/connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>

#include "platform/clock.h"
#include "tools/emulator/device_pages.h"
#include "tools/emulator/http_request.h"

namespace vq7310emu {
namespace {

constexpr std::size_t kReadPiece = 16384;

// kStop also stands for a failed ppoll, so a broken descriptor ends the loops instead of spinning
// them.
enum class Ready { kReady, kTimeout, kStop };

// Negative durations become zero, since ppoll rejects a negative timespec. For example 2500000
// microseconds become 2 s and 500000000 ns.
timespec Timespec(std::chrono::microseconds duration) {
  const std::int64_t micros = std::max<std::int64_t>(0, duration.count());
  timespec t{};
  t.tv_sec = static_cast<time_t>(micros / 1000000);
  t.tv_nsec = static_cast<long>((micros % 1000000) * 1000);
  return t;
}

class Session {
 public:
  explicit Session(const Connection& c) : c_(c) {}

  void Run() {
    if (c_.fault == HttpFault::kNeverAnswer) {
      EndTurn();
      // Half of the int range in milliseconds is about 12 days, in effect until the client ends or
      // the emulator stops.
      ReadUntilEnd(std::numeric_limits<int>::max() / 2);
    } else {
      CollectRequest();
      // A CR LF behind the form, or the client's close, may already be waiting.
      while (!clientEnded_ && !stopped_ && ReadSome(std::chrono::microseconds(0)) > 0) {
      }
      std::string response;
      std::string summary;
      if (!stopped_ && !received_.empty()) {
        // What an earlier connection sent (a login form, a reset) is taken before this is answered.
        if (c_.awaitTurn) c_.awaitTurn();
        // The faults below discard only the answer: respond has already run, so the request still
        // has its effect on the device.
        response = c_.respond(received_, total_, &summary);
        if (c_.fault == HttpFault::kCloseWithoutData || c_.fault == HttpFault::kResetAfterRequest) {
          response.clear();
        }
      }
      // The turn ends before sending, so a slowly trickled response does not hold up the requests
      // of later connections.
      EndTurn();
      const std::size_t sent = SendTrickled(response);
      {
        std::lock_guard<std::mutex> guard(*c_.mutex);
        c_.record->bytesSent = sent;
      }
      if (!received_.empty() && c_.log) {
        std::string outcome;
        if (c_.fault == HttpFault::kResetAfterRequest) {
          outcome = "reset without an answer";
        } else if (response.empty()) {
          outcome = "closed without an answer";
        } else {
          outcome = Printable(response.substr(0, response.find("\r\n"))) + ", " +
                    std::to_string(sent) + " bytes";
        }
        c_.log(c_.address + ": " + summary + " -> " + outcome);
      }
      if (c_.fault == HttpFault::kKeepOpen) {
        ReadUntilEnd(std::numeric_limits<int>::max() / 2);
      } else if (c_.fault == HttpFault::kResetAfterRequest) {
        // With a linger time of 0 the close below sends a reset instead of a FIN.
        const linger abort{1, 0};
        (void)setsockopt(c_.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        emulatorClosedFirst_ = !clientEnded_;
      } else if (!clientEnded_ && !stopped_) {
        shutdown(c_.fd, SHUT_WR);
        // Set before the read below, which normally sees the client's close and sets clientEnded_;
        // without this flag that close would be recorded as the client's.
        emulatorClosedFirst_ = true;
        ReadUntilEnd(kLingerLimitMs);
      }
    }
    EndTurn();
    close(c_.fd);
    {
      // isClosed is set only after close, so whoever sees it under the mutex knows that the
      // descriptor is gone.
      std::lock_guard<std::mutex> guard(*c_.mutex);
      c_.record->isClosed = true;
      c_.record->closed = Clock::now();
      c_.record->closedBy =
          clientEnded_ && !emulatorClosedFirst_ ? Closer::kClient : Closer::kEmulator;
    }
    c_.changed->notify_all();
  }

 private:
  // The flag makes repeated calls harmless: Run calls this in each branch and again before
  // closing, yet the callback runs once.
  void EndTurn() {
    if (turnEnded_) return;
    turnEnded_ = true;
    if (c_.endTurn) c_.endTurn();
  }

  // Waits until the socket is readable (or writable), the emulator stops, or the time runs out.
  Ready WaitFor(short events, std::chrono::microseconds timeout) const {
    pollfd fds[2] = {{c_.fd, events, 0}, {c_.stopFd, POLLIN, 0}};
    const timespec limit = Timespec(timeout);
    const int n = ppoll(fds, 2, &limit, nullptr);
    // An interrupting signal counts as a timeout, which sends the reading loops back to check
    // their flags and deadlines.
    if (n < 0) return errno == EINTR ? Ready::kTimeout : Ready::kStop;
    // The stop descriptor is looked at first, so a stop wins even when the socket is ready too.
    if (fds[1].revents != 0) return Ready::kStop;
    return n > 0 ? Ready::kReady : Ready::kTimeout;
  }

  // A pause of the device: false when the emulator stops meanwhile.
  bool Pause(std::chrono::microseconds real) const {
    // Only the stop descriptor is polled, so bytes arriving from the client do not shorten the
    // pause.
    pollfd stop = {c_.stopFd, POLLIN, 0};
    const timespec limit = Timespec(real);
    return ppoll(&stop, 1, &limit, nullptr) <= 0;
  }

  // Reads what is there into the record: 1 with bytes, 0 with none yet, -1 once the client has
  // ended or the emulator stops.
  int ReadSome(std::chrono::microseconds timeout) {
    const Ready w = WaitFor(POLLIN, timeout);
    if (w == Ready::kStop) {
      stopped_ = true;
      return -1;
    }
    if (w == Ready::kTimeout) return 0;
    char piece[kReadPiece];
    // MSG_DONTWAIT keeps a false readiness report from blocking the thread where the stop
    // descriptor could not wake it.
    const ssize_t n = recv(c_.fd, piece, sizeof piece, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    const Clock::time_point now = Clock::now();
    // Locked only after recv, so the mutex is not held while waiting for the network.
    std::lock_guard<std::mutex> guard(*c_.mutex);
    ConnectionRecord& record = *c_.record;
    // Zero is the client's orderly close; a receive error such as a reset is recorded as the
    // client's end as well.
    if (n <= 0) {
      clientEnded_ = true;
      record.clientEnd = now;
      return -1;
    }
    const std::size_t count = static_cast<std::size_t>(n);
    total_ += count;
    record.bytesReceived = total_;
    record.lastByte = now;
    // received_ never grows past kMaxRecordedBytes, so the subtraction cannot wrap; later bytes
    // are counted in total_ and dropped.
    const std::size_t keep = std::min(count, kMaxRecordedBytes - received_.size());
    received_.append(piece, keep);
    record.bytes.append(piece, keep);
    if (record.requestLine.empty()) {
      const std::size_t end = received_.find("\r\n");
      if (end != std::string::npos) record.requestLine = received_.substr(0, end);
    }
    return 1;
  }

  // Waits in slices of 200 ms, so the limit can be overrun by about one slice. Bytes that arrive
  // here still go into the record.
  void ReadUntilEnd(int limitMs) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!clientEnded_ && !stopped_ && Clock::now() < until) {
      (void)ReadSome(std::chrono::milliseconds(200));
    }
  }

  // Until the request is complete; a GET that rests for the quiet gap is taken as it is.
  void CollectRequest() {
    Clock::time_point lastData = Clock::now();
    bool complete = false;
    while (!complete && !clientEnded_ && !stopped_) {
      const int got = ReadSome(std::chrono::milliseconds(50));
      const Clock::time_point now = Clock::now();
      if (got > 0) {
        lastData = now;
        complete = CompleteRequestLength(received_, total_) > 0;
      } else if (got == 0) {
        // A POST with complete headers is exempt from the quiet gap, because its body may come
        // after a long rest. A GET that rests 300 ms is taken, while such a POST waits on until
        // the idle limit.
        const bool postWaitingForBody =
            received_.rfind("POST ", 0) == 0 && received_.find("\r\n\r\n") != std::string::npos;
        if (!received_.empty() && !postWaitingForBody &&
            now - lastData >= std::chrono::milliseconds(kQuietGapMs)) {
          complete = true;
        } else if (now - lastData >= std::chrono::milliseconds(kIdleLimitMs)) {
          // Leaves the request incomplete, but Run still answers whatever has been received, if
          // anything.
          break;
        }
      }
    }
  }

  // The bytes sent.
  std::size_t SendTrickled(const std::string& response) {
    std::size_t sent = 0;
    // Without trickling the whole response is one piece. With trickleBytes 10 and a 25-byte
    // response the pieces end at 10, 20 and 25, with two pauses between them.
    const std::size_t step = c_.trickleBytes > 0 ? c_.trickleBytes : response.size();
    while (sent < response.size() && !stopped_) {
      if (sent > 0 && c_.trickleBytes > 0 && !Pause(RealDelay(c_.tricklePauseMs))) {
        stopped_ = true;
        break;
      }
      const std::size_t pieceEnd = std::min(response.size(), sent + step);
      while (sent < pieceEnd) {
        // The limit applies to each wait for buffer space, not to the whole response.
        if (WaitFor(POLLOUT, std::chrono::seconds(kSendLimitSeconds)) != Ready::kReady) {
          return sent;
        }
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = send(c_.fd, response.data() + sent, pieceEnd - sent, MSG_NOSIGNAL);
        if (n <= 0) {
          if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
          return sent;
        }
        sent += static_cast<std::size_t>(n);
      }
    }
    return sent;
  }

  // Held by reference, so the Connection must outlive the session.
  const Connection& c_;
  std::string received_;
  std::size_t total_ = 0;
  bool clientEnded_ = false;
  bool stopped_ = false;
  bool emulatorClosedFirst_ = false;
  bool turnEnded_ = false;
};

}  // namespace

std::chrono::microseconds RealDelay(std::uint32_t milliseconds) {
  // Widened before multiplying, since 32 bits would overflow above 4294967 ms.
  return std::chrono::microseconds(RealMicroseconds(std::int64_t{milliseconds} * 1000));
}

void ServeConnection(const Connection& connection) {
  Session(connection).Run();
}

}  // namespace vq7310emu

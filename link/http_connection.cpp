#include "link/http_connection.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "link/link_texts.h"
#include "link/run_journal.h"
#include "platform/clock.h"

namespace {

std::atomic<int> g_openConnections{0};

constexpr std::int64_t kMicrosPerSecond = 1000000;

// The time limit of one send: kSendTimeLimitSeconds, or the whole seconds left of the
// exchange's limit (rounded up) when fewer.
long SendLimitSeconds(std::int64_t microsecondsLeft) {
  const std::int64_t left = (microsecondsLeft + kMicrosPerSecond - 1) / kMicrosPerSecond;
  return left < kSendTimeLimitSeconds ? static_cast<long>(left) : kSendTimeLimitSeconds;
}

// Closes a half-made connection unless the connect got all the way through.
class ConnectAttempt {
 public:
  explicit ConnectAttempt(HttpConnection& connection) : connection_(connection) {}
  ConnectAttempt(const ConnectAttempt&) = delete;
  ConnectAttempt& operator=(const ConnectAttempt&) = delete;
  ~ConnectAttempt() {
    if (!succeeded_) {
      HttpClose(connection_);
    }
  }
  void Succeeded() { succeeded_ = true; }

 private:
  HttpConnection& connection_;
  bool succeeded_ = false;
};

// The kind of a failed connect, from the platform's closed set: refused, timed out, or any
// other failure.
SocketFailure ConnectFailureOf(SocketFailure failure) {
  return failure == SocketFailure::kRefused || failure == SocketFailure::kTimedOut
             ? failure
             : SocketFailure::kFailed;
}

HttpResponseEnd ConnectFailureEnd(SocketFailure failure) {
  switch (failure) {
    case SocketFailure::kRefused:
      return HttpResponseEnd::kConnectRefused;
    case SocketFailure::kTimedOut:
      return HttpResponseEnd::kConnectTimedOut;
    default:
      return HttpResponseEnd::kConnectFailed;
  }
}

// How an exchange went, for the journal: the device's status line, or what became of the
// request.
std::string ExchangeOutcome(const char* response, int capacity, HttpResponseEnd end,
                            bool timeLimitReached) {
  switch (end) {
    case HttpResponseEnd::kNotRead:
      return "the request could not be sent";
    case HttpResponseEnd::kConnectRefused:
    case HttpResponseEnd::kConnectTimedOut:
    case HttpResponseEnd::kConnectFailed:
      return "no connection";
    default:
      break;
  }
  const std::size_t length = response == nullptr || capacity <= 0
                                 ? 0
                                 : strnlen(response, static_cast<std::size_t>(capacity));
  std::string first(response != nullptr ? response : "", length);
  // A status line cut inside its CR LF leaves no line break in the journal.
  first = first.substr(0, first.find_first_of("\r\n")).substr(0, 60);
  std::string how;
  switch (end) {
    case HttpResponseEnd::kClosedByDevice:
      how = length == 0 ? "closed without an answer" : "";
      break;
    case HttpResponseEnd::kReceiveFailed:
      how = "connection reset";
      break;
    case HttpResponseEnd::kBufferFull:
      how = "answer longer than the buffer, cut";
      break;
    case HttpResponseEnd::kTimedOut:
      how = timeLimitReached ? "answer not complete within the exchange's time limit"
                             : "no answer within the time limit";
      break;
    case HttpResponseEnd::kNotRead:
    case HttpResponseEnd::kConnectRefused:
    case HttpResponseEnd::kConnectTimedOut:
    case HttpResponseEnd::kConnectFailed:
      break;
  }
  if (first.rfind(kHttpStatusLinePrefix, 0) != 0) {
    first = length == 0 ? "" : "an answer without a status line";
  }
  if (first.empty()) {
    return how;
  }
  return how.empty() ? first : first + " (" + how + ")";
}

}  // namespace

HttpConnection::~HttpConnection() {
  HttpClose(*this);
}

int HttpOpenConnectionCount() {
  return g_openConnections.load();
}

std::int64_t HttpConnection::MicrosecondsLeft() const {
  if (startMicros_ == 0) {
    return 0;
  }
  const std::int64_t left =
      std::int64_t{timeLimitSeconds_} * kMicrosPerSecond - (MonotonicMicroseconds() - startMicros_);
  return left > 0 ? left : 0;
}

int HttpConnect(HttpConnection& connection, std::uint32_t addressNet) {
  if (connection.socket_ >= 0) {
    // A connection is never reused and never opened twice.
    HttpClose(connection);
    connection.connectFailure_ = SocketFailure::kFailed;
    return -1;
  }
  connection.startMicros_ = MonotonicMicroseconds();
  connection.timeLimitReached_ = false;
  connection.bytesHandedOver_ = 0;
  connection.connectFailure_ = SocketFailure::kFailed;
  ConnectAttempt attempt(connection);

  connection.socket_ = SocketCreateTcp();
  if (connection.socket_ < 0) {
    connection.socket_ = kInvalidSocket;
    return -1;
  }
  g_openConnections.fetch_add(1);
  (void)SocketSetNonBlocking(connection.socket_, true);

  if (SocketBind(connection.socket_, HostToNet32(connection.link_.localAddress), 0) != 0) {
    connection.link_.Tell(kBindFailedText);
    return -1;
  }

  if (SocketConnect(connection.socket_, addressNet, kHttpPort) != 0 &&
      SocketLastFailure() != SocketFailure::kWouldBlock) {
    connection.connectFailure_ = ConnectFailureOf(SocketLastFailure());
    return -1;
  }

  // A refused or otherwise failed attempt shows in the exception set.
  const std::int64_t waitMicros = std::min(std::int64_t{kConnectTimeoutSeconds} * kMicrosPerSecond,
                                           connection.MicrosecondsLeft());
  SelectSets ready;
  const int selected = SocketSelect(connection.socket_, SelectSets{true, true, true}, &ready,
                                    static_cast<long>(waitMicros / kMicrosPerSecond),
                                    static_cast<long>(waitMicros % kMicrosPerSecond));
  if (selected == 0) {
    connection.connectFailure_ = SocketFailure::kTimedOut;
    return -1;
  }
  if (selected < 0 || ready.exception || !(ready.read || ready.write)) {
    connection.connectFailure_ = ConnectFailureOf(SocketLastFailure());
    return -1;
  }

  connection.connected_ = true;
  connection.connectFailure_ = SocketFailure::kNone;
  (void)SocketSetNonBlocking(connection.socket_, false);
  // Without a limit, a device that accepts bytes and then stops reading would hold a send
  // (and the upload's progress bar) for ever.
  connection.sendLimitSeconds_ = SendLimitSeconds(connection.MicrosecondsLeft());
  (void)SocketSetSendTimeLimit(connection.socket_, connection.sendLimitSeconds_);
  attempt.Succeeded();
  return 0;
}

int HttpSend(HttpConnection& connection, const void* data, std::int32_t length) {
  if (!connection.IsConnected() || data == nullptr || length <= 0) {
    return -1;
  }
  const std::int64_t left = connection.MicrosecondsLeft();
  if (left == 0) {
    connection.timeLimitReached_ = true;
    return -1;
  }
  // A send never waits past the exchange's limit.
  if (const long limit = SendLimitSeconds(left); limit < connection.sendLimitSeconds_) {
    connection.sendLimitSeconds_ = limit;
    (void)SocketSetSendTimeLimit(connection.socket_, limit);
  }
  // One send of the whole request; a partial send is a failure and is not continued.
  const int sent = SocketSend(connection.socket_, data, length);
  if (sent > 0) {
    connection.bytesHandedOver_ += sent;
  }
  if (sent == length) {
    return 0;
  }
  connection.timeLimitReached_ = connection.MicrosecondsLeft() == 0;
  return -1;
}

int HttpReadDelivery(const HttpConnection& connection, HttpDelivery* delivery) {
  *delivery = HttpDelivery{};
  delivery->handedOver = connection.bytesHandedOver_;
  SocketSendQueue queue;
  if (connection.socket_ < 0 || !connection.connected_ ||
      SocketReadSendQueue(connection.socket_, &queue) != 0) {
    return -1;
  }
  const std::int64_t held = queue.unsent + queue.unacknowledged;
  delivery->acknowledged = held < delivery->handedOver ? delivery->handedOver - held : 0;
  delivery->ended = queue.ended;
  return 0;
}

int HttpTransact(HttpConnection& connection, const char* request, char* response, int capacity,
                 HttpResponseEnd* end) {
  HttpResponseEnd unasked = HttpResponseEnd::kNotRead;
  HttpResponseEnd& ended = end != nullptr ? *end : unasked;
  ended = HttpResponseEnd::kNotRead;
  if (request == nullptr || response == nullptr || capacity <= 0) {
    return -1;
  }
  if (HttpSend(connection, request, static_cast<std::int32_t>(std::strlen(request))) != 0) {
    return -1;
  }

  const int storable = capacity - 1;
  int stored = 0;
  int idleWaitsLeft = kIdleWaitCount;
  response[0] = '\0';
  constexpr std::int64_t kIdleWaitMicros = std::int64_t{kIdleWaitSeconds} * kMicrosPerSecond;
  while (idleWaitsLeft > 0) {
    // The idle waits count inside the exchange's limit: a device that trickles bytes without
    // ever pausing for long holds the exchange only until then.
    const std::int64_t left = connection.MicrosecondsLeft();
    if (left == 0) {
      connection.timeLimitReached_ = true;
      ended = HttpResponseEnd::kTimedOut;
      return -1;
    }
    const std::int64_t waitMicros = std::min(kIdleWaitMicros, left);
    SelectSets ready;
    const int selected = SocketSelect(connection.socket_, SelectSets{true, false, true}, &ready,
                                      static_cast<long>(waitMicros / kMicrosPerSecond),
                                      static_cast<long>(waitMicros % kMicrosPerSecond));
    if (selected > 0 && !ready.exception) {
      const int room = storable - stored;
      const int received = SocketRecv(connection.socket_, response + stored,
                                      room < kReceivePieceSize ? room : kReceivePieceSize);
      if (received <= 0) {
        // Closed by the device, or a receive error (a reset): the response ends here.
        ended = received == 0 ? HttpResponseEnd::kClosedByDevice : HttpResponseEnd::kReceiveFailed;
        return 0;
      }
      stored += received;
      response[stored] = '\0';
      if (stored == storable) {
        // A full buffer ends the response, so a device that never stops sending cannot hold
        // the exchange.
        ended = HttpResponseEnd::kBufferFull;
        return 0;
      }
      idleWaitsLeft = kIdleWaitCount;
    } else if (waitMicros == kIdleWaitMicros) {
      // A wait cut short by the limit is no idle wait: the limit ends the exchange next turn.
      --idleWaitsLeft;
    }
  }
  ended = HttpResponseEnd::kTimedOut;
  return -1;
}

bool IsConnectFailure(HttpResponseEnd end) {
  return end == HttpResponseEnd::kConnectRefused || end == HttpResponseEnd::kConnectTimedOut ||
         end == HttpResponseEnd::kConnectFailed;
}

bool WasResponseRead(HttpResponseEnd end) {
  return end != HttpResponseEnd::kNotRead && !IsConnectFailure(end);
}

// The length test guards the memcmp: fewer than 5 stored bytes cannot hold "HTTP/". The status
// code is not looked at, so an error page can be complete too.
bool IsCompleteResponse(const char* response, int length, HttpResponseEnd end) {
  constexpr int kPrefixLength = static_cast<int>(sizeof kHttpStatusLinePrefix - 1);
  return end == HttpResponseEnd::kClosedByDevice && response != nullptr &&
         length >= kPrefixLength &&
         std::memcmp(response, kHttpStatusLinePrefix, kPrefixLength) == 0;
}

void HttpClose(HttpConnection& connection) {
  connection.connected_ = false;
  if (connection.socket_ >= 0) {
    SocketClose(connection.socket_);
    connection.socket_ = kInvalidSocket;
    g_openConnections.fetch_sub(1);
  }
}

HttpCloseOnExit::~HttpCloseOnExit() {
  if (pauseMs_ > 0) {
    Sleep(pauseMs_);
  }
  HttpClose(connection_);
}

int HttpExchange(const DeviceLink& link, std::uint32_t addressNet, const char* request,
                 char* response, int capacity, HttpResponseEnd* end) {
  HttpResponseEnd unasked = HttpResponseEnd::kNotRead;
  HttpResponseEnd& ended = end != nullptr ? *end : unasked;
  ended = HttpResponseEnd::kNotRead;
  HttpConnection connection(link);
  if (HttpConnect(connection, addressNet) != 0) {
    ended = ConnectFailureEnd(connection.ConnectFailure());
    link.NoteRequest(addressNet, request,
                     ExchangeOutcome(response, capacity, ended, false).c_str());
    return -1;
  }
  const int result = HttpTransact(connection, request, response, capacity, &ended);
  link.NoteRequest(
      addressNet, request,
      ExchangeOutcome(response, capacity, ended, connection.TimeLimitReached()).c_str());
  return result;
}

// The trailing () zero-fills the bytes, so an unused buffer reads as empty text. With nothrow a
// failed allocation leaves null, which callers detect through operator bool.
ResponseBuffer::ResponseBuffer() : bytes_(new (std::nothrow) char[kResponseBufferSize]()) {}

ResponseBuffer::~ResponseBuffer() {
  if (bytes_ != nullptr && wipe_) {
    WipeBytes(bytes_, kResponseBufferSize);
  }
  delete[] bytes_;
}

// The search is bounded by the buffer size, so bytes without a NUL give 10000 instead of a read
// past the end.
int ResponseBuffer::TextLength() const {
  if (bytes_ == nullptr) {
    return 0;
  }
  const void* end = std::memchr(bytes_, '\0', kResponseBufferSize);
  return end == nullptr ? kResponseBufferSize
                        : static_cast<int>(static_cast<const char*>(end) - bytes_);
}

void WipeBytes(void* bytes, int size) {
  volatile unsigned char* cursor = static_cast<volatile unsigned char*>(bytes);
  for (int i = 0; i < size; ++i) {
    cursor[i] = 0;
  }
}

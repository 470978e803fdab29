/*
 * Runs single HTTP exchanges with a device over one TCP socket, whose handle and connected flag
 * are globals shared by all functions here and changed without a lock. HttpExchange is the whole
 * path: HttpConnect, then HttpTransact, which sends and reads until the response ends, then a
 * journal line, then the close on scope exit. A caller that sends in pieces uses HttpConnect,
 * HttpSend and HttpCloseOnExit itself, in that order. ResponseBuffer supplies the memory that
 * responses are read into.
 */
#include "link/http_connection.h"

#include <cstring>
#include <new>
#include <string>

#include "link/link_texts.h"
#include "link/run_journal.h"
#include "platform/clock.h"
#include "platform/message_box.h"

SocketHandle g_httpSocket = kInvalidSocket;
// Becomes 1 only at the end of a successful HttpConnect, while g_httpSocket is already set during
// the attempt; HttpClose resets both.
int g_httpConnected = 0;
std::uint32_t g_localAddress = 0;

namespace {

// Closes a half-made connection unless the connect got all the way through.
class ConnectAttempt {
 public:
  ConnectAttempt() = default;
  ConnectAttempt(const ConnectAttempt&) = delete;
  ConnectAttempt& operator=(const ConnectAttempt&) = delete;
  // Covers each early return in HttpConnect after the socket call. If no socket was created,
  // HttpClose only clears the flag.
  ~ConnectAttempt() {
    if (!succeeded_) {
      HttpClose();
    }
  }
  void Succeeded() { succeeded_ = true; }

 private:
  bool succeeded_ = false;
};

// HttpTransact's work, with *end always set.
int ReadResponse(const char* request, char* response, int capacity, HttpResponseEnd* end) {
  *end = HttpResponseEnd::kNotRead;
  if (request == nullptr || response == nullptr || capacity <= 0) {
    return -1;
  }
  if (HttpSend(request, static_cast<std::int32_t>(std::strlen(request))) != 0) {
    return -1;
  }
  if (!HttpIsConnected()) {
    return -1;
  }

  // One byte is kept for the NUL: a capacity of 10000 stores at most 9999 bytes, and the 9999th
  // ends the reading as kBufferFull.
  const int storable = capacity - 1;
  int stored = 0;
  int idleWaitsLeft = kIdleWaitCount;
  response[0] = '\0';
  while (idleWaitsLeft > 0) {
    SelectSets ready;
    const int selected =
        SocketSelect(g_httpSocket, SelectSets{true, false, true}, &ready, kIdleWaitSeconds, 0);
    // A select that times out or fails, or one that reports an exception, uses up one idle wait
    // instead of ending the response.
    if (selected > 0 && !ready.exception) {
      const int room = storable - stored;
      const int received = SocketRecv(g_httpSocket, response + stored,
                                      room < kReceivePieceSize ? room : kReceivePieceSize);
      if (received <= 0) {
        // Closed by the device, or a receive error (a reset): the response ends here.
        *end = received == 0 ? HttpResponseEnd::kClosedByDevice : HttpResponseEnd::kReceiveFailed;
        return 0;
      }
      stored += received;
      response[stored] = '\0';
      if (stored == storable) {
        // A full buffer ends the response, so a device that never stops sending cannot hold
        // the exchange.
        *end = HttpResponseEnd::kBufferFull;
        return 0;
      }
      // Data refills the allowance, so the limit is on silence and not on total time: 15 waits of
      // 2 seconds give up after about 30 quiet seconds.
      idleWaitsLeft = kIdleWaitCount;
    } else {
      --idleWaitsLeft;
    }
  }
  *end = HttpResponseEnd::kTimedOut;
  return -1;
}

// How an exchange went, for the journal: the device's status line, or what became of the
// request.
std::string ExchangeOutcome(const char* response, int capacity, HttpResponseEnd end) {
  // Must come first: a request that failed before the read loop may have left the response buffer
  // untouched.
  if (end == HttpResponseEnd::kNotRead) {
    return "the request could not be sent";
  }
  const std::size_t length = response == nullptr || capacity <= 0
                                 ? 0
                                 : strnlen(response, static_cast<std::size_t>(capacity));
  std::string first(response != nullptr ? response : "", length);
  // Without a CR LF, find gives npos and the whole text is kept, then cut to 60 characters.
  first = first.substr(0, first.find("\r\n")).substr(0, 60);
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
      how = "no answer within the time limit";
      break;
    case HttpResponseEnd::kNotRead:
      break;
  }
  // Text that does not start with "HTTP/" is replaced by a fixed phrase, so page content stays out
  // of the journal. An empty answer leaves only the reason in `how`.
  if (first.rfind(kHttpStatusLinePrefix, 0) != 0) {
    first = length == 0 ? "" : "an answer without a status line";
  }
  if (first.empty()) {
    return how;
  }
  return how.empty() ? first : first + " (" + how + ")";
}

}  // namespace

int HttpIsConnected() {
  return g_httpConnected == 1 && g_httpSocket >= 0 ? 1 : 0;
}

int HttpConnect(std::uint32_t addressNet) {
  if (HttpIsConnected()) {
    // A connection is never reused and never opened twice.
    HttpClose();
    return -1;
  }
  // Made after the check above and before the socket exists, so that every failure from here on
  // closes what was opened.
  ConnectAttempt attempt;

  g_httpSocket = SocketCreateTcp();
  if (g_httpSocket < 0) {
    return -1;
  }
  (void)SocketSetNonBlocking(g_httpSocket, true);

  // Port 0 lets the system pick the local port. g_localAddress is in host byte order and needs
  // converting, unlike addressNet.
  if (SocketBind(g_httpSocket, HostToNet32(g_localAddress), 0) != 0) {
    ShowMessageBox(kBindFailedText);
    return -1;
  }

  // On a non-blocking socket a connect normally reports kWouldBlock while it is still under way.
  // Only other failures end the attempt here; the select below waits up to 30 seconds for the
  // outcome.
  if (SocketConnect(g_httpSocket, addressNet, kHttpPort) != 0 &&
      SocketLastFailure() != SocketFailure::kWouldBlock) {
    return -1;
  }

  // A refused or otherwise failed attempt shows in the exception set.
  SelectSets ready;
  const int selected =
      SocketSelect(g_httpSocket, SelectSets{true, true, true}, &ready, kConnectTimeoutSeconds, 0);
  if (selected <= 0 || ready.exception || !(ready.read || ready.write)) {
    return -1;
  }

  // HttpSend and ReadResponse refuse to work until this is set. Blocking mode comes back next,
  // because HttpSend counts a partial send as a failure.
  g_httpConnected = 1;
  (void)SocketSetNonBlocking(g_httpSocket, false);
  // Without a limit, a device that accepts bytes and then stops reading would hold a send
  // (and the upload's progress bar) for ever.
  (void)SocketSetSendTimeLimit(g_httpSocket, kSendTimeLimitSeconds);
  attempt.Succeeded();
  return 0;
}

int HttpSend(const void* data, std::int32_t length) {
  if (!HttpIsConnected() || data == nullptr || length <= 0) {
    return -1;
  }
  // One send of the whole request; a partial send is a failure and is not continued.
  return SocketSend(g_httpSocket, data, length) == length ? 0 : -1;
}

int HttpTransact(const char* request, char* response, int capacity, HttpResponseEnd* end) {
  HttpResponseEnd unasked = HttpResponseEnd::kNotRead;
  return ReadResponse(request, response, capacity, end != nullptr ? end : &unasked);
}

// The length test guards the memcmp: fewer than 5 stored bytes cannot hold "HTTP/". The status
// code is not looked at, so an error page can be complete too.
bool IsCompleteResponse(const char* response, int length, HttpResponseEnd end) {
  constexpr int kPrefixLength = static_cast<int>(sizeof kHttpStatusLinePrefix - 1);
  return end == HttpResponseEnd::kClosedByDevice && response != nullptr &&
         length >= kPrefixLength &&
         std::memcmp(response, kHttpStatusLinePrefix, kPrefixLength) == 0;
}

void HttpClose() {
  g_httpConnected = 0;
  if (g_httpSocket >= 0) {
    SocketClose(g_httpSocket);
    g_httpSocket = kInvalidSocket;
  }
}

// The pause has to come before HttpClose, since its purpose is to keep the connection open that
// long.
HttpCloseOnExit::~HttpCloseOnExit() {
  if (pauseMs_ > 0) {
    Sleep(pauseMs_);
  }
  HttpClose();
}

int HttpExchange(std::uint32_t addressNet, const char* request, char* response, int capacity,
                 HttpResponseEnd* end) {
  HttpResponseEnd unasked = HttpResponseEnd::kNotRead;
  HttpResponseEnd& ended = end != nullptr ? *end : unasked;
  ended = HttpResponseEnd::kNotRead;
  // Declared before the connect so that each return below closes the connection, after the journal
  // line has been written.
  HttpCloseOnExit close;
  if (HttpConnect(addressNet) != 0) {
    JournalRequest(addressNet, request, "no connection");
    return -1;
  }
  const int result = HttpTransact(request, response, capacity, &ended);
  JournalRequest(addressNet, request, ExchangeOutcome(response, capacity, ended).c_str());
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

// The TCP connections to a device's web server on port 80.
//
// Every exchange opens a fresh connection, does one request and closes it: the device closes
// the connection after each response, and a response is every byte it sends until then.
#pragma once

#include <cstdint>

#include "link/device_link.h"
#include "platform/socket.h"

inline constexpr int kResponseBufferSize = 10000;
inline constexpr std::uint16_t kHttpPort = 80;
inline constexpr long kConnectTimeoutSeconds = 30;
// Every exchange ends within its limit, counted from the start of its connect, however its
// device trickles bytes: a page exchange (request and answer) within this long. Inside it,
// kIdleWaitCount waits of kIdleWaitSeconds without data still end an exchange earlier.
inline constexpr long kExchangeTimeLimitSeconds = 30;
inline constexpr long kIdleWaitSeconds = 2;
// A device that stops taking bytes fails the send that waits on it after this long.
inline constexpr long kSendTimeLimitSeconds = 30;
inline constexpr int kIdleWaitCount = 15;
inline constexpr int kReceivePieceSize = 1024;

// How the reading of a response ended, or why there was none.
enum class HttpResponseEnd {
  kNotRead,          // connected, but the request did not go out (the send failed)
  kConnectRefused,   // no connection: the device refused it
  kConnectTimedOut,  // no connection: no answer to the attempt within kConnectTimeoutSeconds
  kConnectFailed,    // no connection for another reason (bind, no route, no socket)
  kClosedByDevice,   // a receive returned 0: the device closed the connection in order
  kReceiveFailed,    // a receive failed: the connection was reset or broke off
  kBufferFull,       // capacity - 1 bytes were stored and the device was not read any further
  kTimedOut,         // the answer did not end in time: kIdleWaitCount idle waits in a row
                     // without data, or the end of the connection's time limit
};

struct HttpDelivery;

// One TCP connection to a device's web server, owned by the exchange that made it: several
// exchanges (with one device or several) may run at once on different threads, each with a
// connection of its own. It is closed when it goes out of scope, on every path. Not copied and
// not moved: the exchange that made it ends it.
class HttpConnection {
 public:
  // The exchange's time limit, from the start of HttpConnect: kExchangeTimeLimitSeconds for a
  // page; an exchange that carries more (the upload) gives one of its own.
  // Its connect leaves from link's adapter, and a failed bind tells link's sink.
  explicit HttpConnection(const DeviceLink& link, long timeLimitSeconds = kExchangeTimeLimitSeconds)
      : link_(link), timeLimitSeconds_(timeLimitSeconds) {}
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  [[nodiscard]] bool IsConnected() const { return connected_ && socket_ >= 0; }
  // Why the last HttpConnect on this connection failed: kRefused (the device refused the
  // connection), kTimedOut (no answer within kConnectTimeoutSeconds) or kFailed (anything
  // else: no socket, the bind, an unreachable network, a connection already open). kNone
  // before any attempt and after one that succeeded.
  [[nodiscard]] SocketFailure ConnectFailure() const { return connectFailure_; }
  [[nodiscard]] long TimeLimitSeconds() const { return timeLimitSeconds_; }
  // Microseconds (platform clock) left of the time limit since the start of the last
  // HttpConnect; 0 once it is over, and before any connect.
  [[nodiscard]] std::int64_t MicrosecondsLeft() const;
  // Whether the last HttpTransact or HttpSend ended because the time limit was over.
  [[nodiscard]] bool TimeLimitReached() const { return timeLimitReached_; }
  // The bytes this connection's sends have handed to the system since the connect; handed
  // over is not yet received (see HttpReadDelivery).
  [[nodiscard]] std::int64_t BytesHandedOver() const { return bytesHandedOver_; }

 private:
  friend int HttpConnect(HttpConnection& connection, std::uint32_t addressNet);
  friend int HttpSend(HttpConnection& connection, const void* data, std::int32_t length);
  friend int HttpTransact(HttpConnection& connection, const char* request, char* response,
                          int capacity, HttpResponseEnd* end);
  friend void HttpClose(HttpConnection& connection);
  friend int HttpReadDelivery(const HttpConnection& connection, HttpDelivery* delivery);

  DeviceLink link_;
  long timeLimitSeconds_;
  std::int64_t startMicros_ = 0;  // platform monotonic clock; 0 before any connect
  SocketHandle socket_ = kInvalidSocket;
  bool connected_ = false;
  bool timeLimitReached_ = false;
  long sendLimitSeconds_ = kSendTimeLimitSeconds;
  std::int64_t bytesHandedOver_ = 0;
  SocketFailure connectFailure_ = SocketFailure::kNone;
};

// How many HTTP connections of this process are open at this moment, on every thread. For the
// tests, which check that every path closed its connection and whether a pause came while one
// was open.
[[nodiscard]] int HttpOpenConnectionCount();

// addressNet: the device's IPv4 address in network byte order. Starts the connection's time
// limit and waits at most kConnectTimeoutSeconds, never past the limit. A connection that is
// already open is closed, and the call fails: a connection is never reused and never opened
// twice. On failure, connection.ConnectFailure() says why.
[[nodiscard]] int HttpConnect(HttpConnection& connection, std::uint32_t addressNet);
// One send of the whole length; -1 when it did not all go out. A send waits at most
// kSendTimeLimitSeconds for the device to take the bytes, and never past the connection's
// time limit; once that is over, every send fails at once.
[[nodiscard]] int HttpSend(HttpConnection& connection, const void* data, std::int32_t length);
// How far the bytes handed to a connection have reached the device.
struct HttpDelivery {
  std::int64_t handedOver = 0;    // what the connection's sends handed to the system
  std::int64_t acknowledged = 0;  // of that, what the device has acknowledged: it has them
  bool ended = false;             // the connection has ended: no more will be acknowledged
};
// Reads how far the connection's bytes have got; also after the device reset the connection,
// until HttpClose. -1 when no connection was made or it was closed.
[[nodiscard]] int HttpReadDelivery(const HttpConnection& connection, HttpDelivery* delivery);

// Whether the exchange ended before a connection was made.
[[nodiscard]] bool IsConnectFailure(HttpResponseEnd end);
// Whether any response was read: the request went out over a connection (the buffer then holds
// what came back, possibly nothing).
[[nodiscard]] bool WasResponseRead(HttpResponseEnd end);

// Sends the request and reads the response until the device closes the connection, a receive
// fails, or the buffer is full: at most capacity - 1 bytes are stored, always followed by a
// NUL, and a device that sends more than that is not read any further. -1 after
// kIdleWaitCount waits of kIdleWaitSeconds in a row without data, and -1 when the
// connection's time limit is over before the answer ended, whatever came (both kTimedOut;
// connection.TimeLimitReached() tells them apart). *end (when given) says which of these ended
// it (kNotRead when the connection is not open or the send failed); 0 does not mean the device
// answered completely.
[[nodiscard]] int HttpTransact(HttpConnection& connection, const char* request, char* response,
                               int capacity, HttpResponseEnd* end = nullptr);
void HttpClose(HttpConnection& connection);

// The status line's start, with which every answer of the device begins.
inline constexpr char kHttpStatusLinePrefix[] = "HTTP/";

// Whether a response of `length` stored bytes is a complete answer: it begins with
// kHttpStatusLinePrefix and the device then closed the connection in order. A reset, a
// time-out or a full buffer (the rest was never read) leaves an answer incomplete, whatever
// it holds.
[[nodiscard]] bool IsCompleteResponse(const char* response, int length, HttpResponseEnd end);

// Closes the connection when it goes out of scope, on every path out of an exchange. With a
// pause, the connection stays open that long first: the device is given time to act on what it
// was sent before the connection goes. Made before HttpConnect, it also pauses and closes
// after a failed connection.
class HttpCloseOnExit {
 public:
  explicit HttpCloseOnExit(HttpConnection& connection, std::uint32_t pauseMs = 0)
      : connection_(connection), pauseMs_(pauseMs) {}
  HttpCloseOnExit(const HttpCloseOnExit&) = delete;
  HttpCloseOnExit& operator=(const HttpCloseOnExit&) = delete;
  ~HttpCloseOnExit();

 private:
  HttpConnection& connection_;
  std::uint32_t pauseMs_;
};

// One whole exchange on a connection of its own, from link's adapter and noted in its journal:
// connect, send the request, read the response to its end into `response`, and close on every path.
// 0 when the response was read; -1 otherwise. *end (when given) says how the response ended, as
// HttpTransact reports it, or why no connection was made (kConnectRefused, kConnectTimedOut,
// kConnectFailed). Safe to run on several threads at once.
[[nodiscard]] int HttpExchange(const DeviceLink& link, std::uint32_t addressNet,
                               const char* request, char* response, int capacity,
                               HttpResponseEnd* end = nullptr);

// One zero-filled response buffer of kResponseBufferSize bytes, freed when it goes out of
// scope. A buffer that held a secret (the login request) is wiped before it is freed.
class ResponseBuffer {
 public:
  ResponseBuffer();
  ~ResponseBuffer();
  ResponseBuffer(const ResponseBuffer&) = delete;
  ResponseBuffer& operator=(const ResponseBuffer&) = delete;

  // False when the allocation failed.
  [[nodiscard]] explicit operator bool() const { return bytes_ != nullptr; }
  [[nodiscard]] char* data() const { return bytes_; }
  [[nodiscard]] static constexpr int capacity() { return kResponseBufferSize; }
  // The length of the NUL-terminated text the buffer holds.
  [[nodiscard]] int TextLength() const;
  void WipeOnFree() { wipe_ = true; }

 private:
  char* bytes_;
  bool wipe_ = false;
};

// Overwrites `size` bytes with zeros in a way the compiler does not drop as a dead store.
void WipeBytes(void* bytes, int size);

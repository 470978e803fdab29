// The one TCP connection to a device's web server on port 80.
//
// Every exchange opens a fresh connection, does one request and closes it: the device closes
// the connection after each response, and a response is every byte it sends until then.
#pragma once

#include <cstdint>

#include "platform/socket.h"

inline constexpr int kResponseBufferSize = 10000;
inline constexpr std::uint16_t kHttpPort = 80;
inline constexpr long kConnectTimeoutSeconds = 30;
inline constexpr long kIdleWaitSeconds = 2;
// A device that stops taking bytes fails the send that waits on it after this long.
inline constexpr long kSendTimeLimitSeconds = 30;
inline constexpr int kIdleWaitCount = 15;
inline constexpr int kReceivePieceSize = 1024;

extern SocketHandle g_httpSocket;
extern int g_httpConnected;
// The chosen local adapter's IPv4 address, host byte order; 0 binds to any local address.
extern std::uint32_t g_localAddress;

[[nodiscard]] int HttpIsConnected();
// addressNet: the device's IPv4 address in network byte order.
[[nodiscard]] int HttpConnect(std::uint32_t addressNet);
[[nodiscard]] int HttpSend(const void* data, std::int32_t length);
// How the reading of a response ended.
enum class HttpResponseEnd {
  kNotRead,         // the request did not go out (no connection, or the send failed)
  kClosedByDevice,  // a receive returned 0: the device closed the connection in order
  kReceiveFailed,   // a receive failed: the connection was reset or broke off
  kBufferFull,      // capacity - 1 bytes were stored and the device was not read any further
  kTimedOut,        // kIdleWaitCount idle waits in a row without data
};

// Sends the request and reads the response until the device closes the connection, a receive
// fails, or the buffer is full: at most capacity - 1 bytes are stored, always followed by a
// NUL, and a device that sends more than that is not read any further. -1 after
// kIdleWaitCount waits of kIdleWaitSeconds in a row without data. *end (when given) says which
// of these ended it; 0 does not mean the device answered completely.
[[nodiscard]] int HttpTransact(const char* request, char* response, int capacity,
                               HttpResponseEnd* end = nullptr);
void HttpClose();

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
  explicit HttpCloseOnExit(std::uint32_t pauseMs = 0) : pauseMs_(pauseMs) {}
  HttpCloseOnExit(const HttpCloseOnExit&) = delete;
  HttpCloseOnExit& operator=(const HttpCloseOnExit&) = delete;
  ~HttpCloseOnExit();

 private:
  std::uint32_t pauseMs_;
};

// One whole exchange: connect, send the request, read the response to its end into
// `response`, and close on every path. 0 when the response was read; -1 otherwise. *end (when
// given) says how the response ended, as HttpTransact reports it (kNotRead when the
// connection failed).
[[nodiscard]] int HttpExchange(std::uint32_t addressNet, const char* request, char* response,
                               int capacity, HttpResponseEnd* end = nullptr);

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

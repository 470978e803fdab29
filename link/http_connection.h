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
[[nodiscard]] int HttpTransact(const char* request, char* response, int capacity);
void HttpClose();

// Closes the connection when it goes out of scope, so that every path out of an exchange
// closes it.
class HttpConnectionGuard {
 public:
  HttpConnectionGuard() = default;
  HttpConnectionGuard(const HttpConnectionGuard&) = delete;
  HttpConnectionGuard& operator=(const HttpConnectionGuard&) = delete;
  ~HttpConnectionGuard() { HttpClose(); }
};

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

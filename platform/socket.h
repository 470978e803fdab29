// Sockets, with the results the device link and the discovery code rely on.
//
// Handles are plain signed integers; kInvalidSocket (-1) is "no socket". Addresses are IPv4
// in network byte order, ports in host byte order. Every call returns 0 (or a count) on
// success and -1 on failure; below that, SocketLastFailure() tells the calling thread what
// kind of failure the last call had, from a small closed set.
#pragma once

#include <cstdint>

using SocketHandle = std::int32_t;
inline constexpr SocketHandle kInvalidSocket = -1;

enum class SocketFailure {
  kNone,
  kWouldBlock,  // a non-blocking call could not complete at once (a connect in progress)
  kRefused,     // the peer refused the connection
  kTimedOut,
  kClosed,  // the peer closed the connection
  kInUse,   // a bind: another socket holds that address and port
  kFailed,  // anything else
};

[[nodiscard]] SocketFailure SocketLastFailure();

[[nodiscard]] SocketHandle SocketCreateTcp();
[[nodiscard]] SocketHandle SocketCreateUdp();
// Non-blocking mode on or off.
int SocketSetNonBlocking(SocketHandle socket, bool nonBlocking);
[[nodiscard]] int SocketBind(SocketHandle socket, std::uint32_t addressNet, std::uint16_t port);
// 0 when connected at once; -1 with kWouldBlock when a non-blocking connect is under way.
[[nodiscard]] int SocketConnect(SocketHandle socket, std::uint32_t addressNet, std::uint16_t port);

struct SelectSets {
  bool read = false;
  bool write = false;
  bool exception = false;
};

// One select over the sets asked for (each holding only this socket), with a time limit of
// seconds + microseconds on the platform clock. Returns the number of sets the socket is in
// (> 0), 0 on time-out, -1 on error (at once for an invalid or closed handle); `ready` says
// which. A connect that failed is reported in the exception set of a wait that asks for the
// write set (the socket's pending error is asked for), so a refused connection is seen at once
// instead of after the time limit. An established connection that the peer reset is reported
// in the read set: the next receive ends it, and after a wait without the write set that
// receive fails with kClosed instead of reading as an orderly close.
[[nodiscard]] int SocketSelect(SocketHandle socket, const SelectSets& wanted, SelectSets* ready,
                               long seconds, long microseconds);

// One wait until any of `count` sockets has something to read, with a time limit of
// microseconds on the platform clock. Returns how many of them are ready (> 0) with readable[i]
// (when given, `count` entries) set for each, 0 on time-out, -1 on error (at once when any
// handle is invalid or closed).
[[nodiscard]] int SocketWaitReadable(const SocketHandle* sockets, int count, bool* readable,
                                     long microseconds);

// A blocking send that cannot hand its bytes over within this many seconds (platform clock)
// gives up: it reports what went out so far, or fails with kTimedOut when nothing did.
[[nodiscard]] int SocketSetSendTimeLimit(SocketHandle socket, long seconds);
// One send of the whole length; never raises SIGPIPE on a closed peer. Returns the count sent.
[[nodiscard]] int SocketSend(SocketHandle socket, const void* data, int length);
// What a connected TCP socket still holds of the bytes handed to it: those not sent yet, and
// those sent that the peer has not acknowledged. A byte the peer acknowledged has reached it.
struct SocketSendQueue {
  std::int64_t unsent = 0;
  std::int64_t unacknowledged = 0;
  // The connection has ended (reset by the peer, or given up by the system): what it still
  // holds will never reach the peer.
  bool ended = false;
};
// Reads the socket's send queue into `queue`, also after the connection ended; a TCP socket
// that never connected reads as ended with nothing queued. -1 (kFailed) for a handle that is
// not a TCP socket, or one still connecting.
[[nodiscard]] int SocketReadSendQueue(SocketHandle socket, SocketSendQueue* queue);
// One receive of at most `capacity` bytes. Returns the count, 0 when the peer closed.
[[nodiscard]] int SocketRecv(SocketHandle socket, void* buffer, int capacity);
// One datagram. A multicast destination leaves through the adapter the socket is bound to.
[[nodiscard]] int SocketSendTo(SocketHandle socket, const void* data, int length,
                               std::uint32_t addressNet, std::uint16_t port);
// One datagram, without waiting on a non-blocking socket. A datagram longer than `capacity`
// is consumed and reported as a failure.
[[nodiscard]] int SocketRecvFrom(SocketHandle socket, void* buffer, int capacity);
void SocketClose(SocketHandle socket);

// Two connected local datagram sockets, both non-blocking, so that one process's discovery
// socket can stand in for another's: a datagram that SocketSendTo sends on either end reaches
// the other end whole, its destination unused (the process that holds the other end sends it
// on), and SocketRecvFrom and SocketSelect work on them as on a UDP socket. 0 with both handles
// set; -1 with both kInvalidSocket.
[[nodiscard]] int SocketCreateLocalPair(SocketHandle* first, SocketHandle* second);

// Byte order and address text helpers, so the logic needs no system header.
[[nodiscard]] std::uint32_t HostToNet32(std::uint32_t value);
[[nodiscard]] std::uint32_t NetToHost32(std::uint32_t value);
[[nodiscard]] std::uint16_t HostToNet16(std::uint16_t value);
[[nodiscard]] std::uint16_t NetToHost16(std::uint16_t value);
// Dotted text to a network-order address, as inet_addr does; 0xFFFFFFFF when it is not one.
[[nodiscard]] std::uint32_t ParseDottedAddress(const char* text);
// Strictly four dot-separated decimal numbers of at most 255, as a person types an address,
// to a host-order address in `address`; false for any other text.
[[nodiscard]] bool ParseStrictDottedAddress(const char* text, std::uint32_t* address);

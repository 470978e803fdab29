#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "platform/clock.h"

namespace {

thread_local SocketFailure t_lastFailure = SocketFailure::kNone;

int Fail(SocketFailure kind) {
  t_lastFailure = kind;
  return -1;
}

SocketFailure FailureOf(int error) {
  switch (error) {
    case EWOULDBLOCK:
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
    case EINPROGRESS:
      return SocketFailure::kWouldBlock;
    case ECONNREFUSED:
      return SocketFailure::kRefused;
    case ETIMEDOUT:
      return SocketFailure::kTimedOut;
    case EPIPE:
    case ECONNRESET:
      return SocketFailure::kClosed;
    case EADDRINUSE:
      return SocketFailure::kInUse;
    default:
      return SocketFailure::kFailed;
  }
}

int FailFromErrno() {
  return Fail(FailureOf(errno));
}

sockaddr_in MakeAddress(std::uint32_t addressNet, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = addressNet;
  address.sin_port = htons(port);
  return address;
}

SocketHandle Create(int type) {
  const int socket = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (socket < 0) {
    FailFromErrno();
    return kInvalidSocket;
  }
  t_lastFailure = SocketFailure::kNone;
  return socket;
}

bool IsMulticast(std::uint32_t addressNet) {
  return (ntohl(addressNet) >> 28) == 0xE;
}

}  // namespace

SocketFailure SocketLastFailure() {
  return t_lastFailure;
}

SocketHandle SocketCreateTcp() {
  return Create(SOCK_STREAM);
}

SocketHandle SocketCreateUdp() {
  return Create(SOCK_DGRAM);
}

int SocketSetNonBlocking(SocketHandle socket, bool nonBlocking) {
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0) {
    return FailFromErrno();
  }
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (fcntl(socket, F_SETFL, wanted) < 0) {
    return FailFromErrno();
  }
  return 0;
}

int SocketBind(SocketHandle socket, std::uint32_t addressNet, std::uint16_t port) {
  const sockaddr_in address = MakeAddress(addressNet, port);
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return FailFromErrno();
  }
  return 0;
}

int SocketConnect(SocketHandle socket, std::uint32_t addressNet, std::uint16_t port) {
  const sockaddr_in address = MakeAddress(addressNet, port);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return FailFromErrno();
  }
  return 0;
}

int SocketWaitReadable(const SocketHandle* sockets, int count, bool* readable, long microseconds) {
  if (count <= 0) {
    return Fail(SocketFailure::kFailed);
  }
  std::vector<pollfd> entries(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (readable != nullptr) readable[i] = false;
    if (sockets[i] < 0) {
      return Fail(SocketFailure::kFailed);
    }
    entries[static_cast<std::size_t>(i)].fd = sockets[i];
    entries[static_cast<std::size_t>(i)].events = POLLIN;
  }
  const std::int64_t realMicros = RealMicroseconds(std::int64_t{microseconds});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(realMicros);
  int result = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // Rounded up, so that a short limit never becomes no wait.
    const int timeoutMs = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
    result = ::poll(entries.data(), static_cast<nfds_t>(count), timeoutMs);
    if (result >= 0 || errno != EINTR) {
      break;
    }
  }
  if (result < 0) {
    return FailFromErrno();
  }
  if (result == 0) {
    t_lastFailure = SocketFailure::kTimedOut;
    return 0;
  }
  int ready = 0;
  for (int i = 0; i < count; ++i) {
    const short events = entries[static_cast<std::size_t>(i)].revents;
    if ((events & POLLNVAL) != 0) {
      return Fail(SocketFailure::kFailed);  // not an open descriptor
    }
    if ((events & (POLLIN | POLLERR | POLLHUP)) != 0) {
      if (readable != nullptr) readable[i] = true;
      ++ready;
    }
  }
  return ready;
}

int SocketSelect(SocketHandle socket, const SelectSets& wanted, SelectSets* ready, long seconds,
                 long microseconds) {
  *ready = SelectSets{};
  if (socket < 0) {
    return Fail(SocketFailure::kFailed);
  }
  pollfd entry{};
  entry.fd = socket;
  if (wanted.read) entry.events |= POLLIN;
  if (wanted.write) entry.events |= POLLOUT;
  if (wanted.exception) entry.events |= POLLPRI;

  // poll takes milliseconds; round the wait up so that a short limit never becomes no wait.
  const std::int64_t realMicros =
      RealMicroseconds(std::int64_t{seconds} * 1000000 + std::int64_t{microseconds});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(realMicros);
  int result = 0;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    const int timeoutMs = left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
    result = ::poll(&entry, 1, timeoutMs);
    if (result >= 0 || errno != EINTR) {
      break;
    }
  }
  if (result < 0) {
    return FailFromErrno();
  }
  if (result == 0) {
    t_lastFailure = SocketFailure::kTimedOut;
    return 0;
  }

  if ((entry.revents & POLLNVAL) != 0) {
    return Fail(SocketFailure::kFailed);  // not an open descriptor
  }

  // An error or hang-up on the socket during the wait of a connect (the write set is asked
  // for): ask for its pending error. A reset of an established connection reads as ready, so
  // that the next receive reports the end; any other error is a connect that failed, and shows
  // in the exception set. Asking takes the error off the socket, so a wait that is not a
  // connect's leaves it for the receive to report.
  int pending = 0;
  socklen_t pendingLength = sizeof pending;
  const bool failed = wanted.write && (entry.revents & (POLLERR | POLLHUP | POLLOUT)) != 0 &&
                      getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &pendingLength) == 0 &&
                      pending != 0;
  const bool reset = failed && (pending == ECONNRESET || pending == EPIPE);
  if (failed && !reset) {
    t_lastFailure = FailureOf(pending);
    ready->exception = wanted.exception;
    if (!wanted.exception) {
      // Without an exception set the failure is still visible: the socket reads as ready
      // and the receive reports the error.
      ready->read = wanted.read;
    }
  } else if (reset) {
    // A send would not wait either: it reports the end as well.
    t_lastFailure = SocketFailure::kClosed;
    ready->read = wanted.read;
    ready->write = wanted.write;
  } else {
    ready->read = wanted.read && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    ready->write = wanted.write && (entry.revents & POLLOUT) != 0;
    ready->exception = wanted.exception && (entry.revents & POLLPRI) != 0;
  }
  const int count = int{ready->read} + int{ready->write} + int{ready->exception};
  return count;
}

int SocketSetSendTimeLimit(SocketHandle socket, long seconds) {
  const std::int64_t real = RealMicroseconds(std::int64_t{seconds} * 1000000);
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(real / 1000000);
  limit.tv_usec = static_cast<suseconds_t>(real % 1000000);
  if (::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
    return FailFromErrno();
  }
  return 0;
}

int SocketSend(SocketHandle socket, const void* data, int length) {
  if (length < 0) {
    return Fail(SocketFailure::kFailed);
  }
  ssize_t sent;
  do {
    sent = ::send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    return FailFromErrno();
  }
  return static_cast<int>(sent);
}

int SocketReadSendQueue(SocketHandle socket, SocketSendQueue* queue) {
  *queue = SocketSendQueue{};
  tcp_info info{};
  socklen_t infoLength = sizeof info;
  if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &infoLength) != 0) {
    return FailFromErrno();
  }
  if (info.tcpi_state == TCP_SYN_SENT || info.tcpi_state == TCP_SYN_RECV ||
      info.tcpi_state == TCP_LISTEN) {
    return Fail(SocketFailure::kFailed);
  }
  // Both counts in bytes: SIOCOUTQ all that the peer has not acknowledged, SIOCOUTQNSD the part
  // of it not sent yet. They stay readable once the connection has ended.
  int held = 0;
  int unsent = 0;
  if (ioctl(socket, SIOCOUTQ, &held) != 0 || ioctl(socket, SIOCOUTQNSD, &unsent) != 0) {
    return FailFromErrno();
  }
  queue->unsent = unsent;
  queue->unacknowledged = held > unsent ? held - unsent : 0;
  queue->ended = info.tcpi_state == TCP_CLOSE;
  t_lastFailure = SocketFailure::kNone;
  return 0;
}

int SocketRecv(SocketHandle socket, void* buffer, int capacity) {
  if (capacity < 0) {
    return Fail(SocketFailure::kFailed);
  }
  ssize_t received;
  do {
    received = ::recv(socket, buffer, static_cast<size_t>(capacity), 0);
  } while (received < 0 && errno == EINTR);
  if (received < 0) {
    return FailFromErrno();
  }
  if (received == 0) {
    t_lastFailure = SocketFailure::kClosed;
  }
  return static_cast<int>(received);
}

int SocketSendTo(SocketHandle socket, const void* data, int length, std::uint32_t addressNet,
                 std::uint16_t port) {
  if (length < 0) {
    return Fail(SocketFailure::kFailed);
  }
  int domain = 0;
  socklen_t domainLength = sizeof domain;
  if (getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &domain, &domainLength) == 0 && domain == AF_UNIX) {
    // One end of a local pair: the datagram goes to the other end, which sends it on.
    const ssize_t sent = ::send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    return sent < 0 ? FailFromErrno() : static_cast<int>(sent);
  }
  if (IsMulticast(addressNet)) {
    // Binding alone does not choose the outgoing interface for multicast here: name the
    // adapter whose address the socket is bound to.
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0 &&
        bound.sin_addr.s_addr != INADDR_ANY) {
      in_addr outgoing = bound.sin_addr;
      (void)setsockopt(socket, IPPROTO_IP, IP_MULTICAST_IF, &outgoing, sizeof outgoing);
    }
  }
  const sockaddr_in address = MakeAddress(addressNet, port);
  const ssize_t sent = ::sendto(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (sent < 0) {
    return FailFromErrno();
  }
  return static_cast<int>(sent);
}

int SocketRecvFrom(SocketHandle socket, void* buffer, int capacity) {
  if (capacity < 0) {
    return Fail(SocketFailure::kFailed);
  }
  // MSG_TRUNC makes the call report the datagram's real length, so a datagram longer than the
  // buffer can be told apart and refused.
  const ssize_t received =
      ::recvfrom(socket, buffer, static_cast<size_t>(capacity), MSG_TRUNC, nullptr, nullptr);
  if (received < 0) {
    return FailFromErrno();
  }
  if (received > capacity) {
    return Fail(SocketFailure::kFailed);
  }
  return static_cast<int>(received);
}

int SocketCreateLocalPair(SocketHandle* first, SocketHandle* second) {
  *first = kInvalidSocket;
  *second = kInvalidSocket;
  int ends[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
    return FailFromErrno();
  }
  *first = ends[0];
  *second = ends[1];
  return 0;
}

void SocketClose(SocketHandle socket) {
  if (socket >= 0) {
    ::close(socket);
  }
}

std::uint32_t HostToNet32(std::uint32_t value) {
  return htonl(value);
}
std::uint32_t NetToHost32(std::uint32_t value) {
  return ntohl(value);
}
std::uint16_t HostToNet16(std::uint16_t value) {
  return htons(value);
}
std::uint16_t NetToHost16(std::uint16_t value) {
  return ntohs(value);
}

std::uint32_t ParseDottedAddress(const char* text) {
  return text == nullptr ? INADDR_NONE : inet_addr(text);
}

bool ParseStrictDottedAddress(const char* text, std::uint32_t* address) {
  in_addr parsed{};
  if (text == nullptr || inet_pton(AF_INET, text, &parsed) != 1) return false;
  *address = ntohl(parsed.s_addr);
  return true;
}

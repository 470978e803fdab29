#include "platform/socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/clock.h"
#include "tests/platform/platform_test_support.h"

namespace {

// These go straight into sin_addr.s_addr below, so ParseDottedAddress gives network byte order.
const std::uint32_t kComputer = ParseDottedAddress("10.213.0.1");
const std::uint32_t kDevice = ParseDottedAddress("10.213.0.2");

// Closes the socket on every way out of a test, including the early return of a failed ASSERT. A
// copy of the guard would close the same handle twice.
struct SocketGuard {
  SocketHandle socket;
  ~SocketGuard() { SocketClose(socket); }
};

class Sockets : public PlatformTest {};
class Clock : public PlatformTest {};

// A listener on the device's port 80, in plain POSIX.
int Listen() {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in device{};
  device.sin_family = AF_INET;
  device.sin_addr.s_addr = kDevice;
  device.sin_port = htons(80);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&device), sizeof device) != 0 ||
      ::listen(listener, 1) != 0) {
    // ASSERT macros work only in functions that return void, so this one records the failure by
    // hand.
    ADD_FAILURE() << "cannot listen on the device's port 80";
  }
  return listener;
}

// Closes with a reset instead of a FIN.
void CloseWithReset(int socket) {
  // Lingering switched on with a time of 0 makes close drop the connection at once and send a
  // reset.
  const linger abort{1, 0};
  (void)setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(socket);
}

}  // namespace

TEST_F(Sockets, ARefusedConnectionIsSeenAtOnceInTheExceptionSet) {
  SocketGuard guard{SocketCreateTcp()};
  ASSERT_NE(guard.socket, kInvalidSocket);
  ASSERT_EQ(SocketSetNonBlocking(guard.socket, true), 0);
  ASSERT_EQ(SocketBind(guard.socket, kComputer, 0), 0);
  const int connected = SocketConnect(guard.socket, kDevice, 80);
  // A non-blocking connect may finish at once or still be under way; only the latter may be
  // reported as a failure here.
  if (connected != 0) {
    ASSERT_EQ(SocketLastFailure(), SocketFailure::kWouldBlock);
  }
  const auto start = std::chrono::steady_clock::now();
  SelectSets ready;
  // The limit is 30 s and the check allows 5, so a refusal noticed only when the wait runs out
  // fails the test.
  const int result = SocketSelect(guard.socket, {true, true, true}, &ready, 30, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_GT(result, 0);
  EXPECT_TRUE(ready.exception);
  // The select itself succeeded, so this is the outcome of the connect, which the wait has to pass
  // on.
  EXPECT_EQ(SocketLastFailure(), SocketFailure::kRefused);
}

TEST_F(Sockets, BindingToAnAddressThatIsNotThisMachinesFails) {
  SocketGuard guard{SocketCreateTcp()};
  EXPECT_EQ(SocketBind(guard.socket, ParseDottedAddress("10.99.0.1"), 0), -1);
}

TEST_F(Sockets, ADatagramLongerThanTheBufferIsConsumedAndReportedAsAFailure) {
  SocketGuard receiver{SocketCreateUdp()};
  SocketGuard sender{SocketCreateUdp()};
  ASSERT_EQ(SocketBind(receiver.socket, kComputer, 5200), 0);
  ASSERT_EQ(SocketSetNonBlocking(receiver.socket, true), 0);
  ASSERT_EQ(SocketBind(sender.socket, kDevice, 0), 0);
  char big[600] = {};
  char small[24] = {};
  ASSERT_EQ(SocketSendTo(sender.socket, big, 600, kComputer, 5200), 600);
  ASSERT_EQ(SocketSendTo(sender.socket, small, 24, kComputer, 5200), 24);
  // The receiver does not block, so both datagrams get time to arrive before the first read.
  Sleep(50);
  char buffer[540];
  // 600 bytes do not fit into 540, so this read fails but still takes the datagram off the queue.
  // The next one returns the 24-byte datagram, not the remaining 60 bytes, and the third finds
  // nothing.
  EXPECT_EQ(SocketRecvFrom(receiver.socket, buffer, 540), -1);
  EXPECT_EQ(SocketRecvFrom(receiver.socket, buffer, 540), 24);
  EXPECT_EQ(SocketRecvFrom(receiver.socket, buffer, 540), -1);
  EXPECT_EQ(SocketLastFailure(), SocketFailure::kWouldBlock);
}

TEST_F(Clock, AFasterClockShortensPausesAndWaits) {
  SetClockRate(100);
  const auto start = std::chrono::steady_clock::now();
  Sleep(2000);
  // 2000 ms at rate 100 are 20 ms of real time; the wide bound leaves room for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(RealMicroseconds(2000000), 20000);
}

TEST_F(Sockets, AMulticastQueryFromABoundSocketReachesAGroupMemberAndTheAnswerComesBack) {
  // The device's side, in plain POSIX: a member of the group on its own address.
  const int member = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(member, 0);
  // The address stays zero, which is INADDR_ANY: a socket bound to the device's own address would
  // not be given datagrams sent to the group.
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(4444);
  ASSERT_EQ(::bind(member, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  ip_mreq join{};
  join.imr_multiaddr.s_addr = ParseDottedAddress("224.0.1.149");
  // Joins on the interface that carries the device's address instead of letting the system choose
  // one.
  join.imr_interface.s_addr = kDevice;
  ASSERT_EQ(setsockopt(member, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0);

  SocketGuard computer{SocketCreateUdp()};
  ASSERT_EQ(SocketBind(computer.socket, kComputer, 5200), 0);
  ASSERT_EQ(SocketSetNonBlocking(computer.socket, true), 0);
  const char query[16] = {0, 0x41, 0, 0x10};
  ASSERT_EQ(SocketSendTo(computer.socket, query, 16, ParseDottedAddress("224.0.1.149"), 4444), 16);

  char received[64];
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  ASSERT_EQ(::recvfrom(member, received, sizeof received, 0, reinterpret_cast<sockaddr*>(&from),
                       &fromLength),
            16);
  // The query must carry the bound address and port as its source, because the answer is sent back
  // to exactly that.
  EXPECT_EQ(from.sin_addr.s_addr, kComputer);
  EXPECT_EQ(ntohs(from.sin_port), 5200);

  char answer[24] = {1};
  ASSERT_EQ(
      ::sendto(member, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), fromLength),
      24);
  int got = -1;
  // The socket does not block, so the answer is polled for, up to 100 times with 10 ms between
  // tries, about a second in all.
  for (int i = 0; i < 100 && got < 0; ++i) {
    got = SocketRecvFrom(computer.socket, received, 540);
    if (got < 0) Sleep(10);
  }
  EXPECT_EQ(got, 24);
  ::close(member);
}

TEST_F(Sockets, SendingToAPeerThatHasGoneFailsWithoutEndingTheProcess) {
  const int listener = Listen();

  SocketGuard client{SocketCreateTcp()};
  ASSERT_EQ(SocketBind(client.socket, kComputer, 0), 0);
  ASSERT_EQ(SocketConnect(client.socket, kDevice, 80), 0);
  ::close(::accept(listener, nullptr, nullptr));
  ::close(listener);

  char piece[1024] = {};
  int result = 0;
  // The first sends can succeed, since the kernel takes the bytes before the peer's reset arrives;
  // a later one fails. By default a write to such a connection raises SIGPIPE and ends the
  // process, so getting past this loop is part of the test.
  for (int i = 0; i < 100 && result >= 0; ++i) {
    result = SocketSend(client.socket, piece, sizeof piece);
    Sleep(1);
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(SocketLastFailure(), SocketFailure::kClosed);
}

// The wait for the answer must not take the reset off the socket, or the receive would read
// it as an orderly close.
TEST_F(Sockets, AResetThatComesWhileWaitingForDataFailsTheReceive) {
  const int listener = Listen();
  SocketGuard client{SocketCreateTcp()};
  ASSERT_EQ(SocketBind(client.socket, kComputer, 0), 0);
  ASSERT_EQ(SocketConnect(client.socket, kDevice, 80), 0);
  CloseWithReset(::accept(listener, nullptr, nullptr));
  ::close(listener);

  SelectSets ready;
  // The write set is left out because a connected socket is normally writable at once, which would
  // end the wait for an unrelated reason.
  EXPECT_GT(SocketSelect(client.socket, {true, false, true}, &ready, 2, 0), 0);
  EXPECT_TRUE(ready.read);
  // The exception set is for a connect that failed. A connection that was established and then
  // reset counts as readable.
  EXPECT_FALSE(ready.exception);
  char byte = 0;
  // An orderly close would give 0 here; -1 is what tells the reset apart.
  EXPECT_EQ(SocketRecv(client.socket, &byte, 1), -1);
  EXPECT_EQ(SocketLastFailure(), SocketFailure::kClosed);
}

TEST_F(Sockets, AWaitOnAnInvalidOrClosedHandleFailsAtOnce) {
  const SocketHandle closed = SocketCreateTcp();
  ASSERT_NE(closed, kInvalidSocket);
  // No other descriptor may be opened between this close and the waits: the system hands out the
  // lowest free number, and the handle could become valid again.
  SocketClose(closed);
  for (const SocketHandle handle : {kInvalidSocket, closed}) {
    const auto start = std::chrono::steady_clock::now();
    // Starts with all three set, so the check below shows that a failed wait clears them.
    SelectSets ready{true, true, true};
    EXPECT_EQ(SocketSelect(handle, {true, false, true}, &ready, 2, 0), -1) << "handle " << handle;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(ready.read || ready.write || ready.exception);
    EXPECT_EQ(SocketLastFailure(), SocketFailure::kFailed);
  }
}

TEST_F(Sockets, AnEstablishedConnectionThatThePeerResetsShowsInTheReadSetAndTheReceiveEndsIt) {
  const int listener = Listen();
  SocketGuard client{SocketCreateTcp()};
  ASSERT_EQ(SocketSetNonBlocking(client.socket, true), 0);
  ASSERT_EQ(SocketBind(client.socket, kComputer, 0), 0);
  if (SocketConnect(client.socket, kDevice, 80) != 0) {
    ASSERT_EQ(SocketLastFailure(), SocketFailure::kWouldBlock);
  }
  // Accepted, then reset, all before the wait for the connect's outcome begins.
  CloseWithReset(::accept(listener, nullptr, nullptr));
  ::close(listener);
  // Gives the reset time to arrive, so that the first wait already meets an established and reset
  // connection.
  Sleep(50);

  SelectSets ready;
  // Asking for writability as well, as a caller waiting for its connect would, must not turn the
  // reset into a failed connect.
  EXPECT_GT(SocketSelect(client.socket, {true, true, true}, &ready, 2, 0), 0);
  EXPECT_TRUE(ready.read);
  EXPECT_FALSE(ready.exception);
  // The second wait must see the same state, so the first may not have used up the reset.
  EXPECT_GT(SocketSelect(client.socket, {true, false, true}, &ready, 2, 0), 0);
  EXPECT_TRUE(ready.read);
  EXPECT_FALSE(ready.exception);
  char byte = 0;
  // Both 0 and -1 end the connection for the caller, so either is accepted here.
  EXPECT_LE(SocketRecv(client.socket, &byte, 1), 0);
}

// What the peer has not acknowledged is counted until it takes it; a reset ends the connection
// with the count of what never reached the peer.
TEST_F(Sockets, TheSendQueueCountsWhatThePeerHasNotAcknowledgedUntilItReadsOrResets) {
  const int listener = Listen();
  const int small = 4096;
  ASSERT_EQ(setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
  SocketGuard client{SocketCreateTcp()};
  ASSERT_EQ(SocketBind(client.socket, kComputer, 0), 0);
  ASSERT_EQ(SocketConnect(client.socket, kDevice, 80), 0);
  const int peer = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  ASSERT_GE(peer, 0);

  SocketSendQueue queue;
  ASSERT_EQ(SocketReadSendQueue(client.socket, &queue), 0);
  EXPECT_EQ(queue.unsent + queue.unacknowledged, 0);
  EXPECT_FALSE(queue.ended);

  // More than the peer's small buffer takes: the rest stays queued here.
  ASSERT_EQ(SocketSetNonBlocking(client.socket, true), 0);
  const std::string piece(1024, 'v');
  std::int64_t handed = 0;
  for (int i = 0; i < 200; ++i) {
    const int sent = SocketSend(client.socket, piece.data(), static_cast<int>(piece.size()));
    if (sent <= 0) break;
    handed += sent;
  }
  ASSERT_GT(handed, 2 * small);
  Sleep(50);
  ASSERT_EQ(SocketReadSendQueue(client.socket, &queue), 0);
  EXPECT_GT(queue.unsent + queue.unacknowledged, small) << "the peer has not read";
  EXPECT_LT(queue.unsent + queue.unacknowledged, handed) << "the peer's buffer took some";
  EXPECT_FALSE(queue.ended);

  // The peer reads all of it: nothing is left unacknowledged.
  std::int64_t read = 0;
  char buffer[4096];
  while (read < handed) {
    const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    read += got;
  }
  ASSERT_EQ(read, handed);
  bool empty = false;
  for (int i = 0; i < 100 && !empty; ++i) {
    ASSERT_EQ(SocketReadSendQueue(client.socket, &queue), 0);
    empty = queue.unsent + queue.unacknowledged == 0;
    if (!empty) Sleep(10);
  }
  EXPECT_TRUE(empty);

  // Queued again, then the peer resets: the connection has ended, and the count stays.
  for (int i = 0; i < 50; ++i) {
    if (SocketSend(client.socket, piece.data(), static_cast<int>(piece.size())) <= 0) break;
  }
  Sleep(50);
  CloseWithReset(peer);
  Sleep(50);
  ASSERT_EQ(SocketReadSendQueue(client.socket, &queue), 0);
  EXPECT_TRUE(queue.ended);
  EXPECT_GT(queue.unsent + queue.unacknowledged, 0);

  // A socket that never connected is no connection to read.
  SocketGuard unconnected{SocketCreateTcp()};
  SocketSendQueue none;
  EXPECT_EQ(SocketReadSendQueue(unconnected.socket, &none), 0);
  EXPECT_TRUE(none.ended);
}

namespace {

// Two local pairs stand for two adapters' sockets: the wait ends when either has a datagram,
// saying which, else at its time limit; a closed handle among them fails it at once.
TEST_F(Sockets, AWaitOnSeveralSocketsSaysWhichCanBeReadOrTimesOut) {
  SocketHandle ends[4] = {kInvalidSocket, kInvalidSocket, kInvalidSocket, kInvalidSocket};
  ASSERT_EQ(SocketCreateLocalPair(&ends[0], &ends[1]), 0);
  ASSERT_EQ(SocketCreateLocalPair(&ends[2], &ends[3]), 0);
  SocketGuard guards[4] = {{ends[0]}, {ends[1]}, {ends[2]}, {ends[3]}};
  const SocketHandle waited[2] = {ends[1], ends[3]};
  bool readable[2] = {true, true};

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SocketWaitReadable(waited, 2, readable, 200000), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
  EXPECT_FALSE(readable[0] || readable[1]);

  EXPECT_EQ(SocketSendTo(ends[2], "x", 1, 0, 0), 1);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(SocketWaitReadable(waited, 2, readable, 2000000), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_FALSE(readable[0]);
  EXPECT_TRUE(readable[1]);

  const SocketHandle closed = SocketCreateUdp();
  SocketClose(closed);
  const SocketHandle withClosed[2] = {ends[1], closed};
  const SocketHandle withInvalid[2] = {ends[1], kInvalidSocket};
  for (const SocketHandle* handles : {withClosed, withInvalid}) {
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(SocketWaitReadable(handles, 2, readable, 2000000), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(SocketLastFailure(), SocketFailure::kFailed);
  }
}

TEST_F(Sockets, ALocalPairCarriesEachDatagramWholeToTheOtherEndWhateverItsDestination) {
  SocketHandle first = kInvalidSocket;
  SocketHandle second = kInvalidSocket;
  ASSERT_EQ(SocketCreateLocalPair(&first, &second), 0);
  SocketGuard firstGuard{first};
  SocketGuard secondGuard{second};

  // Nothing waits: the receive does not block.
  char buffer[64] = {};
  EXPECT_EQ(SocketRecvFrom(second, buffer, sizeof buffer), -1);
  EXPECT_EQ(SocketLastFailure(), SocketFailure::kWouldBlock);

  // A query sent to the multicast group goes to the other end, byte for byte; so does an
  // answer sent back the other way.
  const char query[] = "sixteen bytes!!";
  // The text has 15 characters and its closing zero makes 16, so the string comparison below works
  // on the received bytes.
  EXPECT_EQ(SocketSendTo(first, query, 16, ParseDottedAddress("224.0.1.149"), 4444), 16);
  SelectSets ready;
  ASSERT_EQ(SocketSelect(second, SelectSets{true, false, false}, &ready, 1, 0), 1);
  EXPECT_TRUE(ready.read);
  EXPECT_EQ(SocketRecvFrom(second, buffer, sizeof buffer), 16);
  EXPECT_STREQ(buffer, query);
  // An address and port of 0 will do, because the pair ignores the destination.
  EXPECT_EQ(SocketSendTo(second, "answer", 6, 0, 0), 6);
  EXPECT_EQ(SocketRecvFrom(first, buffer, sizeof buffer), 6);

  // A datagram longer than the buffer is consumed and refused, as on a UDP socket.
  const std::string longer(100, 'x');
  EXPECT_EQ(SocketSendTo(first, longer.data(), 100, 0, 0), 100);
  EXPECT_EQ(SocketRecvFrom(second, buffer, sizeof buffer), -1);
  // The remaining 36 of the 100 bytes must not turn up as a second datagram; the queue is empty.
  EXPECT_EQ(SocketRecvFrom(second, buffer, sizeof buffer), -1);
  EXPECT_EQ(SocketLastFailure(), SocketFailure::kWouldBlock);
}

TEST(AddressText, OnlyFourDecimalNumbersOfAtMost255AreATypedAddress) {
  std::uint32_t address = 0;
  ASSERT_TRUE(ParseStrictDottedAddress("10.213.0.2", &address));
  // The first number lands in the highest byte: 10 is 0x0A, 213 is 0xD5, then 0x00 and 0x02. This
  // is the value as a plain number, not the network byte order used for the constants at the top.
  EXPECT_EQ(address, 0x0AD50002u);
  ASSERT_TRUE(ParseStrictDottedAddress("255.255.255.255", &address));
  // This is also the value inet_addr returns for an error, so success has to be told by the result
  // and not by the address.
  EXPECT_EQ(address, 0xFFFFFFFFu);
  // Short forms, hexadecimal, octal, one number and stray spaces, which inet_addr takes in part,
  // are no address here.
  for (const char* text : {"10.213.0.256", "10.213.0", "10.213.0.2.1", "10.213.0.2 ", " 10.213.0.2",
                           "0x0a.213.0.2", "10.213.2", "167051266", "", "10..0.2", "010.213.0.2"}) {
    EXPECT_FALSE(ParseStrictDottedAddress(text, &address)) << '"' << text << '"';
  }
  EXPECT_FALSE(ParseStrictDottedAddress(nullptr, &address));
}

}  // namespace

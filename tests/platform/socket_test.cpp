#include "platform/socket.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/clock.h"

namespace {

const std::uint32_t kComputer = ParseDottedAddress("10.213.0.1");
const std::uint32_t kDevice = ParseDottedAddress("10.213.0.2");

struct SocketGuard {
  SocketHandle socket;
  ~SocketGuard() { SocketClose(socket); }
};

}  // namespace

TEST(Sockets, ARefusedConnectionIsSeenAtOnceInTheExceptionSet) {
  SocketGuard guard{SocketCreateTcp()};
  ASSERT_NE(guard.socket, kInvalidSocket);
  ASSERT_EQ(SocketSetNonBlocking(guard.socket, true), 0);
  ASSERT_EQ(SocketBind(guard.socket, kComputer, 0), 0);
  const int connected = SocketConnect(guard.socket, kDevice, 80);
  if (connected != 0) {
    ASSERT_EQ(SocketLastFailure(), SocketFailure::kWouldBlock);
  }
  const auto start = std::chrono::steady_clock::now();
  SelectSets ready;
  const int result = SocketSelect(guard.socket, {true, true, true}, &ready, 30, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_GT(result, 0);
  EXPECT_TRUE(ready.exception);
  EXPECT_EQ(SocketLastFailure(), SocketFailure::kRefused);
}

TEST(Sockets, BindingToAnAddressThatIsNotThisMachinesFails) {
  SocketGuard guard{SocketCreateTcp()};
  EXPECT_EQ(SocketBind(guard.socket, ParseDottedAddress("10.99.0.1"), 0), -1);
}

TEST(Sockets, ADatagramLongerThanTheBufferIsConsumedAndReportedAsAFailure) {
  SocketGuard receiver{SocketCreateUdp()};
  SocketGuard sender{SocketCreateUdp()};
  ASSERT_EQ(SocketBind(receiver.socket, kComputer, 5200), 0);
  ASSERT_EQ(SocketSetNonBlocking(receiver.socket, true), 0);
  ASSERT_EQ(SocketBind(sender.socket, kDevice, 0), 0);
  char big[600] = {};
  char small[24] = {};
  ASSERT_EQ(SocketSendTo(sender.socket, big, 600, kComputer, 5200), 600);
  ASSERT_EQ(SocketSendTo(sender.socket, small, 24, kComputer, 5200), 24);
  Sleep(50);
  char buffer[540];
  EXPECT_EQ(SocketRecvFrom(receiver.socket, buffer, 540), -1);
  EXPECT_EQ(SocketRecvFrom(receiver.socket, buffer, 540), 24);
  EXPECT_EQ(SocketRecvFrom(receiver.socket, buffer, 540), -1);
  EXPECT_EQ(SocketLastFailure(), SocketFailure::kWouldBlock);
}

TEST(Clock, AFasterClockShortensPausesAndWaits) {
  SetClockRate(100);
  const auto start = std::chrono::steady_clock::now();
  Sleep(2000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(RealMicroseconds(2000000), 20000);
  SetClockRate(1);
}

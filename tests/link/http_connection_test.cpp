/*
 * Drives the HTTP client of the link against an emulated or scripted device on port 80 and checks
 * how each exchange ends. Two results are told apart throughout: the return value, 0 or -1, and
 * the HttpResponseEnd, which says why reading stopped. The client keeps its one connection in
 * g_httpSocket, so a test has to close it before connecting again. Time limits are measured in
 * system seconds, which run faster than real ones under the fixture's clock rate.
 */
#include "link/http_connection.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>
#include <string>

#include "link/link_texts.h"
#include "tests/link/link_test_support.h"

using namespace linktest;
using vq7310emu::DeviceScenario;
using vq7310emu::HttpFault;

namespace {

// The exchange cases compare the bytes the device received with this whole text, so it has to
// arrive unaltered.
constexpr char kStatusRequest[] = "GET /main.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n";

// A default device with one fault switched on.
DeviceScenario WithFault(HttpFault fault) {
  DeviceScenario device;
  device.httpFault = fault;
  return device;
}

// Adds a response buffer and an end reason to the link fixture. Both are new for each test, so
// end_ starts as kNotRead.
class HttpConnection : public LinkTest {
 protected:
  // One exchange with device 0 into a buffer first filled with 'x', so that the NUL shows.
  int Transact(std::string* text) {
    // The fill has no NUL in it, so a missing terminator gives a text of the full buffer size, and
    // strnlen keeps that read inside the buffer.
    buffer_.assign(kResponseBufferSize, 'x');
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns int.
    EXPECT_EQ(HttpConnect(DeviceAddress(2)), 0);
    const int result = HttpTransact(kStatusRequest, buffer_.data(), kResponseBufferSize, &end_);
    *text = std::string(buffer_.data(), strnlen(buffer_.data(), buffer_.size()));
    // Closed on failure too: after a timeout the socket is still open, and the next connect would
    // fail on it.
    HttpClose();
    return result;
  }
  std::string buffer_;
  HttpResponseEnd end_ = HttpResponseEnd::kNotRead;
};

}  // namespace

TEST_F(HttpConnection, ARefusedConnectionFailsAtOnceWithNoMessage) {
  StartDevice(WithFault(HttpFault::kRefuse));
  const auto start = SteadyClock::now();
  EXPECT_EQ(HttpConnect(DeviceAddress(2)), -1);
  // 5 system seconds are 0.1 s of real time at the fixture's rate of 50, so a refusal that waited
  // for a timeout would show here.
  EXPECT_LT(SystemSeconds(SteadyClock::now() - start), 5.0);
  EXPECT_EQ(g_httpSocket, kInvalidSocket);
  EXPECT_EQ(HttpIsConnected(), 0);
  EXPECT_TRUE(window_.Messages().empty());
}

TEST_F(HttpConnection, AnUnansweredConnectionAttemptFailsAfterTheConnectTimeLimitWithNoMessage) {
  // Has to live until the connect below has returned, since its destructor frees the port and
  // later attempts would be refused instead of ignored.
  UnansweredAddress silent("10.213.0.3");
  ASSERT_TRUE(silent.Ready());
  const auto start = SteadyClock::now();
  EXPECT_EQ(HttpConnect(DeviceAddress(3)), -1);
  const double waited = SystemSeconds(SteadyClock::now() - start);
  // At rate 50 the lower margin of one second is 20 ms of real time, and the upper one of 20
  // seconds is 0.4 s for a busy machine.
  EXPECT_GE(waited, kConnectTimeoutSeconds - 1.0);
  EXPECT_LT(waited, kConnectTimeoutSeconds + 20.0);
  EXPECT_EQ(g_httpSocket, kInvalidSocket);
  EXPECT_TRUE(window_.Messages().empty());
}

TEST_F(HttpConnection, BindingToAnAddressThatIsNotThisMachinesShowsTheMessageOncePerAttempt) {
  StartDevice();
  g_localAddress = (10u << 24) | (99u << 16) | 1u;
  EXPECT_EQ(HttpConnect(DeviceAddress(2)), -1);
  EXPECT_EQ(window_.Messages(), std::vector<std::string>{kBindFailedText});
  EXPECT_EQ(HttpConnect(DeviceAddress(2)), -1);
  EXPECT_EQ(window_.Messages(), (std::vector<std::string>{kBindFailedText, kBindFailedText}));
  EXPECT_EQ(g_httpSocket, kInvalidSocket);
  // Read straight from the emulator, as the waiting helper would sit out its time limit when no
  // connection is expected.
  EXPECT_TRUE(emulator_.Connections(0).empty());
}

TEST_F(HttpConnection, ConnectingWhileConnectedClosesTheOpenConnectionAndFails) {
  StartDevice();
  ASSERT_EQ(HttpConnect(DeviceAddress(2)), 0);
  EXPECT_EQ(HttpIsConnected(), 1);
  // The second attempt fails but also drops the first connection, so a caller has to connect a
  // third time to go on.
  EXPECT_EQ(HttpConnect(DeviceAddress(2)), -1);
  EXPECT_EQ(HttpIsConnected(), 0);
  EXPECT_EQ(g_httpSocket, kInvalidSocket);
  // Waits until the device has seen the connection end, so that closedBy is settled when it is
  // read.
  const auto connections = Connections(1);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].closedBy, vq7310emu::Closer::kClient);
}

TEST_F(HttpConnection, SendingNothingOrFromNullFailsAndLeavesTheConnectionOpen) {
  StartDevice();
  ASSERT_EQ(HttpConnect(DeviceAddress(2)), 0);
  // Lengths 0 and -1 and a null pointer are turned down with the socket untouched, as the one-byte
  // send further down shows. After HttpClose that same send fails.
  EXPECT_EQ(HttpSend("x", 0), -1);
  EXPECT_EQ(HttpSend("x", -1), -1);
  EXPECT_EQ(HttpSend(nullptr, 4), -1);
  EXPECT_EQ(HttpIsConnected(), 1);
  EXPECT_EQ(HttpSend("x", 1), 0);
  HttpClose();
  EXPECT_EQ(HttpSend("x", 1), -1);
}

TEST_F(HttpConnection, ADeviceThatClosesWithoutSendingGivesAnEmptyResponse) {
  StartDevice(WithFault(HttpFault::kCloseWithoutData));
  std::string text;
  // An empty response still counts as success here. Only the end reason separates it from a page.
  EXPECT_EQ(Transact(&text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(end_, HttpResponseEnd::kClosedByDevice);
}

TEST_F(HttpConnection, ADeviceThatResetsTheConnectionAfterTheRequestEndsTheResponseAsFailed) {
  StartDevice(WithFault(HttpFault::kResetAfterRequest));
  std::string text;
  // A reset gives 0 as well, so a caller that needs a whole page has to look at the end reason.
  EXPECT_EQ(Transact(&text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(end_, HttpResponseEnd::kReceiveFailed);
}

TEST_F(HttpConnection, ADeviceThatSendsThenStaysSilentFailsTheExchangeAfterThirtySeconds) {
  StartDevice(WithFault(HttpFault::kKeepOpen));
  const auto start = SteadyClock::now();
  std::string text;
  EXPECT_EQ(Transact(&text), -1);
  const double waited = SystemSeconds(SteadyClock::now() - start);
  // The limit is the product of both constants: the client gives up after kIdleWaitCount waits of
  // kIdleWaitSeconds each.
  EXPECT_GE(waited, kIdleWaitSeconds * kIdleWaitCount - 1.0);
  EXPECT_LT(waited, kIdleWaitSeconds * kIdleWaitCount + 20.0);
  EXPECT_NE(text.find("VQ7310"), std::string::npos) << "the page did arrive";
  EXPECT_EQ(end_, HttpResponseEnd::kTimedOut);
}

TEST_F(HttpConnection, APageTrickledWithShortPausesKeepsTheExchangeGoingPastThirtySeconds) {
  // About 45 pieces, each after a pause shorter than one idle wait: 45 s in all.
  DeviceScenario device;
  // Integer division rounds down, so a body of 4510 bytes gives pieces of 100 and 46 of them,
  // never fewer than 45.
  device.trickleBytes = vq7310emu::MainPageBody(device).size() / 45;
  device.tricklePauseMs = 1000;
  // A body shorter than 45 bytes would divide to 0, and the device would have no piece size to
  // trickle with.
  ASSERT_GT(device.trickleBytes, 0u);
  StartDevice(device);
  const auto start = SteadyClock::now();
  std::string text;
  EXPECT_EQ(Transact(&text), 0);
  // 45 pauses of one second pass the 30-second limit, so success shows that arriving data starts
  // the idle count again.
  EXPECT_GT(SystemSeconds(SteadyClock::now() - start), 40.0);
  EXPECT_NE(text.find(vq7310emu::MainPageBody(device)), std::string::npos);
  EXPECT_EQ(end_, HttpResponseEnd::kClosedByDevice);
}

// The parameter is the size in bytes of what the device sends.
class HttpLongResponse : public HttpConnection, public ::testing::WithParamInterface<int> {};

TEST_P(HttpLongResponse, KeepsTheFirstBytesThatFitAndSucceeds) {
  std::string page(static_cast<std::size_t>(GetParam()), '\0');
  for (std::size_t i = 0; i < page.size(); ++i) {
    // A repeating alphabet instead of one letter, so that a lost or shifted byte changes the text:
    // index 27 must hold 'b'.
    page[i] = static_cast<char>('a' + i % 26);
  }
  DeviceScenario device;
  device.mainPageOverride = page;
  StartDevice(device);
  std::string text;
  EXPECT_EQ(Transact(&text), 0);
  // One byte of the buffer is kept for the NUL. A page of exactly kResponseBufferSize - 1 bytes is
  // therefore kept whole, yet ends as kBufferFull, because reading stops before the device's close
  // is seen.
  EXPECT_EQ(text, page.substr(0, kResponseBufferSize - 1));
  EXPECT_EQ(buffer_[kResponseBufferSize - 1], '\0');
  EXPECT_EQ(end_, HttpResponseEnd::kBufferFull) << "the rest was never read";
}

// Each size becomes part of the test name, so the sizes must differ from one another.
INSTANTIATE_TEST_SUITE_P(Sizes, HttpLongResponse,
                         ::testing::Values(kResponseBufferSize - 1, kResponseBufferSize, 15000,
                                           70000),
                         [](const auto& testCase) {
                           return std::to_string(testCase.param) + "Bytes";
                         });

TEST_F(HttpConnection, ADeviceThatNeverStopsSendingEndsTheResponseOnceTheBufferIsFull) {
  // Pieces of 1024 bytes, each after a pause of half an idle wait, for ever (bounded here so
  // that a reader that reads on ends after some 500 s, not never).
  ScriptedDevice device("10.213.0.4", [](int& socket) {
    const std::string piece(1024, 'z');
    for (int i = 0; i < 1000; ++i) {
      // MSG_NOSIGNAL turns a send to a closed peer into an error; without it SIGPIPE would end the
      // test program.
      if (::send(socket, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) return;
      Sleep(500);
    }
  });
  ASSERT_TRUE(device.Ready());
  buffer_.assign(kResponseBufferSize, 'x');
  ASSERT_EQ(HttpConnect(DeviceAddress(4)), 0);
  const auto start = SteadyClock::now();
  EXPECT_EQ(HttpTransact(kStatusRequest, buffer_.data(), kResponseBufferSize, &end_), 0);
  EXPECT_LT(SystemSeconds(SteadyClock::now() - start), 30.0);
  // Needed before the scope ends: the device's destructor joins its thread, which stops early only
  // when a send fails. The close in TearDown would come too late.
  HttpClose();
  EXPECT_EQ(std::string(buffer_.data()), std::string(kResponseBufferSize - 1, 'z'));
  EXPECT_EQ(end_, HttpResponseEnd::kBufferFull);
}

TEST_F(HttpConnection, ADeviceThatResetsTheConnectionEndsTheResponseEvenAtTheLastIdleWait) {
  // The reset comes after 14.5 idle waits of silence: counted as one more idle wait, it would
  // fail the exchange.
  SetClockRate(10);
  constexpr char kPage[] = "HTTP/1.1 200 OK\r\n\r\n<html>VQ7310</html>";
  // The page is declared before the device, whose destructor joins the thread, so the captured
  // reference stays valid.
  ScriptedDevice device("10.213.0.4", [&](int& socket) {
    (void)::send(socket, kPage, sizeof kPage - 1, MSG_NOSIGNAL);
    Sleep(static_cast<std::uint32_t>(kIdleWaitSeconds * 1000 * (kIdleWaitCount - 1) + 1000));
    CloseWithReset(socket);
  });
  ASSERT_TRUE(device.Ready());
  buffer_.assign(kResponseBufferSize, 'x');
  ASSERT_EQ(HttpConnect(DeviceAddress(4)), 0);
  EXPECT_EQ(HttpTransact(kStatusRequest, buffer_.data(), kResponseBufferSize, &end_), 0);
  // What arrived before the reset is kept and ended with a NUL.
  EXPECT_EQ(std::string(buffer_.data()), kPage);
  EXPECT_EQ(end_, HttpResponseEnd::kReceiveFailed);
}

// ---- One whole exchange.

struct ExchangeCase {
  const char* name;
  HttpFault fault;
  int result;
  // Whether the page's "VQ7310" is in the buffer, which can be so even when result is -1.
  bool pageRead;
  HttpResponseEnd end;
};
// Found by GoogleTest through the argument's type; without it a failing row would be printed as
// raw bytes.
void PrintTo(const ExchangeCase& row, std::ostream* out) {
  *out << row.name;
}

class HttpExchangeCases : public HttpConnection,
                          public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(HttpExchangeCases, ClosesTheConnectionOnEveryPath) {
  const ExchangeCase& row = GetParam();
  StartDevice(WithFault(row.fault));
  buffer_.assign(kResponseBufferSize, '\0');
  // No row expects kBufferFull, so an exchange that left the value unset would fail, even in the
  // refused case.
  HttpResponseEnd end = HttpResponseEnd::kBufferFull;
  EXPECT_EQ(
      HttpExchange(DeviceAddress(2), kStatusRequest, buffer_.data(), kResponseBufferSize, &end),
      row.result);
  EXPECT_EQ(end, row.end);
  EXPECT_EQ(std::string(buffer_.data()).find("VQ7310") != std::string::npos, row.pageRead);
  EXPECT_EQ(g_httpSocket, kInvalidSocket);
  EXPECT_EQ(HttpIsConnected(), 0);
  EXPECT_TRUE(window_.Messages().empty());
  // The exchange must not pause through the observed call on any of these paths.
  EXPECT_TRUE(PauseLog::All().empty());
  // Every exchange here that got a connection sent its request over it.
  if (row.end != HttpResponseEnd::kNotRead) {
    // Returns once the device has recorded the connection as over, which confirms the close from
    // the other side.
    const auto connections = Connections(1);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].bytes, kStatusRequest);
  }
}

// PageNeverEnds fails although its page was read, while ResetAfterTheRequest succeeds with nothing
// read: result and pageRead are independent.
INSTANTIATE_TEST_SUITE_P(
    Paths, HttpExchangeCases,
    ::testing::Values(
        ExchangeCase{"PageRead", HttpFault::kNone, 0, true, HttpResponseEnd::kClosedByDevice},
        ExchangeCase{"PageNeverEnds", HttpFault::kKeepOpen, -1, true, HttpResponseEnd::kTimedOut},
        ExchangeCase{"ClosedWithoutData", HttpFault::kCloseWithoutData, 0, false,
                     HttpResponseEnd::kClosedByDevice},
        ExchangeCase{"ResetAfterTheRequest", HttpFault::kResetAfterRequest, 0, false,
                     HttpResponseEnd::kReceiveFailed},
        // A connection never made: no response was read, and the exchange fails.
        ExchangeCase{"ConnectionRefused", HttpFault::kRefuse, -1, false,
                     HttpResponseEnd::kNotRead}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- A complete answer.

struct CompleteCase {
  const char* name;
  std::string bytes;
  HttpResponseEnd end;
  bool complete;
};
void PrintTo(const CompleteCase& row, std::ostream* out) {
  *out << row.name;
}

// Needs no link fixture, as the check works on a text and an end reason alone.
class CompleteResponse : public ::testing::TestWithParam<CompleteCase> {};

TEST_P(CompleteResponse, BeginsWithTheStatusLineAndWasClosedByTheDevice) {
  const CompleteCase& row = GetParam();
  EXPECT_EQ(IsCompleteResponse(row.bytes.c_str(), static_cast<int>(row.bytes.size()), row.end),
            row.complete);
}

// Five rows share this page and differ only in the end reason, and just the one closed by the
// device is complete.
const std::string kPage = "HTTP/1.1 200 OK\r\n\r\n<html>VQ7310</html>";

// "HTTP/" is the shortest text accepted and "HTTP", one character less, is refused.
INSTANTIATE_TEST_SUITE_P(
    Responses, CompleteResponse,
    ::testing::Values(
        CompleteCase{"PageClosedByTheDevice", kPage, HttpResponseEnd::kClosedByDevice, true},
        CompleteCase{"StatusLineAloneClosedByTheDevice", "HTTP/", HttpResponseEnd::kClosedByDevice,
                     true},
        CompleteCase{"NothingClosedByTheDevice", "", HttpResponseEnd::kClosedByDevice, false},
        CompleteCase{"CutStatusLine", "HTTP", HttpResponseEnd::kClosedByDevice, false},
        CompleteCase{"PageWithoutStatusLine", "<html>VQ7310</html>",
                     HttpResponseEnd::kClosedByDevice, false},
        CompleteCase{"PageThenReset", kPage, HttpResponseEnd::kReceiveFailed, false},
        CompleteCase{"PageFillingTheBuffer", kPage, HttpResponseEnd::kBufferFull, false},
        CompleteCase{"PageThenSilence", kPage, HttpResponseEnd::kTimedOut, false},
        CompleteCase{"RequestNotSent", kPage, HttpResponseEnd::kNotRead, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

#include "link/http_connection.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "link/link_texts.h"
#include "link/run_journal.h"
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

class HttpConnections : public LinkTest {
 protected:
  // One exchange with device 0 into a buffer first filled with 'x', so that the NUL shows.
  int Transact(std::string* text) {
    buffer_.assign(kResponseBufferSize, 'x');
    HttpConnection connection(link_);
    EXPECT_EQ(HttpConnect(connection, DeviceAddress(2)), 0);
    const int result =
        HttpTransact(connection, kStatusRequest, buffer_.data(), kResponseBufferSize, &end_);
    *text = std::string(buffer_.data(), strnlen(buffer_.data(), buffer_.size()));
    return result;
  }
  std::string buffer_;
  HttpResponseEnd end_ = HttpResponseEnd::kNotRead;
};

}  // namespace

TEST_F(HttpConnections, ARefusedConnectionFailsAtOnceWithNoMessage) {
  StartDevice(WithFault(HttpFault::kRefuse));
  const auto start = SteadyClock::now();
  HttpConnection connection(link_);
  EXPECT_EQ(HttpConnect(connection, DeviceAddress(2)), -1);
  EXPECT_LT(SystemSeconds(SteadyClock::now() - start), 5.0);
  EXPECT_EQ(connection.ConnectFailure(), SocketFailure::kRefused);
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_EQ(HttpOpenConnectionCount(), 0);
  EXPECT_TRUE(window_.Messages().empty());
}

TEST_F(HttpConnections, AnUnansweredConnectionAttemptFailsAfterTheConnectTimeLimitWithNoMessage) {
  UnansweredAddress silent("10.213.0.3");
  ASSERT_TRUE(silent.Ready());
  const auto start = SteadyClock::now();
  HttpConnection connection(link_);
  EXPECT_EQ(HttpConnect(connection, DeviceAddress(3)), -1);
  const double waited = SystemSeconds(SteadyClock::now() - start);
  EXPECT_GE(waited, kConnectTimeoutSeconds - 1.0);
  EXPECT_LT(waited, kConnectTimeoutSeconds + 20.0);
  EXPECT_EQ(connection.ConnectFailure(), SocketFailure::kTimedOut);
  EXPECT_EQ(HttpOpenConnectionCount(), 0);
  EXPECT_TRUE(window_.Messages().empty());
}

TEST_F(HttpConnections, BindingToAnAddressThatIsNotThisMachinesShowsTheMessageOncePerAttempt) {
  StartDevice();
  link_.localAddress = (10u << 24) | (99u << 16) | 1u;
  HttpConnection connection(link_);
  EXPECT_EQ(HttpConnect(connection, DeviceAddress(2)), -1);
  EXPECT_EQ(window_.Messages(), std::vector<std::string>{kBindFailedText});
  EXPECT_EQ(connection.ConnectFailure(), SocketFailure::kFailed);
  EXPECT_EQ(HttpConnect(connection, DeviceAddress(2)), -1);
  EXPECT_EQ(window_.Messages(), (std::vector<std::string>{kBindFailedText, kBindFailedText}));
  EXPECT_EQ(HttpOpenConnectionCount(), 0);
  EXPECT_TRUE(emulator_.Connections(0).empty());
}

TEST_F(HttpConnections, ConnectingWhileConnectedClosesTheOpenConnectionAndFails) {
  StartDevice();
  HttpConnection connection(link_);
  ASSERT_EQ(HttpConnect(connection, DeviceAddress(2)), 0);
  EXPECT_TRUE(connection.IsConnected());
  EXPECT_EQ(connection.ConnectFailure(), SocketFailure::kNone);
  EXPECT_EQ(HttpConnect(connection, DeviceAddress(2)), -1);
  EXPECT_FALSE(connection.IsConnected());
  EXPECT_EQ(HttpOpenConnectionCount(), 0);
  const auto connections = Connections(1);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].closedBy, vq7310emu::Closer::kClient);
}

TEST_F(HttpConnections, SendingNothingOrFromNullFailsAndLeavesTheConnectionOpen) {
  StartDevice();
  HttpConnection connection(link_);
  ASSERT_EQ(HttpConnect(connection, DeviceAddress(2)), 0);
  EXPECT_EQ(HttpSend(connection, "x", 0), -1);
  EXPECT_EQ(HttpSend(connection, "x", -1), -1);
  EXPECT_EQ(HttpSend(connection, nullptr, 4), -1);
  EXPECT_TRUE(connection.IsConnected());
  EXPECT_EQ(HttpSend(connection, "x", 1), 0);
  HttpClose(connection);
  EXPECT_EQ(HttpSend(connection, "x", 1), -1);
}

TEST_F(HttpConnections, ADeviceThatClosesWithoutSendingGivesAnEmptyResponse) {
  StartDevice(WithFault(HttpFault::kCloseWithoutData));
  std::string text;
  EXPECT_EQ(Transact(&text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(end_, HttpResponseEnd::kClosedByDevice);
}

TEST_F(HttpConnections, ADeviceThatResetsTheConnectionAfterTheRequestEndsTheResponseAsFailed) {
  StartDevice(WithFault(HttpFault::kResetAfterRequest));
  std::string text;
  EXPECT_EQ(Transact(&text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(end_, HttpResponseEnd::kReceiveFailed);
}

TEST_F(HttpConnections, ADeviceThatSendsThenStaysSilentFailsTheExchangeAfterThirtySeconds) {
  StartDevice(WithFault(HttpFault::kKeepOpen));
  const auto start = SteadyClock::now();
  std::string text;
  EXPECT_EQ(Transact(&text), -1);
  const double waited = SystemSeconds(SteadyClock::now() - start);
  EXPECT_GE(waited, kIdleWaitSeconds * kIdleWaitCount - 1.0);
  EXPECT_LT(waited, kIdleWaitSeconds * kIdleWaitCount + 20.0);
  EXPECT_NE(text.find("VQ7310"), std::string::npos) << "the page did arrive";
  EXPECT_EQ(end_, HttpResponseEnd::kTimedOut);
}

// ---- The exchange's time limit, whatever trickles in.

struct TrickleCase {
  const char* name;
  int pieces;  // the page goes out in about this many pieces; 0: one byte a piece
  std::uint32_t pauseMs;
  int result;
  HttpResponseEnd end;
  double minSeconds;  // system clock, from the start of the connect
  double maxSeconds;
  const char* journal;  // what the journal says of the exchange
};
void PrintTo(const TrickleCase& row, std::ostream* out) {
  *out << row.name;
}

class TrickledPages : public HttpConnections, public ::testing::WithParamInterface<TrickleCase> {};

TEST_P(TrickledPages, EndWithinTheExchangesTimeLimit) {
  const TrickleCase& row = GetParam();
  DeviceScenario device;
  const std::size_t size = vq7310emu::MainPageBody(device).size();
  device.trickleBytes = row.pieces == 0 ? 1 : size / static_cast<std::size_t>(row.pieces);
  device.tricklePauseMs = row.pauseMs;
  StartDevice(device);
  buffer_.assign(kResponseBufferSize, '\0');
  HttpResponseEnd end = HttpResponseEnd::kNotRead;
  const auto start = SteadyClock::now();
  EXPECT_EQ(HttpExchange(link_, DeviceAddress(2), kStatusRequest, buffer_.data(),
                         kResponseBufferSize, &end),
            row.result);
  const double waited = SystemSeconds(SteadyClock::now() - start);
  EXPECT_GE(waited, row.minSeconds);
  EXPECT_LT(waited, row.maxSeconds);
  EXPECT_EQ(end, row.end);
  const std::string text(buffer_.data());
  EXPECT_EQ(text.find(vq7310emu::MainPageBody(device)) != std::string::npos,
            row.end == HttpResponseEnd::kClosedByDevice);
  EXPECT_FALSE(text.empty()) << "what came before the end is kept";
  EXPECT_NE(
      journal_.Text().find(std::string("GET /main.htm HTTP/1.1 to 10.213.0.2: ") + row.journal),
      std::string::npos)
      << journal_.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Trickles, TrickledPages,
    ::testing::Values(
        // Each byte restarts the idle count; only the limit ends the exchange, after about 16
        // of the page's thousands of bytes.
        TrickleCase{"AByteEvery1point9SecondsFailsAtTheLimitLikeATimeOut", 0, 1900, -1,
                    HttpResponseEnd::kTimedOut, kExchangeTimeLimitSeconds - 1.0,
                    kExchangeTimeLimitSeconds + 3.0,
                    "HTTP/1.1 200 OK (answer not complete within the exchange's time limit)"},
        // The idle rule stays inside the limit: pauses shorter than an idle wait keep a page
        // going that ends before the limit.
        TrickleCase{"PiecesWith1SecondPausesOver20SecondsEndWhole", 20, 1000, 0,
                    HttpResponseEnd::kClosedByDevice, 15.0, kExchangeTimeLimitSeconds,
                    "HTTP/1.1 200 OK"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A send that waits on a device which stopped reading ends with the exchange's limit, not
// the longer limit of one send.
TEST_F(HttpConnections, ASendNeverWaitsPastTheExchangesTimeLimit) {
  ScriptedDevice device("10.213.0.4", [](int&) { Sleep(3 * kSendTimeLimitSeconds * 1000); });
  ASSERT_TRUE(device.Ready());
  constexpr long kShortLimitSeconds = 10;
  static_assert(kShortLimitSeconds < kSendTimeLimitSeconds);
  HttpConnection connection(link_, kShortLimitSeconds);
  ASSERT_EQ(HttpConnect(connection, DeviceAddress(4)), 0);
  const std::string piece(1024 * 1024, 'u');
  const auto start = SteadyClock::now();
  int result = 0;
  for (int i = 0; i < 64 && result == 0; ++i) {
    result = HttpSend(connection, piece.data(), static_cast<std::int32_t>(piece.size()));
  }
  const double waited = SystemSeconds(SteadyClock::now() - start);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(connection.TimeLimitReached());
  EXPECT_GE(waited, kShortLimitSeconds - 1.0);
  EXPECT_LT(waited, kShortLimitSeconds + 2.0);
  EXPECT_EQ(connection.MicrosecondsLeft(), 0);
  EXPECT_EQ(HttpSend(connection, "x", 1), -1) << "once the limit is over, every send fails";
}

class HttpLongResponse : public HttpConnections, public ::testing::WithParamInterface<int> {};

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

TEST_F(HttpConnections, ADeviceThatNeverStopsSendingEndsTheResponseOnceTheBufferIsFull) {
  // Pieces of 1024 bytes, each after a pause of half an idle wait, for ever (bounded here so
  // that a reader that reads on ends after some 500 s, not never).
  ScriptedDevice device("10.213.0.4", [](int& socket) {
    const std::string piece(1024, 'z');
    for (int i = 0; i < 1000; ++i) {
      if (::send(socket, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) return;
      Sleep(500);
    }
  });
  ASSERT_TRUE(device.Ready());
  buffer_.assign(kResponseBufferSize, 'x');
  HttpConnection connection(link_);
  ASSERT_EQ(HttpConnect(connection, DeviceAddress(4)), 0);
  const auto start = SteadyClock::now();
  EXPECT_EQ(HttpTransact(connection, kStatusRequest, buffer_.data(), kResponseBufferSize, &end_),
            0);
  EXPECT_LT(SystemSeconds(SteadyClock::now() - start), 30.0);
  HttpClose(connection);
  EXPECT_EQ(std::string(buffer_.data()), std::string(kResponseBufferSize - 1, 'z'));
  EXPECT_EQ(end_, HttpResponseEnd::kBufferFull);
}

TEST_F(HttpConnections, ADeviceThatResetsTheConnectionEndsTheResponseEvenAtTheLastIdleWait) {
  // The reset comes after 14.5 idle waits of silence: counted as one more idle wait, it would
  // fail the exchange.
  SetClockRate(10);
  constexpr char kPage[] = "HTTP/1.1 200 OK\r\n\r\n<html>VQ7310</html>";
  ScriptedDevice device("10.213.0.4", [&](int& socket) {
    (void)::send(socket, kPage, sizeof kPage - 1, MSG_NOSIGNAL);
    Sleep(static_cast<std::uint32_t>(kIdleWaitSeconds * 1000 * (kIdleWaitCount - 1) + 1000));
    CloseWithReset(socket);
  });
  ASSERT_TRUE(device.Ready());
  buffer_.assign(kResponseBufferSize, 'x');
  HttpConnection connection(link_);
  ASSERT_EQ(HttpConnect(connection, DeviceAddress(4)), 0);
  EXPECT_EQ(HttpTransact(connection, kStatusRequest, buffer_.data(), kResponseBufferSize, &end_),
            0);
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

class HttpExchangeCases : public HttpConnections,
                          public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(HttpExchangeCases, ClosesTheConnectionOnEveryPath) {
  const ExchangeCase& row = GetParam();
  StartDevice(WithFault(row.fault));
  buffer_.assign(kResponseBufferSize, '\0');
  HttpResponseEnd end = HttpResponseEnd::kBufferFull;
  EXPECT_EQ(HttpExchange(link_, DeviceAddress(2), kStatusRequest, buffer_.data(),
                         kResponseBufferSize, &end),
            row.result);
  EXPECT_EQ(end, row.end);
  EXPECT_EQ(std::string(buffer_.data()).find("VQ7310") != std::string::npos, row.pageRead);
  EXPECT_EQ(HttpOpenConnectionCount(), 0);
  EXPECT_TRUE(window_.Messages().empty());
  EXPECT_TRUE(PauseLog::All().empty());
  // Every exchange here that got a connection sent its request over it.
  if (!IsConnectFailure(row.end)) {
    const auto connections = Connections(1);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].bytes, kStatusRequest);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, HttpExchangeCases,
    ::testing::Values(
        ExchangeCase{"PageRead", HttpFault::kNone, 0, true, HttpResponseEnd::kClosedByDevice},
        ExchangeCase{"PageNeverEnds", HttpFault::kKeepOpen, -1, true, HttpResponseEnd::kTimedOut},
        ExchangeCase{"ClosedWithoutData", HttpFault::kCloseWithoutData, 0, false,
                     HttpResponseEnd::kClosedByDevice},
        ExchangeCase{"ResetAfterTheRequest", HttpFault::kResetAfterRequest, 0, false,
                     HttpResponseEnd::kReceiveFailed},
        // A connection never made: no response was read, and the exchange fails saying why.
        ExchangeCase{"ConnectionRefused", HttpFault::kRefuse, -1, false,
                     HttpResponseEnd::kConnectRefused}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Why an exchange found no connection, as the caller is told it.
TEST_F(HttpConnections, AnExchangeWithoutAConnectionSaysWhetherItWasRefusedUnansweredOrFailed) {
  StartDevice(WithFault(HttpFault::kRefuse));
  UnansweredAddress silent("10.213.0.3");
  ASSERT_TRUE(silent.Ready());
  buffer_.assign(kResponseBufferSize, '\0');
  HttpResponseEnd end = HttpResponseEnd::kBufferFull;

  EXPECT_EQ(HttpExchange(link_, DeviceAddress(2), kStatusRequest, buffer_.data(),
                         kResponseBufferSize, &end),
            -1);
  EXPECT_EQ(end, HttpResponseEnd::kConnectRefused);
  EXPECT_EQ(HttpExchange(link_, DeviceAddress(3), kStatusRequest, buffer_.data(),
                         kResponseBufferSize, &end),
            -1);
  EXPECT_EQ(end, HttpResponseEnd::kConnectTimedOut);
  link_.localAddress = (10u << 24) | (99u << 16) | 1u;  // not this machine's: the bind fails
  EXPECT_EQ(HttpExchange(link_, DeviceAddress(2), kStatusRequest, buffer_.data(),
                         kResponseBufferSize, &end),
            -1);
  EXPECT_EQ(end, HttpResponseEnd::kConnectFailed);

  for (const HttpResponseEnd failure :
       {HttpResponseEnd::kConnectRefused, HttpResponseEnd::kConnectTimedOut,
        HttpResponseEnd::kConnectFailed}) {
    EXPECT_TRUE(IsConnectFailure(failure));
    EXPECT_FALSE(WasResponseRead(failure));
  }
  EXPECT_FALSE(IsConnectFailure(HttpResponseEnd::kNotRead));
  EXPECT_FALSE(WasResponseRead(HttpResponseEnd::kNotRead));
  EXPECT_TRUE(WasResponseRead(HttpResponseEnd::kClosedByDevice));
  EXPECT_EQ(HttpOpenConnectionCount(), 0);
  EXPECT_NE(journal_.Text().find("GET /main.htm HTTP/1.1 to 10.213.0.3: no connection"),
            std::string::npos);
}

// Each exchange owns its connection: exchanges on several threads at once each read their own
// device's page, and a device that never answers holds only its own exchange.
TEST_F(HttpConnections, ExchangesOnSeveralThreadsAtOnceEachReadTheirOwnDevice) {
  constexpr int kDevices = 8;
  constexpr int kRounds = 5;
  for (int i = 0; i < kDevices; ++i) {
    DeviceScenario device;
    device.address = "10.213.0." + std::to_string(2 + i);
    device.mac[5] = static_cast<std::uint8_t>(i);
    device.trickleBytes = 700;  // each page in a few pieces, so the exchanges interleave
    device.tricklePauseMs = 20;
    ASSERT_GE(emulator_.AddDevice(device), 0);
  }
  DeviceScenario stuck;
  stuck.address = "10.213.0.20";
  stuck.httpFault = HttpFault::kNeverAnswer;
  ASSERT_GE(emulator_.AddDevice(stuck), 0);
  ASSERT_EQ(emulator_.Start(), 0) << "the emulator cannot start";

  std::vector<int> pagesRead(kDevices, 0);
  std::vector<std::thread> threads;
  int stuckResult = 0;
  HttpResponseEnd stuckEnd = HttpResponseEnd::kNotRead;
  threads.emplace_back([&] {
    std::string page(kResponseBufferSize, '\0');
    stuckResult = HttpExchange(link_, DeviceAddress(20), kStatusRequest, page.data(),
                               kResponseBufferSize, &stuckEnd);
  });
  const auto start = SteadyClock::now();
  for (int i = 0; i < kDevices; ++i) {
    threads.emplace_back([this, &pagesRead, i] {
      for (int round = 0; round < kRounds; ++round) {
        std::string page(kResponseBufferSize, '\0');
        HttpResponseEnd end = HttpResponseEnd::kNotRead;
        const std::string mac = "00:16:E3:0A:0B:0" + std::to_string(i);
        if (HttpExchange(link_, DeviceAddress(2 + i), kStatusRequest, page.data(),
                         kResponseBufferSize, &end) == 0 &&
            end == HttpResponseEnd::kClosedByDevice && page.find(mac) != std::string::npos) {
          ++pagesRead[static_cast<std::size_t>(i)];
        }
      }
    });
  }
  for (std::size_t i = 1; i < threads.size(); ++i) threads[i].join();
  EXPECT_LT(SystemSeconds(SteadyClock::now() - start), kIdleWaitSeconds * kIdleWaitCount)
      << "the device that never answers held the others";
  threads[0].join();
  EXPECT_EQ(pagesRead, std::vector<int>(kDevices, kRounds));
  EXPECT_EQ(stuckResult, -1);
  EXPECT_EQ(stuckEnd, HttpResponseEnd::kTimedOut);
  EXPECT_EQ(HttpOpenConnectionCount(), 0);
}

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

#include "link/firmware_upload.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "link/firmware_images.h"
#include "link/link_texts.h"
#include "link/run_journal.h"
#include "tests/link/link_test_support.h"

using namespace linktest;
using vq7310emu::DeviceScenario;

namespace {

const std::uint32_t kDevice = DeviceAddress(2);

constexpr char kHead[] =
    "POST /dummy.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n"
    "Content-Type: multipart/form-data; boundary=-------------------------7asd821738as7dasd9\r\n"
    "Content-Length: ";
// The delimiter is the boundary from the head with two more dashes in front. This part head takes
// 158 bytes and the closing text 51, so the form adds 209 bytes to the image: 465352 + 209 =
// 465561, the declared length.
constexpr char kPartHead[] =
    "---------------------------7asd821738as7dasd9\r\n"
    "Content-Disposition: form-data; name=\"HTTPFILE\"; filename=\"current\"\r\n"
    "Content-Type: application/octet-stream\r\n\r\n";
constexpr char kClosing[] = "\r\n---------------------------7asd821738as7dasd9--\r\n";

// Passes the length explicitly because firmware may contain zero bytes, at which a plain C string
// would end.
std::string Bytes(const FirmwareImage& image) {
  return std::string(reinterpret_cast<const char*>(image.data),
                     static_cast<std::size_t>(image.size));
}

// Gives 3, 10, 17 and so on modulo 256, repeating after 256 bytes, so a lost or doubled byte
// shifts what follows and shows in the comparison.
std::vector<unsigned char> Pattern(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  return bytes;
}

// The bar's positions while the image went out (before the status line says the upload waits
// for the device), and while it waited for the device to acknowledge the bytes.
struct UploadPositions {
  std::vector<int> sending;
  std::vector<int> acknowledging;
  bool waitShown = false;
};
UploadPositions PositionsOf(const RecordingWindow& window) {
  UploadPositions positions;
  for (const WindowCall& call : window.Calls()) {
    if (call.op == "SetText" && call.control == Control::StatusLine &&
        call.text == kUploadAcknowledgeWaitText) {
      positions.waitShown = true;
    } else if (call.op == "Progress") {
      (positions.waitShown ? positions.acknowledging : positions.sending).push_back(call.value);
    }
  }
  return positions;
}

// The acknowledged share only rises, and reaches 100 when the device has every byte.
void ExpectAcknowledgedWhole(const UploadPositions& positions) {
  EXPECT_TRUE(positions.waitShown);
  ASSERT_FALSE(positions.acknowledging.empty());
  EXPECT_TRUE(std::is_sorted(positions.acknowledging.begin(), positions.acknowledging.end()));
  EXPECT_EQ(positions.acknowledging.back(), 100);
}

// The pauses other than those between the readings of the device's acknowledgement (the last
// one cut short at the time limit).
std::vector<Pause> PausesBesidesPolls() {
  std::vector<Pause> pauses;
  for (const Pause& pause : PauseLog::All()) {
    if (pause.milliseconds > kAcknowledgementPollMs) pauses.push_back(pause);
  }
  return pauses;
}

class FirmwareUpload : public LinkTest {};

TEST_F(FirmwareUpload, TheCarriedImageGoesOutAsTheMultipartFormTheDeviceParsesBack) {
  StartDevice();
  ASSERT_EQ(LoadFirmwareImages(), 0);
  ASSERT_EQ(g_carriedImage.primary.size, 465352);
  EXPECT_EQ(UploadFirmware(link_, kDevice, 0), 0);

  ASSERT_TRUE(emulator_.WaitForUploads(0, 1, std::chrono::seconds(10)));
  const auto upload = emulator_.Uploads(0).at(0);
  EXPECT_TRUE(upload.parsed);
  EXPECT_EQ(upload.boundary, "-------------------------7asd821738as7dasd9");
  EXPECT_EQ(upload.fieldName, "HTTPFILE");
  EXPECT_EQ(upload.fileName, "current");
  EXPECT_EQ(upload.contentType, "application/octet-stream");
  EXPECT_EQ(upload.declaredLength, 465561);
  EXPECT_EQ(upload.bodyLength, 465561u);
  EXPECT_TRUE(upload.file == Bytes(g_carriedImage.primary)) << "the file differs from the image";

  const auto connections = Connections(1);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].bytesReceived, 465726u);
  const std::string expected =
      std::string(kHead) + "465561\r\n\r\n" + kPartHead + Bytes(g_carriedImage.primary) + kClosing;
  EXPECT_TRUE(connections[0].bytes == expected) << "the request differs";

  // One position per piece of 1024 bytes (the last one 456 bytes), then 100 at the end.
  std::vector<int> positions;
  for (std::int64_t sent = 1024; sent < 465352; sent += 1024) {
    positions.push_back(static_cast<int>(sent * 100 / 465352));
  }
  positions.push_back(100);
  positions.push_back(100);
  EXPECT_EQ(positions.size(), 455u + 1u);
  EXPECT_EQ(PositionsOf(window_).sending, positions);
  ExpectAcknowledgedWhole(PositionsOf(window_));
  EXPECT_EQ(window_.Log().back(), "Repaint");
  const auto pauses = PausesBesidesPolls();
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].milliseconds, kUploadClosePauseMs);
  EXPECT_NE(journal_.Text().find("POST /dummy.htm HTTP/1.1 to 10.213.0.2: the whole image sent; "
                                 "the device acknowledged all 465726 bytes"),
            std::string::npos)
      << journal_.Text();
}

TEST_F(FirmwareUpload, TheConnectionStaysOpenForTheClosePauseAfterTheLastByte) {
  StartDevice();
  std::vector<unsigned char> image = Pattern(3000);
  g_carriedImage.primary = {image.data(), 3000};
  ASSERT_EQ(UploadFirmware(link_, kDevice, 0), 0);
  const auto pauses = PausesBesidesPolls();
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].milliseconds, kUploadClosePauseMs);
  EXPECT_TRUE(pauses[0].connected);
  EXPECT_EQ(HttpOpenConnectionCount(), 0);
  ASSERT_TRUE(emulator_.WaitForUploads(0, 1, std::chrono::seconds(5)));
  EXPECT_EQ(emulator_.Uploads(0).at(0).bodyLength, 209u + 3000u) << "sent whole before the pause";
}

struct SizeCase {
  std::int32_t size;
  std::vector<int> positions;
};
void PrintTo(const SizeCase& row, std::ostream* out) {
  *out << row.size;
}

class UploadSizes : public FirmwareUpload, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(UploadSizes, GoOutInPiecesOfAtMost1024BytesWithAPositionAfterEach) {
  StartDevice();
  std::vector<unsigned char> image = Pattern(static_cast<std::size_t>(GetParam().size));
  g_carriedImage.primary = {image.data(), GetParam().size};
  EXPECT_EQ(UploadFirmware(link_, kDevice, 0), 0);
  EXPECT_EQ(PositionsOf(window_).sending, GetParam().positions);
  ExpectAcknowledgedWhole(PositionsOf(window_));
  ASSERT_TRUE(emulator_.WaitForUploads(0, 1, std::chrono::seconds(5)));
  const auto upload = emulator_.Uploads(0).at(0);
  EXPECT_EQ(upload.declaredLength, 209 + GetParam().size);
  EXPECT_TRUE(upload.file == std::string(image.begin(), image.end()));
}

// Positions are whole percents rounded down, with a further 100 at the end. For 3000 bytes, 1024
// gives 34, 2048 gives 68 and the last 952 bytes give 100. One byte more than a full piece costs a
// second send: 1024 of 1025 is 99.
INSTANTIATE_TEST_SUITE_P(Images, UploadSizes,
                         ::testing::Values(SizeCase{1024, {100, 100}},
                                           SizeCase{1025, {99, 100, 100}},
                                           SizeCase{3000, {34, 68, 100, 100}}),
                         [](const auto& testCase) {
                           return std::to_string(testCase.param.size) + "Bytes";
                         });

TEST_F(FirmwareUpload, TheSecondOfTwoFilesShowsItsNumberAndFillsTheUpperHalf) {
  StartDevice();
  std::vector<unsigned char> image = Pattern(3000);
  HttpConnection connection(link_);
  ASSERT_EQ(HttpConnect(connection, kDevice), 0);
  EXPECT_EQ(SendImageData(sink_, connection, image.data(), 3000, 1, 2), 0);
  HttpClose(connection);
  EXPECT_EQ(window_.Log().front(), "SetText StatusLine Uploading new firmware (file 2 of 2) ...");
  EXPECT_EQ(window_.ProgressPositions(), (std::vector<int>{67, 84, 100, 100}));
  const auto connections = Connections(1);
  EXPECT_TRUE(connections.at(0).bytes == std::string(image.begin(), image.end()));
}

TEST_F(FirmwareUpload, ImageDataFromNullOrOfNoLengthIsRefusedWithoutTouchingTheWindow) {
  StartDevice();
  const unsigned char byte = 0;
  HttpConnection connection(link_);
  ASSERT_EQ(HttpConnect(connection, kDevice), 0);
  EXPECT_EQ(SendImageData(sink_, connection, nullptr, 10, 0, 1), -1);
  EXPECT_EQ(SendImageData(sink_, connection, &byte, 0, 0, 2), -1);
  EXPECT_EQ(SendImageData(sink_, connection, &byte, -5, 0, 1), -1);
  EXPECT_TRUE(window_.Calls().empty());
}

TEST_F(FirmwareUpload, TheAlternateImageIsNeverCarriedSoNothingIsSentAfterTheConnect) {
  StartDevice();
  ASSERT_EQ(LoadFirmwareImages(), 0);
  EXPECT_EQ(UploadFirmware(link_, kDevice, 1), -1);
  const auto pauses = PauseLog::All();
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].milliseconds, kUploadClosePauseMs);
  EXPECT_TRUE(pauses[0].connected) << "connected, then nothing sent";
  const auto connections = Connections(1);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].bytesReceived, 0u);
  EXPECT_TRUE(window_.Calls().empty());
  EXPECT_EQ(HttpOpenConnectionCount(), 0);
}

TEST_F(FirmwareUpload, AnUnreachableDeviceFailsAfterTheConnectTimeLimitAndTheClosePause) {
  UnansweredAddress silent("10.213.0.3");
  ASSERT_TRUE(silent.Ready());
  ASSERT_EQ(LoadFirmwareImages(), 0);
  const auto start = SteadyClock::now();
  EXPECT_EQ(UploadFirmware(link_, DeviceAddress(3), 0), -1);
  const auto pauses = PauseLog::All();
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].milliseconds, kUploadClosePauseMs);
  EXPECT_GE(SystemSeconds(pauses[0].at - start), kConnectTimeoutSeconds - 1.0);
  EXPECT_TRUE(window_.Calls().empty());
}

// ---- The upload is done when the device has the bytes.

// A pause of the device played by the test, on the system clock, that the pause log leaves out.
void DevicePause(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(
      std::chrono::microseconds(RealMicroseconds(std::int64_t{milliseconds} * 1000)));
}

// What the device does once it has read the request's first bytes. Its receive buffer is small,
// so whatever it does not read stays with the computer, handed over but unacknowledged.
enum class Receiver { kStopsReading, kResetsAfterThreeSeconds, kReadsSlowly };

struct AcknowledgementCase {
  const char* name;
  Receiver receiver;
  int result;
  double minSeconds;  // system clock, from the call to the start of the close pause
  double maxSeconds;
  const char* journal;  // how the journal's line about the upload begins
  bool whole;           // the device acknowledged every byte
};
void PrintTo(const AcknowledgementCase& row, std::ostream* out) {
  *out << row.name;
}

class UploadAcknowledgement : public FirmwareUpload,
                              public ::testing::WithParamInterface<AcknowledgementCase> {};

constexpr std::int32_t kSmallImageSize = 6000;
// 155 bytes of head, "6209\r\n\r\n", and the body of 209 + 6000 bytes.
constexpr std::int64_t kSmallRequestSize = 155 + 8 + 209 + kSmallImageSize;
const double kSmallRequestLimit = static_cast<double>(UploadTimeLimitSeconds(kSmallRequestSize));

TEST_P(UploadAcknowledgement, EndsOnlyWhenTheDeviceHasEveryByte) {
  const AcknowledgementCase& row = GetParam();
  const long limit = UploadTimeLimitSeconds(kSmallRequestSize);
  ScriptedDevice device(
      "10.213.0.4",
      [&row, limit](int& socket) {
        switch (row.receiver) {
          case Receiver::kStopsReading:
            DevicePause(static_cast<std::uint32_t>(limit + 10) * 1000);
            break;
          case Receiver::kResetsAfterThreeSeconds:
            DevicePause(3000);
            CloseWithReset(socket);
            break;
          case Receiver::kReadsSlowly: {
            char piece[1024];
            while (::recv(socket, piece, sizeof piece, 0) > 0) DevicePause(1000);
            break;
          }
        }
      },
      2048);
  ASSERT_TRUE(device.Ready());
  std::vector<unsigned char> image = Pattern(kSmallImageSize);
  g_carriedImage.primary = {image.data(), kSmallImageSize};

  const auto start = SteadyClock::now();
  EXPECT_EQ(UploadFirmware(link_, DeviceAddress(4), 0), row.result);

  // The close pause comes after the wait, with the connection still open.
  const auto pauses = PausesBesidesPolls();
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].milliseconds, kUploadClosePauseMs);
  EXPECT_TRUE(pauses[0].connected);
  const double waited = SystemSeconds(pauses[0].at - start);
  EXPECT_GE(waited, row.minSeconds);
  EXPECT_LT(waited, row.maxSeconds);

  // All sent before the wait; the wait is shown, and the bar ends at 100 only for the whole.
  const UploadPositions positions = PositionsOf(window_);
  EXPECT_EQ(positions.sending.back(), 100);
  EXPECT_TRUE(positions.waitShown);
  ASSERT_FALSE(positions.acknowledging.empty());
  EXPECT_TRUE(std::is_sorted(positions.acknowledging.begin(), positions.acknowledging.end()));
  EXPECT_EQ(positions.acknowledging.back() == 100, row.whole);

  const std::string journal = journal_.Text();
  const std::string line = "POST /dummy.htm HTTP/1.1 to 10.213.0.4: " + std::string(row.journal);
  const std::size_t at = journal.find(line);
  ASSERT_NE(at, std::string::npos) << journal;
  const std::string rest =
      journal.substr(at + line.size(), journal.find('\n', at) - at - line.size());
  if (row.whole) {
    EXPECT_EQ(rest, " all " + std::to_string(kSmallRequestSize) + " bytes");
  } else {
    // " K of the N bytes (time limit L s)", K short of N
    long long acknowledged = -1;
    long long total = -1;
    long seconds = -1;
    ASSERT_EQ(std::sscanf(rest.c_str(), " %lld of the %lld bytes (time limit %ld s)", &acknowledged,
                          &total, &seconds),
              3)
        << rest;
    EXPECT_EQ(total, kSmallRequestSize);
    EXPECT_GE(acknowledged, 0);
    EXPECT_LT(acknowledged, total);
    EXPECT_EQ(seconds, limit);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, UploadAcknowledgement,
    ::testing::Values(
        AcknowledgementCase{"ADeviceThatStopsReadingLeavesTheUploadShortAtItsTimeLimit",
                            Receiver::kStopsReading, -1, kSmallRequestLimit - 1.0,
                            kSmallRequestLimit + 3.0,
                            "the time limit was over; the device acknowledged", false},
        AcknowledgementCase{"ADeviceThatResetsTheConnectionFailsTheUploadAtOnce",
                            Receiver::kResetsAfterThreeSeconds, -1, 2.0, 8.0,
                            "the connection broke off; the device acknowledged", false},
        AcknowledgementCase{"ADeviceThatReadsSlowlyEndsTheUploadWhenItHasTheLastByte",
                            Receiver::kReadsSlowly, 0, 3.0, kSmallRequestLimit,
                            "the whole image sent; the device acknowledged", true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(UploadTimeLimit, GrowsWithTheRequestSoThatA100KbitLinkHasTwiceTheTimeItNeeds) {
  EXPECT_EQ(UploadTimeLimitSeconds(0), kUploadTimeLimitBaseSeconds);
  EXPECT_EQ(UploadTimeLimitSeconds(6250), kUploadTimeLimitBaseSeconds + 1);
  EXPECT_EQ(UploadTimeLimitSeconds(6251), kUploadTimeLimitBaseSeconds + 2);
  // The carried image's request: 465726 bytes take 37.3 s at 100 kbit/s.
  const long limit = UploadTimeLimitSeconds(465726);
  EXPECT_EQ(limit, 105);
  EXPECT_GT(limit, 2 * 465726 * 8 / 100000);
}

TEST_F(FirmwareUpload, ADeviceThatStopsReadingFailsTheUploadAfterTheSendTimeLimit) {
  // The device takes the request's first bytes and then reads nothing more. More bytes than
  // the two ends' socket buffers hold must go out, so that a send has to wait on the device.
  ScriptedDevice device("10.213.0.4", [](int&) { Sleep(3 * kSendTimeLimitSeconds * 1000); });
  ASSERT_TRUE(device.Ready());
  const std::vector<unsigned char> image = Pattern(48u * 1024u * 1024u);
  HttpConnection connection(link_);
  ASSERT_EQ(HttpConnect(connection, DeviceAddress(4)), 0);
  const auto start = SteadyClock::now();
  EXPECT_EQ(
      SendImageData(sink_, connection, image.data(), static_cast<std::int32_t>(image.size()), 0, 1),
      -1);
  const double seconds = SystemSeconds(SteadyClock::now() - start);
  EXPECT_GE(seconds, kSendTimeLimitSeconds - 1.0);
  EXPECT_LT(seconds, 2.0 * kSendTimeLimitSeconds);
  const std::vector<int> positions = window_.ProgressPositions();
  ASSERT_FALSE(positions.empty());
  EXPECT_LT(positions.back(), 100);
  HttpClose(connection);
}

}  // namespace

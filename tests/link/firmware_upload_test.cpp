#include "link/firmware_upload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/firmware_images.h"
#include "link/link_texts.h"
#include "tests/link/link_test_support.h"

using namespace linktest;
using vq7310emu::DeviceScenario;

namespace {

const std::uint32_t kDevice = DeviceAddress(2);

constexpr char kHead[] =
    "POST /dummy.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n"
    "Content-Type: multipart/form-data; boundary=-------------------------7asd821738as7dasd9\r\n"
    "Content-Length: ";
constexpr char kPartHead[] =
    "---------------------------7asd821738as7dasd9\r\n"
    "Content-Disposition: form-data; name=\"HTTPFILE\"; filename=\"current\"\r\n"
    "Content-Type: application/octet-stream\r\n\r\n";
constexpr char kClosing[] = "\r\n---------------------------7asd821738as7dasd9--\r\n";

std::string Bytes(const FirmwareImage& image) {
  return std::string(reinterpret_cast<const char*>(image.data),
                     static_cast<std::size_t>(image.size));
}

std::vector<unsigned char> Pattern(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  return bytes;
}

class FirmwareUpload : public LinkTest {};

TEST_F(FirmwareUpload, TheCarriedImageGoesOutAsTheMultipartFormTheDeviceParsesBack) {
  StartDevice();
  ASSERT_EQ(LoadFirmwareImages(), 0);
  ASSERT_EQ(g_primaryImage.size, 465352);
  EXPECT_EQ(UploadFirmware(&window_, kDevice, 0), 0);

  ASSERT_TRUE(emulator_.WaitForUploads(0, 1, std::chrono::seconds(10)));
  const auto upload = emulator_.Uploads(0).at(0);
  EXPECT_TRUE(upload.parsed);
  EXPECT_EQ(upload.boundary, "-------------------------7asd821738as7dasd9");
  EXPECT_EQ(upload.fieldName, "HTTPFILE");
  EXPECT_EQ(upload.fileName, "current");
  EXPECT_EQ(upload.contentType, "application/octet-stream");
  EXPECT_EQ(upload.declaredLength, 465561);
  EXPECT_EQ(upload.bodyLength, 465561u);
  EXPECT_TRUE(upload.file == Bytes(g_primaryImage)) << "the file differs from the image";

  const auto connections = Connections(1);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].bytesReceived, 465726u);
  const std::string expected =
      std::string(kHead) + "465561\r\n\r\n" + kPartHead + Bytes(g_primaryImage) + kClosing;
  EXPECT_TRUE(connections[0].bytes == expected) << "the request differs";

  // One position per piece of 1024 bytes (the last one 456 bytes), then 100 at the end.
  std::vector<int> positions;
  for (std::int64_t sent = 1024; sent < 465352; sent += 1024) {
    positions.push_back(static_cast<int>(sent * 100 / 465352));
  }
  positions.push_back(100);
  positions.push_back(100);
  EXPECT_EQ(positions.size(), 455u + 1u);
  EXPECT_EQ(window_.ProgressPositions(), positions);
  EXPECT_EQ(window_.Log().back(), "Repaint");
  EXPECT_EQ(PauseLog::Milliseconds(), std::vector<std::uint32_t>{kUploadClosePauseMs});
}

TEST_F(FirmwareUpload, TheConnectionStaysOpenForTheClosePauseAfterTheLastByte) {
  StartDevice();
  std::vector<unsigned char> image = Pattern(3000);
  g_primaryImage = {image.data(), 3000};
  ASSERT_EQ(UploadFirmware(&window_, kDevice, 0), 0);
  const auto pauses = PauseLog::All();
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
  g_primaryImage = {image.data(), GetParam().size};
  EXPECT_EQ(UploadFirmware(&window_, kDevice, 0), 0);
  EXPECT_EQ(window_.ProgressPositions(), GetParam().positions);
  ASSERT_TRUE(emulator_.WaitForUploads(0, 1, std::chrono::seconds(5)));
  const auto upload = emulator_.Uploads(0).at(0);
  EXPECT_EQ(upload.declaredLength, 209 + GetParam().size);
  EXPECT_TRUE(upload.file == std::string(image.begin(), image.end()));
}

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
  HttpConnection connection;
  ASSERT_EQ(HttpConnect(connection, kDevice), 0);
  EXPECT_EQ(SendImageData(&window_, connection, image.data(), 3000, 1, 2), 0);
  HttpClose(connection);
  EXPECT_EQ(window_.Log().front(), "SetText StatusLine Uploading new firmware (file 2 of 2) ...");
  EXPECT_EQ(window_.ProgressPositions(), (std::vector<int>{67, 84, 100, 100}));
  const auto connections = Connections(1);
  EXPECT_TRUE(connections.at(0).bytes == std::string(image.begin(), image.end()));
}

TEST_F(FirmwareUpload, ImageDataFromNullOrOfNoLengthIsRefusedWithoutTouchingTheWindow) {
  StartDevice();
  const unsigned char byte = 0;
  HttpConnection connection;
  ASSERT_EQ(HttpConnect(connection, kDevice), 0);
  EXPECT_EQ(SendImageData(&window_, connection, nullptr, 10, 0, 1), -1);
  EXPECT_EQ(SendImageData(&window_, connection, &byte, 0, 0, 2), -1);
  EXPECT_EQ(SendImageData(&window_, connection, &byte, -5, 0, 1), -1);
  EXPECT_TRUE(window_.Calls().empty());
}

TEST_F(FirmwareUpload, TheAlternateImageIsNeverCarriedSoNothingIsSentAfterTheConnect) {
  StartDevice();
  ASSERT_EQ(LoadFirmwareImages(), 0);
  EXPECT_EQ(UploadFirmware(&window_, kDevice, 1), -1);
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
  EXPECT_EQ(UploadFirmware(&window_, DeviceAddress(3), 0), -1);
  const auto pauses = PauseLog::All();
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].milliseconds, kUploadClosePauseMs);
  EXPECT_GE(SystemSeconds(pauses[0].at - start), kConnectTimeoutSeconds - 1.0);
  EXPECT_TRUE(window_.Calls().empty());
}

TEST_F(FirmwareUpload, ADeviceThatStopsReadingFailsTheUploadAfterTheSendTimeLimit) {
  // The device takes the request's first bytes and then reads nothing more. More bytes than
  // the two ends' socket buffers hold must go out, so that a send has to wait on the device.
  ScriptedDevice device("10.213.0.4", [](int&) { Sleep(3 * kSendTimeLimitSeconds * 1000); });
  ASSERT_TRUE(device.Ready());
  const std::vector<unsigned char> image = Pattern(48u * 1024u * 1024u);
  HttpConnection connection;
  ASSERT_EQ(HttpConnect(connection, DeviceAddress(4)), 0);
  const auto start = SteadyClock::now();
  EXPECT_EQ(SendImageData(&window_, connection, image.data(),
                          static_cast<std::int32_t>(image.size()), 0, 1),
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

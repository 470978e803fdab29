// The firmware upload against a plain HTTP client posting the same bytes.
//
// Runs inside a private network namespace (scripts/run-bench.sh): the emulated device on
// 10.213.0.2, the computer on 10.213.0.1. Each round uploads the carried image once with the
// wizard's UploadFirmware and once with curl, posting the same headers and the same multipart
// body, and prints the ratio of the median times.
//
// What is timed: the span the device sees, from the moment it accepts the connection to the
// moment the last byte of the request arrives, taken from the emulator's records for both
// clients alike. UploadFirmware then keeps the connection open for its 2000 ms close pause
// before it returns; that pause is the device's time to take the image, not transfer time, and
// would swamp the figure, so it is not counted (and neither is curl's process start).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "link/firmware_images.h"
#include "link/firmware_upload.h"
#include "link/http_connection.h"
#include "platform/message_box.h"
#include "platform/socket.h"
#include "platform/testing/recording_window.h"
#include "tools/emulator/emulator.h"

namespace {

constexpr int kRounds = 8;
constexpr char kDevice[] = "10.213.0.2";
constexpr std::uint32_t kComputer = (10u << 24) | (213u << 16) | 1u;
constexpr char kBoundary[] = "-------------------------7asd821738as7dasd9";

double Milliseconds(vq7310emu::Clock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The multipart body UploadFirmware sends, for curl to post from a file.
bool WriteBody(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "--" << kBoundary << "\r\n"
      << "Content-Disposition: form-data; name=\"HTTPFILE\"; filename=\"current\"\r\n"
      << "Content-Type: application/octet-stream\r\n\r\n";
  out.write(reinterpret_cast<const char*>(g_primaryImage.data), g_primaryImage.size);
  out << "\r\n--" << kBoundary << "--\r\n";
  return static_cast<bool>(out);
}

// The span of the device's newest connection, once it is complete; negative when it is not.
double LastUploadSpan(const vq7310emu::Emulator& emulator, std::size_t count) {
  if (!emulator.WaitForConnections(0, count, std::chrono::seconds(20))) {
    return -1;
  }
  const auto connections = emulator.Connections(0);
  const auto& last = connections.at(count - 1);
  if (!last.lastByte || last.bytesReceived == 0) {
    return -1;
  }
  return Milliseconds(*last.lastByte - last.opened);
}

}  // namespace

int main() {
  RecordingWindow window;
  SetMessageBoxOwner(&window);
  g_localAddress = kComputer;
  if (LoadFirmwareImages() != 0) {
    std::fprintf(stderr, "no firmware image\n");
    return 1;
  }

  vq7310emu::Emulator emulator;
  vq7310emu::DeviceScenario device;
  device.address = kDevice;
  if (emulator.AddDevice(device) < 0 || emulator.Start() != 0) {
    std::fprintf(stderr, "the emulator cannot start (run this inside scripts/run-bench.sh)\n");
    return 1;
  }

  char bodyPath[] = "/tmp/vq7310-upload-bench-XXXXXX";
  const int bodyFile = mkstemp(bodyPath);
  if (bodyFile >= 0) {
    close(bodyFile);
  }
  if (bodyFile < 0 || !WriteBody(bodyPath)) {
    std::fprintf(stderr, "cannot write the request body\n");
    return 1;
  }
  const long bodyLength = 209L + g_primaryImage.size;
  const std::string curl =
      std::string("curl -s -o /dev/null --interface 10.213.0.1 -H 'Host:' -H 'User-Agent:' ") +
      "-H 'Accept:' -H 'Expect:' -H 'Connection: Keep-Alive' " +
      "-H 'Content-Type: multipart/form-data; boundary=" + kBoundary + "' " + "--data-binary @" +
      bodyPath + " http://" + kDevice + "/dummy.htm";

  std::vector<double> wizard;
  std::vector<double> reference;
  std::size_t connections = 0;
  int status = 0;
  for (int round = 1; round <= kRounds && status == 0; ++round) {
    window.Clear();
    if (UploadFirmware(&window, HostToNet32(kComputer + 1), 0) != 0) {
      std::fprintf(stderr, "round %d: the upload failed\n", round);
      status = 1;
      break;
    }
    const double wizardMs = LastUploadSpan(emulator, ++connections);

    if (std::system(curl.c_str()) != 0) {
      std::fprintf(stderr, "round %d: curl failed\n", round);
      status = 1;
      break;
    }
    const double curlMs = LastUploadSpan(emulator, ++connections);

    const auto uploads = emulator.Uploads(0);
    const bool same =
        uploads.size() >= 2 && uploads[uploads.size() - 2].declaredLength == bodyLength &&
        uploads.back().declaredLength == bodyLength &&
        uploads[uploads.size() - 2].file == uploads.back().file && uploads.back().parsed;
    if (wizardMs < 0 || curlMs < 0 || !same) {
      std::fprintf(stderr, "round %d: the device did not get both uploads whole\n", round);
      status = 1;
      break;
    }
    std::printf("round %d: wizard %.2f ms, curl %.2f ms\n", round, wizardMs, curlMs);
    wizard.push_back(wizardMs);
    reference.push_back(curlMs);
    emulator.ClearRecords();
    connections = 0;
  }
  emulator.Stop();
  std::remove(bodyPath);
  if (status != 0 || wizard.empty()) {
    return 1;
  }
  std::printf("median: wizard %.2f ms, curl %.2f ms\n", Median(wizard), Median(reference));
  std::printf("upload time ratio (wizard/curl): %.2f\n", Median(wizard) / Median(reference));
  return 0;
}

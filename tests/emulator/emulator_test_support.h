// What the emulator's tests share: plain sockets from the computer's address (10.213.0.1) as
// the wizard uses them, the wizard's own reading of a status page, and one fixture whose state
// reset every test calls.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "link/device_requests.h"
#include "platform/clock.h"
#include "tools/emulator/emulator.h"

namespace emutest {

using namespace std::chrono_literals;
using vq7310emu::DeviceScenario;
using vq7310emu::Emulator;

inline constexpr const char* kComputer = "10.213.0.1";
// The text stops after the header's own CRLF, without the empty line that normally ends an HTTP
// header block, so a device has to answer without waiting for one.
inline const std::string kStatusRequest = "GET /main.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n";
inline const std::string kLoginCheckRequest =
    "GET /index.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n";
inline const std::string kUploadStatusRequest =
    "GET /dnldstat.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n";
// The header names this text as it stands, while the body puts two more hyphens in front of it, as
// multipart requires.
inline const std::string kBoundary = "-------------------------7asd821738as7dasd9";

// Content-Length counts the text alone, not the CRLF sent after it: "a=1" announces 3 bytes and 5
// follow the empty line.
inline std::string Form(const std::string& text) {
  return "POST /dummy.htm HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\n\r\n" + text + "\r\n";
}

// Takes the port in host order and the address as dotted IPv4 text. Port 0 leaves the choice of a
// free port to the system when the result is bound.
inline sockaddr_in Endpoint(const std::string& address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  return a;
}

// Sole owner of a descriptor, closed at the end of the scope. A negative value is allowed and
// means there is nothing to close, so a failed Connect can be wrapped directly. Copying is deleted
// because two owners would close the same number twice.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// A TCP connection to port 80 from the computer's address; -1 with errno when it fails.
inline int Connect(const std::string& device) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Binding before connecting fixes the source address the device sees; otherwise routing would
  // choose it.
  const sockaddr_in local = Endpoint(kComputer, 0);
  const sockaddr_in remote = Endpoint(device, 80);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    // close may overwrite errno, and Exchange prints the reason for the failed connect from it.
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// One send must take all the bytes; a short count fails the test. MSG_NOSIGNAL turns a write to a
// closed connection into an error instead of a SIGPIPE that would end the test program. The
// assertion leaves only this function, so the caller carries on.
inline void SendAll(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Reads until the device closes (true) or nothing more comes within `quiet` (false).
inline bool ReadUntilClosed(int fd, std::string* out, std::chrono::milliseconds quiet = 3000ms) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The quiet time starts again with each wait, so a device that keeps sending can hold the loop
    // for longer than `quiet` in total.
    if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return false;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // A receive error, such as a reset connection, counts as closed just like an orderly end; what
    // came before stays in `out`.
    if (n <= 0) return true;
    out->append(buffer, static_cast<std::size_t>(n));
  }
}

// One request, the whole answer.
inline std::string Exchange(const std::string& device, const std::string& request) {
  Fd c(Connect(device));
  // EXPECT is used since ASSERT cannot return from a function with a result. After a failed
  // connect the caller gets an empty string and the test goes on, already marked as failed.
  EXPECT_GE(c.fd, 0) << "connect to " << device << ": " << std::strerror(errno);
  if (c.fd < 0) return {};
  SendAll(c.fd, request);
  std::string answer;
  EXPECT_TRUE(ReadUntilClosed(c.fd, &answer)) << "the device did not close the connection";
  return answer;
}

// Builds 16 bytes: ten fixed ones, the port with its high byte first (4444 becomes 0x11, 0x5C),
// then the four address bytes, already in network order, at offset 12.
inline std::vector<std::uint8_t> Query(const std::string& answerAddress, std::uint16_t answerPort) {
  std::vector<std::uint8_t> q = {0x00, 0x41, 0x00, 0x10, 0, 0, 0x00, 0x03, 0x00, 0x00};
  q.push_back(static_cast<std::uint8_t>(answerPort >> 8));
  q.push_back(static_cast<std::uint8_t>(answerPort));
  in_addr a{};
  inet_pton(AF_INET, answerAddress.c_str(), &a);
  const auto* b = reinterpret_cast<const std::uint8_t*>(&a.s_addr);
  q.insert(q.end(), b, b + 4);
  return q;
}

inline int UdpSocket(const std::string& address, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in local = Endpoint(address, port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    close(fd);
    return -1;
  }
  // Sends multicast out through the interface that owns `address`; without this the system would
  // pick one itself.
  in_addr interface {};
  inet_pton(AF_INET, address.c_str(), &interface);
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
  return fd;
}

inline void SendQuery(int fd, const std::vector<std::uint8_t>& query) {
  const sockaddr_in group = Endpoint("224.0.1.149", 4444);
  ASSERT_EQ(sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&group),
                   sizeof group),
            static_cast<ssize_t>(query.size()));
}

struct Datagram {
  std::vector<std::uint8_t> bytes;
  std::string source;
};

inline std::vector<Datagram> Receive(int fd, std::size_t most, std::chrono::milliseconds wait) {
  std::vector<Datagram> got;
  // One deadline covers the whole call: with a wait of 500 ms and a first datagram after 200 ms,
  // about 300 ms remain for the next.
  const auto until = std::chrono::steady_clock::now() + wait;
  while (got.size() < most) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    std::uint8_t buffer[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n =
        recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    // Only a negative count ends the loop; an empty datagram is valid and is recorded, unlike a
    // zero count on a TCP stream.
    if (n < 0) break;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    got.push_back({{buffer, buffer + n}, text});
  }
  return got;
}

// The answer must hold at least 16 bytes, as the address is read from bytes 12 to 15.
inline std::string AnswerAddress(const std::vector<std::uint8_t>& answer) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, answer.data() + 12, text, sizeof text);
  return text;
}

// The upload exactly as the wizard sends it, one piece after another.
inline std::vector<std::string> UploadPieces(const std::string& file,
                                             const std::string& field = "HTTPFILE") {
  const std::string part =
      "Content-Disposition: form-data; name=\"" + field +
      "\"; filename=\"current\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  const std::string open = "--" + kBoundary + "\r\n";
  const std::string closing = "\r\n--" + kBoundary + "--\r\n";
  // The announced length runs from the opening boundary through the closing one, so every piece
  // after the empty line counts.
  const std::size_t length = open.size() + part.size() + file.size() + closing.size();
  std::vector<std::string> pieces = {
      "POST /dummy.htm HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Type: multipart/form-data; "
      "boundary=" +
          kBoundary + "\r\nContent-Length: ",
      std::to_string(length) + "\r\n\r\n", open, part};
  // A file of 2500 bytes gives pieces of 1024, 1024 and 452 bytes; an empty file gives none.
  for (std::size_t at = 0; at < file.size(); at += 1024) pieces.push_back(file.substr(at, 1024));
  pieces.push_back(closing);
  return pieces;
}

// The pattern is the same on each run. Multiples of 7 alone repeat every 256 bytes, which would
// make all 1024-byte pieces alike; adding i / 251 shifts them, so byte 0 is 0 and byte 1024 is 4,
// and swapped pieces show up.
inline std::string TestFile(std::size_t size) {
  std::string file(size, '\0');
  for (std::size_t i = 0; i < size; ++i) file[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return file;
}

// A firmware image of `size` bytes whose header names `version` at offset 36, ended by a NUL.
inline std::string ImageWithVersion(const std::string& version, std::size_t size = 4000) {
  std::string image = TestFile(size);
  // As many bytes are replaced as inserted, so the size stays as asked, provided the image reaches
  // past the version and its NUL.
  image.replace(36, version.size() + 1, version + std::string(1, '\0'));
  return image;
}

// Sends the upload as the wizard does and waits until the device has taken it.
inline void Upload(const Emulator& emulator, std::size_t device, const std::string& address,
                   const std::string& image, const std::string& field = "HTTPFILE") {
  // Counted before connecting, so earlier uploads cannot satisfy the wait below: after two, it
  // waits for a third. `device` and `address` must mean the same device.
  const std::size_t before = emulator.Uploads(device).size();
  Fd c(Connect(address));
  ASSERT_GE(c.fd, 0);
  for (const std::string& piece : UploadPieces(image, field)) SendAll(c.fd, piece);
  ASSERT_TRUE(emulator.WaitForUploads(device, before + 1, 2000ms));
}

// Orders a reset as the wizard does and waits until the device has taken it.
inline void Reset(const Emulator& emulator, std::size_t device, const std::string& address,
                  const std::string& form) {
  const std::size_t before = emulator.Resets(device).size();
  (void)Exchange(address, Form(form));
  ASSERT_TRUE(emulator.WaitForResets(device, before + 1, 2000ms));
}

// What the wizard reads from a status page.
struct StatusReading {
  int model = -1;  // 0 when the page names the model
  std::string version;
  vq7310emu::MacAddress mac{};
  int passwordRequired = -1;
  int addressIsDynamic = -1;
};

// The version buffer starts zeroed and the flags start at -1, so a value the page reader does not
// write stays recognisable.
inline StatusReading ReadStatus(const std::string& response) {
  StatusReading r;
  char version[100] = {};
  r.model =
      ReadDeviceStatusPage(response.c_str(), static_cast<int>(response.size()), version,
                           sizeof version, r.mac.data(), &r.passwordRequired, &r.addressIsDynamic);
  r.version = version;
  return r;
}

// The state every emulator test leaves behind: no emulator running, the clock at real time.
inline void ResetEmulatorTestState(Emulator& emulator) {
  emulator.Stop();
  SetClockRate(1);
}

// SetUp also resets, so Stop is called before any Start.
class EmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEmulatorTestState(emulator); }
  void TearDown() override { ResetEmulatorTestState(emulator); }
  void StartWith(const std::vector<DeviceScenario>& devices) {
    // All devices are added before the start. A failed assertion returns from StartWith only, not
    // from the test that called it.
    for (const DeviceScenario& d : devices) ASSERT_GE(emulator.AddDevice(d), 0);
    ASSERT_EQ(emulator.Start(), 0) << "the emulator cannot start";
  }
  Emulator emulator;
};

}  // namespace emutest

// The emulator, seen from outside through plain sockets, as the wizard's link code sees it.
#include "tools/emulator/emulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tools/emulator/http_request.h"

namespace {

using namespace std::chrono_literals;
using vq7310emu::DeviceScenario;
using vq7310emu::Emulator;

constexpr const char* kComputer = "10.213.0.1";
const std::string kStatusRequest = "GET /main.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n";
const std::string kLoginCheckRequest = "GET /index.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n";
const std::string kUploadStatusRequest = "GET /dnldstat.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n";
const std::string kBoundary = "-------------------------7asd821738as7dasd9";

std::string Form(const std::string& text) {
  return "POST /dummy.htm HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\n\r\n" + text + "\r\n";
}

sockaddr_in Endpoint(const std::string& address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  return a;
}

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
int Connect(const std::string& device) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in local = Endpoint(kComputer, 0);
  const sockaddr_in remote = Endpoint(device, 80);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

void SendAll(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Reads until the device closes (true) or nothing more comes within `quiet` (false).
bool ReadUntilClosed(int fd, std::string* out, std::chrono::milliseconds quiet = 3000ms) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return false;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
    out->append(buffer, static_cast<std::size_t>(n));
  }
}

// One request, the whole answer.
std::string Exchange(const std::string& device, const std::string& request) {
  Fd c(Connect(device));
  EXPECT_GE(c.fd, 0) << "connect to " << device << ": " << std::strerror(errno);
  if (c.fd < 0) return {};
  SendAll(c.fd, request);
  std::string answer;
  EXPECT_TRUE(ReadUntilClosed(c.fd, &answer)) << "the device did not close the connection";
  return answer;
}

// What the wizard reads from the banner row: the text from 21 characters behind "else" to the
// character before ");", or "Unknown" when the quoted value is shorter than 2 characters.
std::string ReadBanner(const std::string& page) {
  const std::size_t row = page.find("<td>Application Code Version");
  if (row == std::string::npos) return "";
  const std::size_t s = page.find("if(", row);
  const std::size_t q = page.find("==", s + 4);
  if (q <= s + 6) return "Unknown";
  const std::size_t e = page.find("else", s + 4);
  const std::size_t r = page.find(");", e + 21);
  return page.substr(e + 21, r - 1 - (e + 21));
}

std::vector<std::uint8_t> Query(const std::string& answerAddress, std::uint16_t answerPort) {
  std::vector<std::uint8_t> q = {0x00, 0x41, 0x00, 0x10, 0, 0, 0x00, 0x03, 0x00, 0x00};
  q.push_back(static_cast<std::uint8_t>(answerPort >> 8));
  q.push_back(static_cast<std::uint8_t>(answerPort));
  in_addr a{};
  inet_pton(AF_INET, answerAddress.c_str(), &a);
  const auto* b = reinterpret_cast<const std::uint8_t*>(&a.s_addr);
  q.insert(q.end(), b, b + 4);
  return q;
}

int UdpSocket(const std::string& address, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in local = Endpoint(address, port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    close(fd);
    return -1;
  }
  in_addr interface{};
  inet_pton(AF_INET, address.c_str(), &interface);
  setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface, sizeof interface);
  return fd;
}

void SendQuery(int fd, const std::vector<std::uint8_t>& query) {
  const sockaddr_in group = Endpoint("224.0.1.149", 4444);
  ASSERT_EQ(sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&group),
                   sizeof group),
            static_cast<ssize_t>(query.size()));
}

struct Datagram {
  std::vector<std::uint8_t> bytes;
  std::string source;
};

std::vector<Datagram> Receive(int fd, std::size_t most, std::chrono::milliseconds wait) {
  std::vector<Datagram> got;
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
    if (n < 0) break;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    got.push_back({{buffer, buffer + n}, text});
  }
  return got;
}

std::string AnswerAddress(const std::vector<std::uint8_t>& answer) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, answer.data() + 12, text, sizeof text);
  return text;
}

// The upload exactly as the wizard sends it, one piece after another.
std::vector<std::string> UploadPieces(const std::string& file, const std::string& field = "HTTPFILE") {
  const std::string part = "Content-Disposition: form-data; name=\"" + field +
                           "\"; filename=\"current\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  const std::string open = "--" + kBoundary + "\r\n";
  const std::string closing = "\r\n--" + kBoundary + "--\r\n";
  const std::size_t length = open.size() + part.size() + file.size() + closing.size();
  std::vector<std::string> pieces = {
      "POST /dummy.htm HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Type: multipart/form-data; "
      "boundary=" + kBoundary + "\r\nContent-Length: ",
      std::to_string(length) + "\r\n\r\n", open, part};
  for (std::size_t at = 0; at < file.size(); at += 1024) pieces.push_back(file.substr(at, 1024));
  pieces.push_back(closing);
  return pieces;
}

std::string TestFile(std::size_t size) {
  std::string file(size, '\0');
  for (std::size_t i = 0; i < size; ++i) file[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return file;
}

class EmulatorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    emulator.Stop();
    SetClockRate(1);
  }
  void StartWith(const std::vector<DeviceScenario>& devices) {
    for (const DeviceScenario& d : devices) ASSERT_GE(emulator.AddDevice(d), 0);
    ASSERT_EQ(emulator.Start(), 0) << "the emulator cannot start";
  }
  Emulator emulator;
};

TEST_F(EmulatorTest, DiscoveryIsAnsweredAtTheAddressAndPortNamedInsideTheQuery) {
  DeviceScenario d;
  d.mac = {0x00, 0x90, 0x96, 0x01, 0x02, 0x03};
  StartWith({d});
  Fd sender(UdpSocket(kComputer, 6001));
  Fd listener(UdpSocket(kComputer, 5200));
  ASSERT_GE(sender.fd, 0);
  ASSERT_GE(listener.fd, 0);
  const std::vector<std::uint8_t> query = Query(kComputer, 5200);
  SendQuery(sender.fd, query);
  const std::vector<Datagram> answers = Receive(listener.fd, 2, 1000ms);
  ASSERT_EQ(answers.size(), 1u);
  const std::vector<std::uint8_t>& a = answers[0].bytes;
  ASSERT_GE(a.size(), 24u);
  EXPECT_EQ(AnswerAddress(a), "10.213.0.2");
  EXPECT_EQ(std::vector<std::uint8_t>(a.begin() + 16, a.begin() + 22),
            std::vector<std::uint8_t>(d.mac.begin(), d.mac.end()));
  EXPECT_EQ(answers[0].source, "10.213.0.2");
  EXPECT_TRUE(Receive(sender.fd, 1, 200ms).empty()) << "the answer went to the query's source";
  ASSERT_TRUE(emulator.WaitForQueries(0, 1, 1000ms));
  EXPECT_EQ(emulator.Queries(0)[0].bytes, query);
}

TEST_F(EmulatorTest, AnAnswerOverrideIsSentByteForByte) {
  DeviceScenario d;
  d.answerOverride = std::vector<std::uint8_t>(23, 0xAB);
  StartWith({d});
  Fd listener(UdpSocket(kComputer, 5200));
  SendQuery(listener.fd, Query(kComputer, 5200));
  const std::vector<Datagram> answers = Receive(listener.fd, 1, 1000ms);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].bytes, *d.answerOverride);
}

struct PageCase {
  const char* name;
  void (*shape)(DeviceScenario*);
  std::vector<std::string> present;
  std::vector<std::string> absent;
  std::string banner;  // as the wizard reads it
};

TEST_F(EmulatorTest, TheStatusPageCarriesTheMarkersOfItsScenario) {
  const std::vector<PageCase> cases = {
      {"default", [](DeviceScenario*) {},
       {"MAC Address:</td><td>00:16:E3:0A:0B:0C", "VQ7310",
        "if(\"\"==\"Y\")document.write(\"Password"},
       {"(Dynamic)", "MAC Address: </td>"},
       "RVQN430 version 0.3.18 (US)"},
      {"blank marker", [](DeviceScenario* s) { s->macMarker = vq7310emu::MacMarker::kWithBlank; },
       {"MAC Address: </td><td>00:16:E3:0A:0B:0C"}, {"MAC Address:</td>"},
       "RVQN430 version 0.3.18 (US)"},
      {"odd MAC cell and dynamic address",
       [](DeviceScenario* s) {
         s->macCell = "00-16-E3";
         s->dynamicAddress = true;
       },
       {"MAC Address:</td><td>00-16-E3</td>", "(Dynamic)"}, {}, "RVQN430 version 0.3.18 (US)"},
      {"no MAC row, no banner row",
       [](DeviceScenario* s) {
         s->macRow = false;
         s->banner.reset();
       },
       {"VQ7310"}, {"MAC Address", "Application Code Version"}, ""},
      {"one-character banner value", [](DeviceScenario* s) { s->bannerValue = "x"; }, {}, {},
       "Unknown"},
      {"empty banner value", [](DeviceScenario* s) { s->bannerValue = ""; }, {}, {}, "Unknown"},
      {"another model and a password",
       [](DeviceScenario* s) {
         s->model = "VQ7200";
         s->password = "pw";
         s->banner = "RVQN430 version 2.1 (Zel  0.3.19)";
       },
       {"VQ7200"}, {"VQ7310", "if(\"\"==\"Y\")"}, "RVQN430 version 2.1 (Zel  0.3.19)"},
  };
  std::vector<DeviceScenario> devices;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    DeviceScenario d;
    d.address = "10.213.0." + std::to_string(2 + i);
    cases[i].shape(&d);
    devices.push_back(d);
  }
  StartWith(devices);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string page = Exchange(devices[i].address, kStatusRequest);
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    for (const std::string& marker : cases[i].present) EXPECT_NE(page.find(marker), std::string::npos) << marker;
    for (const std::string& marker : cases[i].absent) EXPECT_EQ(page.find(marker), std::string::npos) << marker;
    EXPECT_EQ(ReadBanner(page), cases[i].banner);
  }
}

TEST_F(EmulatorTest, AGetWithoutAnEmptyLineIsAnsweredClosedAndRecordedByteForByte) {
  DeviceScenario d;
  d.mainPageOverride = std::string("HTTP/1.1 500 Oops\r\n\r\nMAC Address:</td><td>x");
  StartWith({d});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Exchange(d.address, kStatusRequest), *d.mainPageOverride);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms) << "answered only after a quiet gap";
  ASSERT_TRUE(emulator.WaitForConnections(0, 1, 2000ms));
  const vq7310emu::ConnectionRecord c = emulator.Connections(0)[0];
  EXPECT_EQ(c.bytes, kStatusRequest);
  EXPECT_EQ(c.requestLine, "GET /main.htm HTTP/1.1");
  EXPECT_EQ(c.closedBy, vq7310emu::Closer::kEmulator);
  ASSERT_TRUE(c.closed.has_value());
  EXPECT_GE(*c.closed, c.opened);
}

TEST_F(EmulatorTest, TheDeviceRemembersACorrectLoginSentOnAConnectionClosedAtOnce) {
  DeviceScenario d;
  d.password = "s3cret!x";
  StartWith({d});
  auto login = [&](const std::string& password) {
    Fd c(Connect(d.address));
    ASSERT_GE(c.fd, 0);
    SendAll(c.fd, Form(".PASSWORD=" + password));
  };
  const std::string locked = "This unit is password protected";
  EXPECT_NE(Exchange(d.address, kLoginCheckRequest).find(locked), std::string::npos);
  login("wrong");
  ASSERT_TRUE(emulator.WaitForConnections(0, 2, 2000ms));
  EXPECT_NE(Exchange(d.address, kLoginCheckRequest).find(locked), std::string::npos);
  EXPECT_FALSE(emulator.LoggedIn(0));
  login(d.password);
  ASSERT_TRUE(emulator.WaitForConnections(0, 4, 2000ms));
  EXPECT_EQ(Exchange(d.address, kLoginCheckRequest).find(locked), std::string::npos);
  EXPECT_TRUE(emulator.LoggedIn(0));
  const std::vector<vq7310emu::LoginRecord> logins = emulator.Logins(0);
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_FALSE(logins[0].accepted);
  EXPECT_EQ(logins[1].password, d.password);
  EXPECT_TRUE(logins[1].accepted);
  EXPECT_EQ(emulator.Connections(0)[3].bytes, Form(".PASSWORD=" + d.password));
  EXPECT_TRUE(emulator.Connections(0)[3].clientEnd.has_value());
}

TEST_F(EmulatorTest, ResetsAreRecordedWithTheUncountedLineEndAndForgetTheLogin) {
  DeviceScenario d;
  d.password = "pw";
  StartWith({d});
  (void)Exchange(d.address, Form(".PASSWORD=pw"));
  ASSERT_TRUE(emulator.LoggedIn(0));
  for (const char* form : {"RESET=STAGE1", "RESET=NORMAL"}) {
    Fd c(Connect(d.address));
    ASSERT_GE(c.fd, 0);
    SendAll(c.fd, Form(form));
    std::this_thread::sleep_for(50ms);  // the wizard pauses before it closes, reading nothing
  }
  ASSERT_TRUE(emulator.WaitForConnections(0, 3, 2000ms));
  EXPECT_EQ(emulator.Resets(0), (std::vector<std::string>{"RESET=STAGE1", "RESET=NORMAL"}));
  EXPECT_EQ(emulator.Connections(0)[1].bytes.size(), 86u);
  EXPECT_FALSE(emulator.LoggedIn(0));
}

TEST_F(EmulatorTest, AnUploadIsParsedAndTheStatusPageFollowsIt) {
  DeviceScenario good;
  good.verdict = vq7310emu::UploadVerdict::kChecked;
  DeviceScenario bad = good;
  bad.address = "10.213.0.3";
  StartWith({good, bad});
  const std::string file = TestFile(465352);  // the size of the carried image
  for (const auto& [device, field] : {std::pair{0, "HTTPFILE"}, std::pair{1, "OTHER"}}) {
    const DeviceScenario& d = device == 0 ? good : bad;
    Fd c(Connect(d.address));
    ASSERT_GE(c.fd, 0);
    for (const std::string& piece : UploadPieces(file, field)) SendAll(c.fd, piece);
    ASSERT_TRUE(emulator.WaitForUploads(static_cast<std::size_t>(device), 1, 2000ms));
  }
  const vq7310emu::UploadRecord u = emulator.Uploads(0)[0];
  EXPECT_TRUE(u.parsed);
  EXPECT_EQ(u.boundary, kBoundary);
  EXPECT_EQ(u.fieldName, "HTTPFILE");
  EXPECT_EQ(u.fileName, "current");
  EXPECT_EQ(u.contentType, "application/octet-stream");
  EXPECT_EQ(u.declaredLength, 465561);
  EXPECT_EQ(u.bodyLength, 465561u);
  EXPECT_EQ(u.file, file);
  EXPECT_EQ(u.fileCrc32, vq7310emu::Crc32(file.data(), file.size()));
  EXPECT_NE(Exchange(good.address, kUploadStatusRequest).find("\"Successful\"==\"Successful\""),
            std::string::npos);
  EXPECT_EQ(emulator.Uploads(1)[0].fieldName, "OTHER");
  EXPECT_EQ(Exchange(bad.address, kUploadStatusRequest).find("\"Successful\"==\"Successful\""),
            std::string::npos);
}

TEST_F(EmulatorTest, EachVerdictShowsItsMarkers) {
  using vq7310emu::UploadVerdict;
  const std::vector<std::pair<UploadVerdict, std::string>> cases = {
      {UploadVerdict::kSuccessful, "\"Successful\"==\"Successful\""},
      {UploadVerdict::kSuccessfulUpperCase, "\"SUCCESSFUL\"==\"SUCCESSFUL\""},
      {UploadVerdict::kFailed, ""},
      {UploadVerdict::kOtherLetterCase, ""},
  };
  std::vector<DeviceScenario> devices;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    DeviceScenario d;
    d.address = "10.213.0." + std::to_string(2 + i);
    d.verdict = cases[i].first;
    devices.push_back(d);
  }
  StartWith(devices);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string page = Exchange(devices[i].address, kUploadStatusRequest);
    const bool upper = page.find("\"SUCCESSFUL\"==\"SUCCESSFUL\"") != std::string::npos;
    const bool plain = page.find("\"Successful\"==\"Successful\"") != std::string::npos;
    EXPECT_EQ(plain || upper, !cases[i].second.empty()) << i;
    if (!cases[i].second.empty()) {
      EXPECT_NE(page.find(cases[i].second), std::string::npos) << i;
    }
  }
}

TEST_F(EmulatorTest, HttpFaultsBehaveAsNamed) {
  using vq7310emu::HttpFault;
  std::vector<DeviceScenario> devices(4);
  const HttpFault faults[] = {HttpFault::kRefuse, HttpFault::kCloseWithoutData,
                              HttpFault::kNeverAnswer, HttpFault::kKeepOpen};
  for (std::size_t i = 0; i < 4; ++i) {
    devices[i].address = "10.213.0." + std::to_string(2 + i);
    devices[i].httpFault = faults[i];
  }
  StartWith(devices);
  EXPECT_EQ(Connect(devices[0].address), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_EQ(Exchange(devices[1].address, kStatusRequest), "");
  {
    Fd c(Connect(devices[2].address));
    SendAll(c.fd, kStatusRequest);
    std::string answer;
    EXPECT_FALSE(ReadUntilClosed(c.fd, &answer, 500ms));
    EXPECT_EQ(answer, "");
  }
  {
    Fd c(Connect(devices[3].address));
    SendAll(c.fd, kStatusRequest);
    std::string answer;
    EXPECT_FALSE(ReadUntilClosed(c.fd, &answer, 500ms));
    EXPECT_NE(answer.find("MAC Address:</td><td>"), std::string::npos);
  }
  ASSERT_TRUE(emulator.WaitForConnections(2, 1, 2000ms));
  EXPECT_EQ(emulator.Connections(2)[0].bytes, kStatusRequest);
  EXPECT_EQ(emulator.Connections(2)[0].closedBy, vq7310emu::Closer::kClient);
}

TEST_F(EmulatorTest, TricklesAndLateAnswersRunOnTheSystemClock) {
  SetClockRate(50);
  DeviceScenario d;
  d.trickleBytes = 100;
  d.tricklePauseMs = 1000;  // 20 ms of real time each
  d.discoveryFault = vq7310emu::DiscoveryFault::kLate;
  d.discoveryDelayMs = 10000;  // 200 ms of real time
  DeviceScenario never;
  never.address = "10.213.0.3";
  never.discoveryFault = vq7310emu::DiscoveryFault::kNever;
  StartWith({d, never});

  Fd c(Connect(d.address));
  ASSERT_GE(c.fd, 0);
  const auto start = std::chrono::steady_clock::now();
  SendAll(c.fd, kStatusRequest);
  std::string page;
  ASSERT_TRUE(ReadUntilClosed(c.fd, &page));
  const auto took = std::chrono::steady_clock::now() - start;
  const std::size_t pieces = (page.size() + 99) / 100;
  EXPECT_GE(took, (pieces - 1) * 20ms);
  EXPECT_LT(took, 5s);
  EXPECT_NE(page.find("Application Code Version"), std::string::npos);

  Fd listener(UdpSocket(kComputer, 5200));
  const auto sent = std::chrono::steady_clock::now();
  SendQuery(listener.fd, Query(kComputer, 5200));
  const std::vector<Datagram> answers = Receive(listener.fd, 2, 2000ms);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(AnswerAddress(answers[0].bytes), d.address);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 190ms);
  ASSERT_TRUE(emulator.WaitForQueries(1, 1, 1000ms));
  EXPECT_FALSE(emulator.Queries(1)[0].answered);
}

TEST_F(EmulatorTest, ThirtyDevicesInOneProcessEachAnswerForThemselves) {
  std::vector<DeviceScenario> devices(30);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    devices[i].address = "10.213.0." + std::to_string(2 + i);
    devices[i].mac[5] = static_cast<std::uint8_t>(i);
  }
  StartWith(devices);
  Fd listener(UdpSocket(kComputer, 5200));
  SendQuery(listener.fd, Query(kComputer, 5200));
  const std::vector<Datagram> answers = Receive(listener.fd, 31, 1000ms);
  ASSERT_EQ(answers.size(), 30u);
  for (const Datagram& a : answers) {
    EXPECT_EQ(AnswerAddress(a.bytes), a.source);
    const std::size_t i = a.bytes[21];
    ASSERT_LT(i, devices.size());
    EXPECT_EQ(a.source, devices[i].address);
  }
  for (std::size_t i = 0; i < devices.size(); i += 7) {
    EXPECT_NE(Exchange(devices[i].address, kStatusRequest)
                  .find("MAC Address:</td><td>" + vq7310emu::FormatMac(devices[i].mac)),
              std::string::npos);
  }
}

TEST_F(EmulatorTest, AfterAResetTheDeviceMovesAndStaysSilentForAWhile) {
  SetClockRate(20);
  DeviceScenario d;
  d.addressAfterReset = "10.213.0.9";
  d.silentAfterResetMs = 6000;  // 300 ms of real time
  StartWith({d});
  (void)Exchange(d.address, Form("RESET=NORMAL"));
  ASSERT_TRUE(emulator.WaitForResets(0, 1, 1000ms));
  const auto reset = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(50ms);
  Fd listener(UdpSocket(kComputer, 5200));
  SendQuery(listener.fd, Query(kComputer, 5200));
  EXPECT_TRUE(Receive(listener.fd, 1, 100ms).empty()) << "answered while silent";
  EXPECT_EQ(Connect("10.213.0.9"), -1);
  std::this_thread::sleep_until(reset + 400ms);
  EXPECT_EQ(Connect(d.address), -1) << "still serves the old address";
  EXPECT_EQ(emulator.CurrentAddress(0), "10.213.0.9");
  EXPECT_NE(Exchange("10.213.0.9", kStatusRequest).find("<td>10.213.0.9</td>"), std::string::npos);
  SendQuery(listener.fd, Query(kComputer, 5200));
  const std::vector<Datagram> answers = Receive(listener.fd, 1, 1000ms);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(AnswerAddress(answers[0].bytes), "10.213.0.9");
  EXPECT_EQ(answers[0].source, "10.213.0.9");
}

TEST_F(EmulatorTest, StartFailsWhenAnAddressCannotBeBound) {
  DeviceScenario elsewhere;
  elsewhere.address = "10.99.0.1";
  ASSERT_GE(emulator.AddDevice(DeviceScenario{}), 0);
  ASSERT_GE(emulator.AddDevice(elsewhere), 0);
  EXPECT_EQ(emulator.Start(), -1);
  Emulator first;
  ASSERT_GE(first.AddDevice(DeviceScenario{}), 0);
  ASSERT_EQ(first.Start(), 0);
  Emulator second;
  ASSERT_GE(second.AddDevice(DeviceScenario{}), 0);
  EXPECT_EQ(second.Start(), -1) << "a second emulator on the same address";
}

TEST(EmulatorRequests, TheEndOfARequestIsFoundAsTheWizardSendsIt) {
  const std::string upload = "POST /dummy.htm HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd";
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {kStatusRequest, kStatusRequest.size()},
      {"GET /main.htm HTTP/1.1\r\n", 0},
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 27},
      {Form("RESET=STAGE1"), 86},
      {Form("RESET=STAGE1").substr(0, 84), 84},
      {Form("RESET=STAGE1").substr(0, 80), 0},
      {upload, upload.size()},
      {"garbage", 0},
  };
  for (const auto& [request, length] : cases) {
    EXPECT_EQ(vq7310emu::CompleteRequestLength(request, request.size()), length) << request;
  }
}

}  // namespace

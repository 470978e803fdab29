#include "link/device_requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "link/link_texts.h"
#include "tests/link/link_test_support.h"

using namespace linktest;
using vq7310emu::DeviceScenario;
using vq7310emu::HttpFault;
using vq7310emu::UploadVerdict;

namespace {

using Mac = std::array<unsigned char, 6>;
constexpr Mac kDeviceMac = {0x00, 0x16, 0xE3, 0x0A, 0x0B, 0x0C};
// Put into the output before a call so that an untouched address can be told from a cleared one. A
// page without a MAC row must leave these bytes, while a MAC cell that cannot be parsed must give
// kZeroMac.
constexpr Mac kCallerMac = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
constexpr Mac kZeroMac = {};
constexpr char kCallerVersion[] = "as the caller left it";
const std::string kBanner = "RVQN430 version 0.3.18 (US)";

// The GET texts end after the Connection line, with no blank line behind it, and the byte
// comparison includes that. Here the request line and the Connection line take 24 bytes each, 48
// together; the longer page names below give 49 and 52.
constexpr char kStatusRequest[] = "GET /main.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n";
constexpr char kLoginCheckRequest[] = "GET /index.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n";
constexpr char kUploadStatusRequest[] = "GET /dnldstat.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n";
// The declared 12 bytes fit both RESET=STAGE1 and RESET=NORMAL and leave out the CRLF sent behind
// them. With this head of 72 bytes a whole reset request is 72 + 12 + 2 = 86 bytes.
constexpr char kResetHead[] =
    "POST /dummy.htm HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Length: 12\r\n\r\n";

// The run's password as the prompt leaves it: what was typed, at most kPasswordMaxLength
// characters, NUL-terminated in a buffer of kPasswordMaxBytes bytes and the NUL.
struct TypedPassword {
  explicit TypedPassword(const char* typed) { std::strncpy(bytes, typed, kPasswordMaxLength); }
  char bytes[kPasswordMaxBytes + 1] = {};
};

// The length is passed in, not computed, so that a row states it independently of the password. It
// counts ".PASSWORD=" and the password but not the closing CRLF: 10 for an empty password, 18 for
// eight characters.
std::string LoginRequest(int contentLength, const std::string& password) {
  return "POST /dummy.htm HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Length: " +
         std::to_string(contentLength) + "\r\n\r\n.PASSWORD=" + password + "\r\n";
}

// ---- The requests on the wire.

struct RequestCase {
  const char* name;
  // the operation for the run, against device 10.213.0.2, with the run's password
  std::function<void(const DeviceLink& link, const char* password)> run;
  const char* password;            // of the device and the run's
  std::vector<std::string> bytes;  // what each connection carried, in order
  std::vector<std::size_t> sizes;  // their lengths as the protocol counts them
};
void PrintTo(const RequestCase& row, std::ostream* out) {
  *out << row.name;
}

class DeviceRequestBytes : public LinkTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(DeviceRequestBytes, GoOnTheWireByteForByte) {
  const RequestCase& row = GetParam();
  DeviceScenario device;
  device.password = row.password;
  const TypedPassword typed(row.password);
  StartDevice(device);
  row.run(link_, typed.bytes);
  const auto connections = Connections(row.bytes.size());
  ASSERT_EQ(connections.size(), row.bytes.size());
  for (std::size_t i = 0; i < row.bytes.size(); ++i) {
    EXPECT_EQ(row.bytes[i].size(), row.sizes[i]) << "connection " << i;
    EXPECT_EQ(connections[i].bytes, row.bytes[i]) << "connection " << i;
    EXPECT_EQ(connections[i].bytesReceived, row.sizes[i]) << "connection " << i;
  }
}

const std::uint32_t kDevice = DeviceAddress(2);

void Query(const DeviceLink& link, const char*) {
  char version[100] = {};
  unsigned char mac[6] = {};
  int password = -1;
  int dynamic = -1;
  (void)QueryDeviceStatus(link, kDevice, version, sizeof version, mac, &password, &dynamic);
}
void AskUploadStatus(const DeviceLink& link, const char*) {
  (void)CheckUploadStatus(link, kDevice);
}
std::function<void(const DeviceLink&, const char*)> ResetTo(int mode) {
  return [mode](const DeviceLink& link, const char*) { (void)ResetDevice(link, mode, kDevice); };
}
void LogIn(const DeviceLink& link, const char* password) {
  (void)SendDevicePassword(link, kDevice, password);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, DeviceRequestBytes,
    ::testing::Values(RequestCase{"StatusPage", Query, "", {kStatusRequest}, {48}},
                      RequestCase{
                          "UploadStatusPage", AskUploadStatus, "", {kUploadStatusRequest}, {52}},
                      RequestCase{"ResetIntoUpgradeMode",
                                  ResetTo(ResetToUpgradeMode),
                                  "",
                                  {std::string(kResetHead) + "RESET=STAGE1\r\n"},
                                  {86}},
                      RequestCase{"ResetIntoNormalMode",
                                  ResetTo(ResetToNormalMode),
                                  "",
                                  {std::string(kResetHead) + "RESET=NORMAL\r\n"},
                                  {86}},
                      RequestCase{"ResetWithAnyOtherModeIsNormal",
                                  ResetTo(0),
                                  "",
                                  {std::string(kResetHead) + "RESET=NORMAL\r\n"},
                                  {86}},
                      RequestCase{"LoginWithEmptyPassword",
                                  LogIn,
                                  "",
                                  {LoginRequest(10, ""), kLoginCheckRequest},
                                  {82 + 2, 49}},
                      RequestCase{"LoginWithEightCharacters",
                                  LogIn,
                                  "secret12",
                                  {LoginRequest(18, "secret12"), kLoginCheckRequest},
                                  {92, 49}},
                      RequestCase{"LoginAsTyped",
                                  LogIn,
                                  "a b&c%20=\"d\"",
                                  {LoginRequest(22, "a b&c%20=\"d\""), kLoginCheckRequest},
                                  {82 + 2 + 12, 49}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- The status page.

struct PageCase {
  const char* name;
  const char* page;  // in tests/fixtures/pages
  int result;
  // A std::string, so that comparing it with the char array in PageOutputs compares the text; with
  // a const char* the macro would compare addresses.
  std::string version;
  Mac mac;
  int passwordRequired;
  int addressIsDynamic;
};
void PrintTo(const PageCase& row, std::ostream* out) {
  *out << row.name;
}

// Starts the outputs at recognisable values. Every row expects 0 or 1 in the two flags, so a flag
// that is never written stays at -1 and fails, while the version and MAC values let a row demand
// that they were left alone.
struct PageOutputs {
  char version[100] = {};
  Mac mac = kCallerMac;
  int passwordRequired = -1;
  int addressIsDynamic = -1;
  PageOutputs() { std::strcpy(version, kCallerVersion); }
};

void ExpectOutputs(const PageCase& row, const PageOutputs& out) {
  EXPECT_EQ(out.version, row.version);
  EXPECT_EQ(out.mac, row.mac);
  EXPECT_EQ(out.passwordRequired, row.passwordRequired);
  EXPECT_EQ(out.addressIsDynamic, row.addressIsDynamic);
}

class StatusPage : public LinkTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(StatusPage, IsReadIntoTheOutputs) {
  const PageCase& row = GetParam();
  // As an exchange leaves it: the page in a zero-filled response buffer.
  std::string buffer = FixturePage(row.page);
  ASSERT_FALSE(buffer.empty());
  // Strictly less, so that at least one zero follows the page once the buffer is filled up.
  ASSERT_LT(buffer.size(), static_cast<std::size_t>(kResponseBufferSize));
  // Taken before the resize. Afterwards size() would give the whole buffer, and the reader would
  // be told that the zero filling belongs to the page.
  const int length = static_cast<int>(buffer.size());
  buffer.resize(kResponseBufferSize, '\0');
  PageOutputs out;
  EXPECT_EQ(ReadDeviceStatusPage(buffer.data(), length, out.version, sizeof out.version,
                                 out.mac.data(), &out.passwordRequired, &out.addressIsDynamic),
            row.result);
  ExpectOutputs(row, out);
}

// A missing row keeps the caller's value, while a row with unusable content replaces it: without a
// banner row the text stays, but an empty or one-character value gives "Unknown". The long banner
// is cut to 99 characters because the 100-byte buffer needs one byte for the terminator. A page
// without scripts returns 0 and reports a required password, leaving version and MAC alone. An
// error status line does not make the reading fail.
INSTANTIATE_TEST_SUITE_P(
    Pages, StatusPage,
    ::testing::Values(
        PageCase{"MacCellBehindTheMarkerWithoutBlank", "status-page.http", 0, kBanner, kDeviceMac,
                 0, 0},
        PageCase{"MacCellBehindTheMarkerWithBlankInLowerCase",
                 "status-page-mac-with-blank-lower-case.http", 0, kBanner, kDeviceMac, 0, 0},
        PageCase{"MacCellThatIsNotSixHexNumbersGivesZeros", "status-page-mac-five-numbers.http", 0,
                 kBanner, kZeroMac, 0, 0},
        PageCase{"MacCellWithThreeDigitNumbersGivesZeros",
                 "status-page-mac-three-digit-number.http", 0, kBanner, kZeroMac, 0, 0},
        PageCase{"NoMacRowLeavesTheCallersBytes", "status-page-without-mac-row.http", 0, kBanner,
                 kCallerMac, 0, 0},
        PageCase{"EmptyBannerValueIsUnknown", "status-page-empty-banner-value.http", 0, "Unknown",
                 kDeviceMac, 0, 0},
        PageCase{"OneCharacterBannerValueIsUnknown", "status-page-one-character-banner-value.http",
                 0, "Unknown", kDeviceMac, 0, 0},
        PageCase{"BannerLongerThanTheBufferIsCut", "status-page-banner-150-characters.http", 0,
                 std::string(99, 'B'), kDeviceMac, 0, 0},
        PageCase{"NoBannerRowLeavesTheVersionText", "status-page-without-banner-row.http", 0,
                 kCallerVersion, kDeviceMac, 0, 0},
        PageCase{"OtherModelFailsButFillsTheOutputs", "status-page-other-model-dynamic.http", -1,
                 kBanner, kDeviceMac, 0, 1},
        PageCase{"PasswordSetMeansPasswordRequired", "status-page-password-set.http", 0, kBanner,
                 kDeviceMac, 1, 0},
        PageCase{"DynamicAddress", "status-page-dynamic-address.http", 0, kBanner, kDeviceMac, 0,
                 1},
        PageCase{"PageWithoutAnyScriptCountsAsPasswordProtected",
                 "status-page-without-scripts.http", 0, kCallerVersion, kCallerMac, 1, 0},
        PageCase{"ErrorStatusLineIsReadLikeAnyOther", "status-page-error-status-line.http", 0,
                 kBanner, kDeviceMac, 0, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The same reading at the end of a whole exchange with a device that serves the page.
class StatusPageFromADevice : public StatusPage {};

TEST_P(StatusPageFromADevice, IsReadIntoTheOutputs) {
  const PageCase& row = GetParam();
  DeviceScenario device;
  device.mainPageOverride = FixturePage(row.page);
  StartDevice(device);
  PageOutputs out;
  EXPECT_EQ(QueryDeviceStatus(link_, kDevice, out.version, sizeof out.version, out.mac.data(),
                              &out.passwordRequired, &out.addressIsDynamic),
            row.result);
  ExpectOutputs(row, out);
  EXPECT_TRUE(window_.Messages().empty());
  EXPECT_EQ(HttpOpenConnectionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, StatusPageFromADevice,
    ::testing::Values(PageCase{"OfTheSupportedModel", "status-page.http", 0, kBanner, kDeviceMac, 0,
                               0},
                      PageCase{"OfAnotherModel", "status-page-other-model-dynamic.http", -1,
                               kBanner, kDeviceMac, 0, 1},
                      PageCase{"WithoutAMacRow", "status-page-without-mac-row.http", 0, kBanner,
                               kCallerMac, 0, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// How a status query ended, and the model its page names.
struct EndCase {
  const char* name;
  DeviceScenario device;
  bool served;  // the emulator serves the device; false: nothing at its address
  StatusPageEnd end;
  const char* model;
};
void PrintTo(const EndCase& row, std::ostream* out) {
  *out << row.name;
}

DeviceScenario WithFault(HttpFault fault) {
  DeviceScenario device;
  device.httpFault = fault;
  return device;
}
DeviceScenario OfModel(const char* model) {
  DeviceScenario device;
  device.model = model;
  return device;
}
DeviceScenario ServingPage(const char* bytes) {
  DeviceScenario device;
  device.mainPageOverride = bytes;
  return device;
}

class StatusPageEnds : public LinkTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(StatusPageEnds, AreToldApartWithTheModelThePageNames) {
  const EndCase& row = GetParam();
  if (row.served) StartDevice(row.device);
  PageOutputs out;
  StatusPageReport report;
  (void)QueryDeviceStatus(link_, kDevice, out.version, sizeof out.version, out.mac.data(),
                          &out.passwordRequired, &out.addressIsDynamic, &report);
  EXPECT_EQ(report.end, row.end);
  EXPECT_STREQ(report.model, row.model);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StatusPageEnds,
    ::testing::Values(
        EndCase{"a page of the model names it", {}, true, StatusPageEnd::kRead, "VQ7310"},
        EndCase{"a page of another model names that one", OfModel("VQ9999"), true,
                StatusPageEnd::kRead, "VQ9999"},
        EndCase{"a model cell without its end names none",
                ServingPage("HTTP/1.1 200 OK\r\n\r\n<tr><td>Model:</td><td>VQ9999"), true,
                StatusPageEnd::kRead, ""},
        EndCase{"a model name is kept to printable characters",
                ServingPage("HTTP/1.1 200 OK\r\n\r\n<td>Model:</td><td>VQ\xff\n99</td>"), true,
                StatusPageEnd::kRead, "VQ??99"},
        EndCase{"a page without a model cell names none",
                ServingPage("HTTP/1.1 200 OK\r\n\r\n<html>Printer</html>"), true,
                StatusPageEnd::kRead, ""},
        EndCase{"a refused connection", WithFault(HttpFault::kRefuse), true,
                StatusPageEnd::kRefused, ""},
        EndCase{"nothing listening at a local address", {}, false, StatusPageEnd::kRefused, ""},
        EndCase{"a device that never answers", WithFault(HttpFault::kNeverAnswer), true,
                StatusPageEnd::kPageTimedOut, ""},
        EndCase{"a device that closes without a page", WithFault(HttpFault::kCloseWithoutData),
                true, StatusPageEnd::kPageBroken, ""},
        EndCase{"a device that resets the connection", WithFault(HttpFault::kResetAfterRequest),
                true, StatusPageEnd::kPageBroken, ""}),
    [](const auto& testCase) {
      std::string name = testCase.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

class DeviceRequests : public LinkTest {};

TEST_F(DeviceRequests, AStatusPageThatCannotBeReadTouchesNoOutput) {
  DeviceScenario device;
  device.httpFault = HttpFault::kKeepOpen;
  StartDevice(device);
  char version[100] = "kept";
  Mac mac = kCallerMac;
  int passwordRequired = -1;
  int addressIsDynamic = -1;
  EXPECT_EQ(QueryDeviceStatus(link_, kDevice, version, sizeof version, mac.data(),
                              &passwordRequired, &addressIsDynamic),
            -1);
  EXPECT_STREQ(version, "kept");
  EXPECT_EQ(mac, kCallerMac);
  EXPECT_EQ(passwordRequired, -1);
  EXPECT_EQ(addressIsDynamic, -1);
}

// ---- The login.

struct LoginCase {
  const char* name;
  const char* devicePassword;
  const char* typed;
  HttpFault fault;
  int result;
  // The expected texts in the order shown; an empty list demands that the login shows no message.
  std::vector<std::string> messages;
  std::optional<std::string> checkPage = std::nullopt;  // the bytes "GET /index.htm" gets
};
void PrintTo(const LoginCase& row, std::ostream* out) {
  *out << row.name;
}

class Login : public LinkTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(Login, EndsAsTheDeviceAnswers) {
  const LoginCase& row = GetParam();
  DeviceScenario device;
  device.password = row.devicePassword;
  device.httpFault = row.fault;
  if (row.checkPage) {
    device.pageOverrides["/index.htm"] = *row.checkPage;
  }
  StartDevice(device);
  const TypedPassword typed(row.typed);
  EXPECT_EQ(SendDevicePassword(link_, kDevice, typed.bytes), row.result);
  EXPECT_EQ(window_.Messages(), row.messages);
  EXPECT_EQ(HttpOpenConnectionCount(), 0);
}

// Success means a usable answer without a refusal, not a certain welcome text:
// CheckPageOfOtherWords passes with an HTTP/1.0 status line and one word. A refusal that was
// received wins over an exchange that never ended and gives kAccessDeniedText. An answer that is
// absent, has no status line or outgrows the buffer gives kConnectFailedText; the 12000 blanks
// make sure that a refusal pushed out of reach is not taken for a success.
INSTANTIATE_TEST_SUITE_P(
    Answers, Login,
    ::testing::Values(
        LoginCase{"RightPassword", "secret12", "secret12", HttpFault::kNone, 0, {}},
        LoginCase{"WrongPassword", "secret12", "guess", HttpFault::kNone, -1, {kAccessDeniedText}},
        LoginCase{
            "DeviceRefuses", "secret12", "secret12", HttpFault::kRefuse, -1, {kConnectFailedText}},
        LoginCase{"CheckPageNeverEnds",
                  "secret12",
                  "secret12",
                  HttpFault::kKeepOpen,
                  -1,
                  {kConnectFailedText}},
        // The refusal was seen, even though the device did not close the connection after it.
        LoginCase{"RefusalOnACheckPageThatNeverEnds",
                  "secret12",
                  "guess",
                  HttpFault::kKeepOpen,
                  -1,
                  {kAccessDeniedText}},
        LoginCase{"CheckPageClosedWithoutData",
                  "secret12",
                  "secret12",
                  HttpFault::kCloseWithoutData,
                  -1,
                  {kConnectFailedText}},
        LoginCase{"CheckPageReset",
                  "secret12",
                  "secret12",
                  HttpFault::kResetAfterRequest,
                  -1,
                  {kConnectFailedText}},
        LoginCase{"CheckPageWithoutStatusLine",
                  "",
                  "",
                  HttpFault::kNone,
                  -1,
                  {kConnectFailedText},
                  "<html><body>Welcome to the VQ7310.</body></html>\n"},
        // The refusal lies behind the bytes the buffer holds.
        LoginCase{"CheckPageLongerThanTheBuffer",
                  "",
                  "",
                  HttpFault::kNone,
                  -1,
                  {kConnectFailedText},
                  "HTTP/1.1 200 OK\r\n\r\n<html>" + std::string(12000, ' ') +
                      "<p>This unit is password protected.</p></html>\n"},
        LoginCase{"CheckPageOfOtherWords",
                  "",
                  "",
                  HttpFault::kNone,
                  0,
                  {},
                  "HTTP/1.0 200 OK\r\n\r\nWelcome"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The pause observer below captures nothing, so it reaches the fixture's emulator through this
// pointer, which has to be set before the login starts to pause.
vq7310emu::Emulator* g_goneAtPause = nullptr;

TEST_F(DeviceRequests, ALoginWhoseCheckCannotConnectShowsTheConnectMessage) {
  // The device goes away during the pause between the form and the check.
  DeviceScenario device;
  device.password = "secret12";
  StartDevice(device);
  g_goneAtPause = &emulator_;
  SetPauseObserver([](std::uint32_t) {
    (void)g_goneAtPause->WaitForConnections(0, 1, std::chrono::seconds(5));
    g_goneAtPause->Stop();
  });
  const TypedPassword typed("secret12");
  EXPECT_EQ(SendDevicePassword(link_, kDevice, typed.bytes), -1);
  EXPECT_EQ(window_.Messages(), std::vector<std::string>{kConnectFailedText});
  EXPECT_EQ(emulator_.Connections(0).size(), 1u) << "only the form went out";
  EXPECT_EQ(emulator_.Logins(0).size(), 1u);
  EXPECT_EQ(HttpOpenConnectionCount(), 0);
}

TEST_F(DeviceRequests, LoginClosesTheFirstConnectionPausesAndChecksOnAFreshOne) {
  SetClockRate(5);  // a pause long enough to be seen between the two connections
  DeviceScenario device;
  device.password = "secret12";
  StartDevice(device);
  const TypedPassword typed("secret12");
  EXPECT_EQ(SendDevicePassword(link_, kDevice, typed.bytes), 0);
  EXPECT_TRUE(emulator_.LoggedIn(0));
  const auto pauses = PauseLog::All();
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].milliseconds, kLoginPauseMs);
  EXPECT_FALSE(pauses[0].connected) << "closed at once, before the pause";
  const auto connections = Connections(2);
  ASSERT_EQ(connections.size(), 2u);
  ASSERT_TRUE(connections[0].clientEnd.has_value());
  EXPECT_EQ(connections[0].closedBy, vq7310emu::Closer::kClient);
  EXPECT_GE(SystemSeconds(connections[1].opened - *connections[0].clientEnd), 0.15);
  EXPECT_EQ(connections[1].requestLine, "GET /index.htm HTTP/1.1");
}

// ---- Resets.

TEST_F(DeviceRequests, AResetIsSentThenTheConnectionStaysOpenForTheResetPause) {
  StartDevice();
  EXPECT_EQ(ResetDevice(link_, ResetToUpgradeMode, kDevice), 0);
  const auto pauses = PauseLog::All();
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].milliseconds, kResetPauseMs);
  EXPECT_TRUE(pauses[0].connected) << "the pause comes before the close";
  ASSERT_TRUE(emulator_.WaitForResets(0, 1, std::chrono::seconds(5)));
  EXPECT_EQ(emulator_.Resets(0), std::vector<std::string>{"RESET=STAGE1"});
  EXPECT_EQ(HttpOpenConnectionCount(), 0);
}

TEST_F(DeviceRequests, AResetToADeviceThatDoesNotAnswerFailsAfterTheTimeLimitAndStillPauses) {
  UnansweredAddress silent("10.213.0.3");
  ASSERT_TRUE(silent.Ready());
  const auto start = SteadyClock::now();
  EXPECT_EQ(ResetDevice(link_, ResetToNormalMode, DeviceAddress(3)), -1);
  const auto pauses = PauseLog::All();
  ASSERT_EQ(pauses.size(), 1u);
  EXPECT_EQ(pauses[0].milliseconds, kResetPauseMs);
  EXPECT_GE(SystemSeconds(pauses[0].at - start), kConnectTimeoutSeconds - 1.0);
  EXPECT_TRUE(window_.Messages().empty());
}

// ---- The upload status.

struct VerdictCase {
  const char* name;
  UploadVerdict verdict;
  int result;
  // Separates two failures that both return -1: false when the device answered that the upload
  // failed, true when no usable answer arrived.
  bool noAnswer;
  HttpFault fault = HttpFault::kNone;
  std::optional<std::string> page = std::nullopt;  // the bytes "GET /dnldstat.htm" gets
};
void PrintTo(const VerdictCase& row, std::ostream* out) {
  *out << row.name;
}

class UploadStatus : public LinkTest, public ::testing::WithParamInterface<VerdictCase> {};

TEST_P(UploadStatus, IsReadFromTheSuccessMarkers) {
  const VerdictCase& row = GetParam();
  DeviceScenario device;
  device.verdict = row.verdict;
  device.httpFault = row.fault;
  if (row.page) {
    device.pageOverrides["/dnldstat.htm"] = *row.page;
  }
  StartDevice(device);
  bool noAnswer = !row.noAnswer;
  EXPECT_EQ(CheckUploadStatus(link_, kDevice, &noAnswer), row.result);
  EXPECT_EQ(noAnswer, row.noAnswer);
  EXPECT_TRUE(window_.Messages().empty());
}

// A complete answer with its own status line. The row without a status line cuts it at the first
// '<', index 19, which drops the 15 characters of "HTTP/1.1 200 OK" and the two line ends.
const std::string kFailedStatusPage =
    "HTTP/1.1 200 OK\r\n\r\n<script>if(\"Failed\"==\"Successful\")</script>";

// The marker counts in two spellings, and another letter case is a plain failure. A success page
// whose connection never ends still gives -1 with noAnswer set, so the marker does not rescue an
// unfinished exchange. A finished one is different: the marker without a status line gives 0,
// whereas a failed page without a status line counts as no answer. FailedPageOfItsOwn is the
// counterpart to the cut and the overlong page, showing that the same text is a valid failure when
// it arrives whole.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, UploadStatus,
    ::testing::Values(
        VerdictCase{"Successful", UploadVerdict::kSuccessful, 0, false},
        VerdictCase{"SuccessfulInUpperCase", UploadVerdict::kSuccessfulUpperCase, 0, false},
        VerdictCase{"Failed", UploadVerdict::kFailed, -1, false},
        VerdictCase{"OtherLetterCase", UploadVerdict::kOtherLetterCase, -1, false},
        VerdictCase{"SuccessfulPageThatNeverEnds", UploadVerdict::kSuccessful, -1, true,
                    HttpFault::kKeepOpen},
        VerdictCase{"ClosedWithoutData", UploadVerdict::kFailed, -1, true,
                    HttpFault::kCloseWithoutData},
        VerdictCase{"ResetAfterTheRequest", UploadVerdict::kFailed, -1, true,
                    HttpFault::kResetAfterRequest},
        VerdictCase{"FailedPageWithoutStatusLine", UploadVerdict::kFailed, -1, true,
                    HttpFault::kNone, kFailedStatusPage.substr(kFailedStatusPage.find('<'))},
        VerdictCase{"FailedPageLongerThanTheBuffer", UploadVerdict::kFailed, -1, true,
                    HttpFault::kNone, kFailedStatusPage + std::string(12000, ' ')},
        VerdictCase{"FailedPageOfItsOwn", UploadVerdict::kFailed, -1, false, HttpFault::kNone,
                    kFailedStatusPage},
        VerdictCase{"SuccessMarkerWithoutStatusLine", UploadVerdict::kFailed, 0, false,
                    HttpFault::kNone, "if(\"Successful\"==\"Successful\")"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(DeviceRequests, AnUploadStatusThatCannotBeReadFails) {
  DeviceScenario device;
  device.httpFault = HttpFault::kRefuse;
  StartDevice(device);
  EXPECT_EQ(CheckUploadStatus(link_, kDevice), -1);
  bool noAnswer = false;
  EXPECT_EQ(CheckUploadStatus(link_, kDevice, &noAnswer), -1);
  EXPECT_TRUE(noAnswer);
  EXPECT_TRUE(window_.Messages().empty());
}

}  // namespace

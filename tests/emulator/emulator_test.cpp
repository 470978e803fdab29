// The emulator, seen from outside through plain sockets, as the wizard's link code sees it.
#include "tools/emulator/emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tests/emulator/emulator_test_support.h"
#include "tools/emulator/http_request.h"
#include "tools/emulator/inventory.h"
#include "tools/emulator/options.h"

namespace {

using namespace emutest;

// A failed load marks the test failed but does not stop it: EXPECT_TRUE lets the function go on
// and return whatever `bytes` holds, where ASSERT_TRUE would not compile in a function that
// returns a value. A later mismatch in the same test may therefore only follow from a missing
// fixture, so read the first failure first.
std::string Fixture(const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(vq7310emu::LoadFileBytes(std::string(VQ7310_FIXTURES_DIR) + "/" + name, &bytes))
      << name;
  return bytes;
}

// The same file as unsigned bytes, the form in which datagrams are compared and answerOverride is
// set; page overrides take the string from Fixture instead.
std::vector<std::uint8_t> FixtureBytes(const std::string& name) {
  const std::string bytes = Fixture(name);
  return {bytes.begin(), bytes.end()};
}

// The query leaves from port 6001 but names port 5200 inside itself. Two separate sockets are
// needed to tell the two apart: with one socket, an answer sent back to the query's source would
// look just as right.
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
  // Two answers are asked for though one is expected, so that a duplicate shows up in the count
  // instead of staying unread in the socket.
  const std::vector<Datagram> answers = Receive(listener.fd, 2, 1000ms);
  ASSERT_EQ(answers.size(), 1u);
  const std::vector<std::uint8_t>& a = answers[0].bytes;
  ASSERT_GE(a.size(), 24u);
  EXPECT_EQ(AnswerAddress(a), "10.213.0.2");
  // Bytes 16 to 21 of an answer carry the device's MAC address; the end iterator at 22 is
  // exclusive. The size check above has to come first, or a short answer would be read past its
  // end.
  EXPECT_EQ(std::vector<std::uint8_t>(a.begin() + 16, a.begin() + 22),
            std::vector<std::uint8_t>(d.mac.begin(), d.mac.end()));
  EXPECT_EQ(answers[0].source, "10.213.0.2");
  EXPECT_TRUE(Receive(sender.fd, 1, 200ms).empty()) << "the answer went to the query's source";
  // The query's record is awaited before it is indexed: the emulator keeps it on its own side, and
  // Queries(0)[0] needs at least one entry to be there.
  ASSERT_TRUE(emulator.WaitForQueries(0, 1, 1000ms));
  EXPECT_EQ(emulator.Queries(0)[0].bytes, query);
}

// One device sends a single 23-byte answer and the other sends its answer 50 times, so 51
// datagrams are due. Receive is asked for 60, which leaves room for surplus copies to be seen and
// to fail the count.
TEST_F(EmulatorTest, AnswerOverridesFromFilesAreSentByteForByteAndAFloodAsOftenAsAsked) {
  DeviceScenario shortAnswer;
  shortAnswer.answerOverride = FixtureBytes("answers/answer-short-23-bytes.bin");
  DeviceScenario flood;
  flood.address = "10.213.0.3";
  flood.answerOverride = FixtureBytes("answers/answer-names-10.213.0.9-for-0016E30A0B0C.bin");
  flood.answerCopies = 50;
  StartWith({shortAnswer, flood});
  Fd listener(UdpSocket(kComputer, 5200));
  SendQuery(listener.fd, Query(kComputer, 5200));
  const std::vector<Datagram> answers = Receive(listener.fd, 60, 1000ms);
  ASSERT_EQ(answers.size(), 51u);
  std::size_t fromFlood = 0;
  for (const Datagram& a : answers) {
    if (a.source == flood.address) {
      ++fromFlood;
      EXPECT_EQ(a.bytes, *flood.answerOverride);
      EXPECT_EQ(AnswerAddress(a.bytes), "10.213.0.9");
    } else {
      EXPECT_EQ(a.bytes, *shortAnswer.answerOverride);
    }
  }
  EXPECT_EQ(fromFlood, 50u);
}

// One scenario and what its status page must and must not contain. The marker lists are searched
// for in the raw page text, while `version` is compared with what ReadStatus makes of that same
// page.
struct PageCase {
  const char* name;
  // A plain function pointer, so only lambdas that capture nothing fit here. It receives a default
  // scenario whose address is already set and changes just what the case is about.
  void (*shape)(DeviceScenario*);
  std::vector<std::string> present;
  std::vector<std::string> absent;
  std::string version;  // as the wizard reads it
};

TEST_F(EmulatorTest, TheStatusPageCarriesTheMarkersOfItsScenario) {
  const std::vector<PageCase> cases = {
      {"default",
       [](DeviceScenario*) {},
       {"MAC Address:</td><td>00:16:E3:0A:0B:0C", "VQ7310",
        "if(\"\"==\"Y\")document.write(\"Password"},
       {"(Dynamic)", "MAC Address: </td>"},
       "RVQN430 version 0.3.18 (US)"},
      {"blank marker",
       [](DeviceScenario* s) { s->macMarker = vq7310emu::MacMarker::kWithBlank; },
       {"MAC Address: </td><td>00:16:E3:0A:0B:0C"},
       {"MAC Address:</td>"},
       "RVQN430 version 0.3.18 (US)"},
      {"odd MAC cell and dynamic address",
       [](DeviceScenario* s) {
         // The cell is free text, not a formatted MAC address: these three groups with dashes must
         // reach the page unchanged.
         s->macCell = "00-16-E3";
         s->dynamicAddress = true;
       },
       {"MAC Address:</td><td>00-16-E3</td>", "(Dynamic)"},
       {},
       "RVQN430 version 0.3.18 (US)"},
      {"no MAC row, no banner row",
       [](DeviceScenario* s) {
         // Two rows are taken out at once, and each must leave no trace of its label; the model
         // name must still be there, which shows that the rest of the page survives.
         s->macRow = false;
         s->banner.reset();
       },
       {"VQ7310"},
       {"MAC Address", "Application Code Version"},
       ""},
      {"one-character banner value",
       [](DeviceScenario* s) { s->bannerValue = "x"; },
       {},
       {},
       "Unknown"},
      {"empty banner value", [](DeviceScenario* s) { s->bannerValue = ""; }, {}, {}, "Unknown"},
      {"another model and a password",
       [](DeviceScenario* s) {
         s->model = "VQ7200";
         s->password = "pw";
         // The two blanks before 0.3.19 belong to the banner. The expected version repeats them,
         // so code that squeezes runs of blanks, in the page or in its reader, fails this case.
         s->banner = "RVQN430 version 2.1 (Zel  0.3.19)";
       },
       {"VQ7200"},
       {"VQ7310", "if(\"\"==\"Y\")"},
       "RVQN430 version 2.1 (Zel  0.3.19)"},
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
    // rfind with start position 0 can match only at the very beginning, so this is a test for a
    // prefix: the status line has to come first, not merely somewhere in the page.
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    for (const std::string& marker : cases[i].present)
      EXPECT_NE(page.find(marker), std::string::npos) << marker;
    for (const std::string& marker : cases[i].absent)
      EXPECT_EQ(page.find(marker), std::string::npos) << marker;
    // This goes through ReadStatus and so covers page and reader together: a banner value of the
    // single character x comes back as "Unknown", not as x.
    EXPECT_EQ(ReadStatus(page).version, cases[i].version);
  }
}

TEST_F(EmulatorTest,
       OverriddenPagesAreAnsweredByteForByteAndAGetWithoutAnEmptyLineIsRecordedAsSent) {
  DeviceScenario d;
  // The override replaces the whole answer, status line included, which is why it can carry a 500
  // and a table cell that is never closed. Nothing is added to it, no header and no length.
  d.mainPageOverride = std::string("HTTP/1.1 500 Oops\r\n\r\nMAC Address:</td><td>x");
  d.pageOverrides["/dnldstat.htm"] = Fixture("answers/answer-short-23-bytes.bin");
  d.pageOverrides["/other.htm"] = "HTTP/1.1 200 OK\r\n\r\nhere";
  StartWith({d});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Exchange(d.address, kStatusRequest), *d.mainPageOverride);
  // The bound shows that the emulator recognises the request as complete from its bytes alone. If
  // it waited for silence on the connection to decide, the answer would still be right but would
  // come too late.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms) << "answered only after a quiet gap";
  ASSERT_TRUE(emulator.WaitForConnections(0, 1, 2000ms));
  const vq7310emu::ConnectionRecord c = emulator.Connections(0)[0];
  EXPECT_EQ(c.bytes, kStatusRequest);
  EXPECT_EQ(c.requestLine, "GET /main.htm HTTP/1.1");
  EXPECT_EQ(c.closedBy, vq7310emu::Closer::kEmulator);
  // `closed` is optional and stays unset until the connection is over, so it has to be checked
  // before the next line dereferences it.
  ASSERT_TRUE(c.closed.has_value());
  EXPECT_GE(*c.closed, c.opened);
  EXPECT_EQ(Exchange(d.address, kUploadStatusRequest), d.pageOverrides["/dnldstat.htm"]);
  EXPECT_EQ(Exchange(d.address, "GET /other.htm HTTP/1.1\r\n\r\n"), "HTTP/1.1 200 OK\r\n\r\nhere");
  // An override covers only its own path: the login check is not among them and still gets the
  // page made from the scenario.
  EXPECT_NE(Exchange(d.address, kLoginCheckRequest).find("Welcome"), std::string::npos);
}

// The login form is sent and the connection closed without reading an answer, so the client gets
// no sign that the form was handled. The waits on the number of connections stand in for that
// sign; without them the next check could run before the login was judged.
TEST_F(EmulatorTest, TheDeviceRemembersACorrectLoginSentOnAConnectionClosedAtOnce) {
  DeviceScenario d;
  d.password = "s3cret!x";
  StartWith({d});
  // The Fd closes the connection when the lambda ends, right after the send. ASSERT_GE leaves only
  // the lambda, not the test, so after a failed connect the test goes on and its later
  // expectations fail as well.
  auto login = [&](const std::string& password) {
    Fd c(Connect(d.address));
    ASSERT_GE(c.fd, 0);
    SendAll(c.fd, Form(".PASSWORD=" + password));
  };
  const std::string locked = "This unit is password protected";
  EXPECT_NE(Exchange(d.address, kLoginCheckRequest).find(locked), std::string::npos);
  login("wrong");
  // Connections are counted from Start on and include the checks: the first check is number 1 and
  // the wrong login number 2, then the second check is 3 and the right login 4. An added Exchange
  // shifts each later count and index.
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
  // Index 3 is the fourth connection, the one with the correct password. Its bytes are recorded in
  // full, and clientEnd shows that the emulator noticed the client closing.
  EXPECT_EQ(emulator.Connections(0)[3].bytes, Form(".PASSWORD=" + d.password));
  EXPECT_TRUE(emulator.Connections(0)[3].clientEnd.has_value());
}

// Like a device's single web server, the emulator takes requests in the order their
// connections came, so a check page asked for right after a login form sees that login however
// the emulator's threads are scheduled; a connection that sends nothing holds the others only
// for a while.
TEST_F(EmulatorTest, RequestsAreTakenInTheOrderTheirConnectionsCame) {
  DeviceScenario d;
  d.password = "s3cret!x";
  StartWith({d});
  const std::string locked = "This unit is password protected";
  {
    // The form's connection comes first but stays quiet, while the check's connection comes second
    // and sends at once. An emulator that served whoever sends first would answer the check before
    // the login and show the locked page.
    Fd form(Connect(d.address));
    ASSERT_GE(form.fd, 0);
    Fd check(Connect(d.address));
    ASSERT_GE(check.fd, 0);
    SendAll(check.fd, kLoginCheckRequest);
    // The pause gives the emulator time to answer the check out of turn. Without it the form would
    // arrive almost at once and a wrong order could go unnoticed.
    std::this_thread::sleep_for(100ms);
    SendAll(form.fd, Form(".PASSWORD=" + d.password));
    std::string answer;
    EXPECT_TRUE(ReadUntilClosed(check.fd, &answer));
    EXPECT_NE(answer.find("Welcome"), std::string::npos);
    EXPECT_EQ(answer.find(locked), std::string::npos);
  }
  ASSERT_TRUE(emulator.WaitForConnections(0, 2, 2000ms));
  Fd silent(Connect(d.address));
  ASSERT_GE(silent.fd, 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(Exchange(d.address, kStatusRequest).find("MAC Address"), std::string::npos);
  // The silent connection stands ahead of this request, so the measured time includes however long
  // the emulator is willing to wait for it. That patience has to stay well below 4 seconds for the
  // test to hold.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4000ms);
}

// Connection 0 carries the login and connections 1 and 2 the two resets. The login is asserted
// before the resets are sent, since otherwise the final check for a forgotten login would also
// pass if it had never been accepted.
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
  // Only the reset forms are listed, in the order they were sent; the password form from
  // connection 0 must not appear among them.
  EXPECT_EQ(emulator.Resets(0), (std::vector<std::string>{"RESET=STAGE1", "RESET=NORMAL"}));
  // The form is 86 bytes as sent, but its request is already complete at 84. The last two bytes
  // are a line end that Content-Length leaves out, and the record must hold them too.
  EXPECT_EQ(emulator.Connections(0)[1].bytes.size(), 86u);
  EXPECT_FALSE(emulator.LoggedIn(0));
}

TEST_F(EmulatorTest, AnUploadIsParsedAndTheStatusPageFollowsIt) {
  DeviceScenario good;
  // With kChecked the upload status page depends on what was uploaded. Both devices share this
  // setting and differ only in the field name they receive, so the missing success marker on the
  // second one can come only from that name.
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
    // The wait happens inside the loop body, while `c` is still open. The upload must therefore be
    // recorded once its bytes are in, without the client having to close first.
    ASSERT_TRUE(emulator.WaitForUploads(static_cast<std::size_t>(device), 1, 2000ms));
  }
  const vq7310emu::UploadRecord u = emulator.Uploads(0)[0];
  EXPECT_TRUE(u.parsed);
  EXPECT_EQ(u.boundary, kBoundary);
  EXPECT_EQ(u.fieldName, "HTTPFILE");
  EXPECT_EQ(u.fileName, "current");
  EXPECT_EQ(u.contentType, "application/octet-stream");
  // The body is the file's 465352 bytes plus 209 bytes of multipart framing, 465561 in all. A
  // different boundary, field name or file name length changes this number even though the file
  // stays the same.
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

// A success marker is a script comparison with the same word on both sides, so it is looked for as
// a whole. Cases listed without marker text expect neither spelling, which includes the verdict in
// another letter case.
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
    // This only tells success from failure and accepts either spelling. The check below it pins
    // the spelling: a page with just the upper-case marker would pass here for kSuccessful but
    // fail there.
    EXPECT_EQ(plain || upper, !cases[i].second.empty()) << i;
    if (!cases[i].second.empty()) {
      EXPECT_NE(page.find(cases[i].second), std::string::npos) << i;
    }
  }
}

TEST_F(EmulatorTest, HttpFaultsBehaveAsNamed) {
  using vq7310emu::HttpFault;
  std::vector<DeviceScenario> devices(5);
  // The order matters: faults[i] goes to devices[i], and the checks below address the devices by
  // these numbers, 0 for the refusal up to 4 for the reset.
  const HttpFault faults[] = {HttpFault::kRefuse, HttpFault::kCloseWithoutData,
                              HttpFault::kNeverAnswer, HttpFault::kKeepOpen,
                              HttpFault::kResetAfterRequest};
  for (std::size_t i = 0; i < 5; ++i) {
    devices[i].address = "10.213.0." + std::to_string(2 + i);
    devices[i].httpFault = faults[i];
  }
  StartWith(devices);
  // errno is read by the very next statement, since any call in between could overwrite it.
  // Connect reports failure as -1 and leaves the reason there.
  EXPECT_EQ(Connect(devices[0].address), -1);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_EQ(Exchange(devices[1].address, kStatusRequest), "");
  {
    Fd c(Connect(devices[2].address));
    SendAll(c.fd, kStatusRequest);
    std::string answer;
    // False means that the 500 ms ran out with the connection still open. Whatever arrived until
    // then is kept in `answer`, which is what separates this device, with nothing, from the next
    // one, which sends its page and then stays open.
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
  {
    Fd c(Connect(devices[4].address));
    SendAll(c.fd, kStatusRequest);
    // poll first waits for the reset to arrive, for at most 3 seconds, so that recv cannot block
    // forever. A reset makes recv return -1 with ECONNRESET, where an orderly close would return
    // 0.
    pollfd p{c.fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 3000), 1);
    char byte = 0;
    EXPECT_EQ(recv(c.fd, &byte, 1, 0), -1);
    EXPECT_EQ(errno, ECONNRESET);
  }
  ASSERT_TRUE(emulator.WaitForConnections(2, 1, 2000ms));
  EXPECT_EQ(emulator.Connections(2)[0].bytes, kStatusRequest);
  // The device never answers, so the connection ends only when the Fd above leaves its block. That
  // block is needed: with the connection still open there would be no closing by the client to
  // record.
  EXPECT_EQ(emulator.Connections(2)[0].closedBy, vq7310emu::Closer::kClient);
  ASSERT_TRUE(emulator.WaitForConnections(4, 1, 2000ms));
  EXPECT_EQ(emulator.Connections(4)[0].bytes, kStatusRequest);
  EXPECT_EQ(emulator.Connections(4)[0].bytesSent, 0u);
  EXPECT_EQ(emulator.Connections(4)[0].closedBy, vq7310emu::Closer::kEmulator);
}

TEST_F(EmulatorTest, TricklesAndLateAnswersRunOnTheSystemClock) {
  // The scenario's times count on the system clock, here running 50 times as fast, while the test
  // measures with steady_clock in real time. The rate is set before the devices start.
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
  // Rounds up to whole pieces: a page of 250 bytes gives (250 + 99) / 100 = 3. Three pieces have
  // two pauses between them, hence the `pieces - 1` below, which would make at least 40 ms.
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
  // A device that never answers still records the query, marked as unanswered, so a test can tell
  // silence from a query that did not arrive.
  EXPECT_FALSE(emulator.Queries(1)[0].answered);
}

TEST_F(EmulatorTest, ThirtyDevicesInOneProcessEachAnswerForThemselves) {
  std::vector<DeviceScenario> devices(30);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    devices[i].address = "10.213.0." + std::to_string(2 + i);
    // Only the last byte of the MAC address differs between devices. It comes back as byte 21 of
    // the answer, which lets the loop below find the device that should have sent it; this works
    // for up to 256 devices.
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
  // A sample is enough for the pages: the step of 7 visits devices 0, 7, 14, 21 and 28.
  for (std::size_t i = 0; i < devices.size(); i += 7) {
    EXPECT_NE(Exchange(devices[i].address, kStatusRequest)
                  .find("MAC Address:</td><td>" + vq7310emu::FormatMac(devices[i].mac)),
              std::string::npos);
  }
}

// In real time the silence lasts 6000 / 20 = 300 ms. The first query goes out about 50 ms after
// the reset and is watched for 100 ms, well inside the silence; the second part starts at 400 ms,
// about 100 ms after its end. Changing the clock rate or one of the delays means checking all of
// these together.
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
  // While silent the device is not reachable at its new address either; the move shows only once
  // the silence is over.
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

// One address that cannot be bound makes Start fail for the whole emulator, even though the other
// device's address is available.
TEST_F(EmulatorTest, StartFailsWhenAnAddressCannotBeBound) {
  DeviceScenario elsewhere;
  elsewhere.address = "10.99.0.1";
  ASSERT_GE(emulator.AddDevice(DeviceScenario{}), 0);
  ASSERT_GE(emulator.AddDevice(elsewhere), 0);
  EXPECT_EQ(emulator.Start(), -1);
  Emulator first;
  ASSERT_GE(first.AddDevice(DeviceScenario{}), 0);
  // This device has the same default address as the first one of the failed emulator, which still
  // exists. Starting here succeeds only if the failed Start did not keep that address.
  ASSERT_EQ(first.Start(), 0);
  Emulator second;
  ASSERT_GE(second.AddDevice(DeviceScenario{}), 0);
  EXPECT_EQ(second.Start(), -1) << "a second emulator on the same address";
}

TEST_F(EmulatorTest, InUpgradeModeTheDeviceServesAndAnswersAtItsNewAddressAndThenRunsTheNewImage) {
  DeviceScenario d;
  d.addressAfterReset = "10.213.0.9";
  // The move is tied to the reset into upgrade mode, so RESET=STAGE1 triggers it. The later
  // RESET=NORMAL causes no further move, and the last page is read at the same new address.
  d.moveOnReset = vq7310emu::ResetKind::kUpgradeMode;
  StartWith({d});
  Reset(emulator, 0, d.address, "RESET=STAGE1");
  EXPECT_EQ(emulator.CurrentMode(0), vq7310emu::DeviceMode::kUpgradeMode);
  const std::string moved = "10.213.0.9";
  // The mode has already changed when the move may still be under way, so the address is polled,
  // for up to 100 tries of 10 ms or about one second. The assertion after the loop turns a timeout
  // into a failure.
  for (int tries = 0; tries < 100 && emulator.CurrentAddress(0) != moved; ++tries) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(emulator.CurrentAddress(0), moved);
  const StatusReading before = ReadStatus(Exchange(moved, kStatusRequest));
  EXPECT_EQ(before.version, "RVQN430 version 0.3.18 (US)");
  EXPECT_EQ(before.mac, d.mac);
  Fd listener(UdpSocket(kComputer, 5200));
  SendQuery(listener.fd, Query(kComputer, 5200));
  const std::vector<Datagram> answers = Receive(listener.fd, 1, 1000ms);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(AnswerAddress(answers[0].bytes), moved);

  Upload(emulator, 0, moved, ImageWithVersion("0.3.19"));
  EXPECT_EQ(ReadStatus(Exchange(moved, kStatusRequest)).version, "RVQN430 version 0.3.18 (US)")
      << "runs the new image before the reboot into normal mode";
  Reset(emulator, 0, moved, "RESET=NORMAL");
  EXPECT_EQ(emulator.CurrentMode(0), vq7310emu::DeviceMode::kNormal);
  const StatusReading after = ReadStatus(Exchange(moved, kStatusRequest));
  EXPECT_EQ(after.version, "RVQN430 version 0.3.19 (US)");
  EXPECT_EQ(after.model, 0);
  // The installed version belongs to the running device, not to its description: the page now
  // shows 0.3.19, while the scenario handed to StartWith must read back with its old banner.
  EXPECT_EQ(emulator.Scenario(0).banner, d.banner) << "the scenario itself is kept";
}

// One upload followed by resets, and the banner the device must show afterwards. In the cases
// where nothing gets installed, that is still the default 0.3.18.
struct InstallCase {
  const char* name;
  // May be null, which leaves the default scenario as it is; the test checks before calling.
  void (*shape)(DeviceScenario*);
  std::string headerVersion;
  std::string field;
  std::vector<std::string> resetsAfterUpload;
  std::string banner;  // shown at the end
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InstallCase. Without it, a failing case would be printed as the raw bytes of the struct.
void PrintTo(const InstallCase& c, std::ostream* out) {
  *out << c.name;
}

class Install : public EmulatorTest, public ::testing::WithParamInterface<InstallCase> {};

// The upload comes first and then the resets in their listed order, because an uploaded version
// takes effect only at a later RESET=NORMAL. The outcome is read twice, from the served page and
// from the emulator itself, and the two must agree.
TEST_P(Install, TheDeviceRunsTheUploadedVersionOnlyAfterAWholeUploadAndTheRebootIntoNormalMode) {
  const InstallCase& c = GetParam();
  DeviceScenario d;
  if (c.shape) c.shape(&d);
  StartWith({d});
  Upload(emulator, 0, d.address, ImageWithVersion(c.headerVersion), c.field);
  for (const std::string& form : c.resetsAfterUpload) Reset(emulator, 0, d.address, form);
  EXPECT_EQ(ReadStatus(Exchange(d.address, kStatusRequest)).version, c.banner);
  EXPECT_EQ(emulator.CurrentBanner(0), c.banner);
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores, without blanks. In the cut version, the first fifteen characters of
// 0.3.19-release-candidate are 0.3.19-release-, which is why the expected banner ends in a dash
// before (US).
INSTANTIATE_TEST_SUITE_P(
    Cases, Install,
    ::testing::Values(InstallCase{"installed",
                                  nullptr,
                                  "0.3.19",
                                  "HTTPFILE",
                                  {"RESET=NORMAL"},
                                  "RVQN430 version 0.3.19 (US)"},
                      InstallCase{"version_cut_to_fifteen_characters",
                                  nullptr,
                                  "0.3.19-release-candidate",
                                  "HTTPFILE",
                                  {"RESET=NORMAL"},
                                  "RVQN430 version 0.3.19-release- (US)"},
                      InstallCase{"unknown_version_device_installs",
                                  [](DeviceScenario* s) { s->banner.reset(); },
                                  "0.4.0",
                                  "HTTPFILE",
                                  {"RESET=NORMAL"},
                                  "RVQN430 version 0.4.0 (US)"},
                      InstallCase{"install_fails_silently",
                                  [](DeviceScenario* s) { s->installFails = true; },
                                  "0.3.19",
                                  "HTTPFILE",
                                  {"RESET=NORMAL"},
                                  "RVQN430 version 0.3.18 (US)"},
                      InstallCase{
                          "device_reports_the_upload_failed",
                          [](DeviceScenario* s) { s->verdict = vq7310emu::UploadVerdict::kFailed; },
                          "0.3.19",
                          "HTTPFILE",
                          {"RESET=NORMAL"},
                          "RVQN430 version 0.3.18 (US)"},
                      InstallCase{"upload_in_another_field",
                                  nullptr,
                                  "0.3.19",
                                  "OTHER",
                                  {"RESET=NORMAL"},
                                  "RVQN430 version 0.3.18 (US)"},
                      InstallCase{"header_without_a_version",
                                  nullptr,
                                  "",
                                  "HTTPFILE",
                                  {"RESET=NORMAL"},
                                  "RVQN430 version 0.3.18 (US)"},
                      InstallCase{"no_reboot_into_normal_mode",
                                  nullptr,
                                  "0.3.19",
                                  "HTTPFILE",
                                  {"RESET=STAGE1"},
                                  "RVQN430 version 0.3.18 (US)"}),
    [](const ::testing::TestParamInfo<InstallCase>& item) { return item.param.name; });

TEST_F(EmulatorTest, TheInventoryPlaysWhatEachOfItsDevicesClaims) {
  SetClockRate(20);  // the late answer comes 200 ms late
  const std::vector<vq7310emu::InventoryDevice> inventory = vq7310emu::Inventory("10.213.0.2");
  std::vector<DeviceScenario> devices;
  // Only the scenarios are passed on, in the inventory's order, so devices[i], inventory[i] and
  // expected[i] describe the same device in the checks below.
  for (const auto& d : inventory) devices.push_back(d.scenario);
  StartWith(devices);
  Fd listener(UdpSocket(kComputer, 5200));
  SendQuery(listener.fd, Query(kComputer, 5200));
  // The 600 ms window has to outlast the late device's 200 ms. Asking for one answer more than
  // there are devices lets a surplus one break the count.
  const std::vector<Datagram> answers = Receive(listener.fd, devices.size() + 1, 600ms);
  ASSERT_EQ(answers.size(), devices.size());

  // What a reader must find for one role. pageMacMatches compares the MAC address in the discovery
  // answer with the one on the status page, which differ only for fails-probe; a model of -1
  // stands for a page whose model was not recognised.
  struct Expected {
    std::string role;
    int model;
    std::string version;
    int passwordRequired;
    bool pageMacMatches;
    bool acceptedPrefix;
  };
  const std::vector<Expected> expected = {
      {"older", 0, "RVQN430 version 0.3.18 (US)", 0, true, true},
      {"same", 0, "RVQN430 version 2.1 (Zel  0.3.19)", 0, true, true},
      {"newer", 0, "RVQN430 version 0.4.2 (US)", 0, true, true},
      {"unknown-version", 0, "", 0, true, true},
      {"password", 0, "RVQN430 version 0.3.17 (US)", 1, true, true},
      {"other-model", -1, "RVQN430 version 0.3.18 (US)", 0, true, true},
      {"foreign-prefix", 0, "RVQN430 version 0.3.18 (US)", 0, true, false},
      {"fails-probe", 0, "RVQN430 version 0.3.18 (US)", 0, false, true},
      {"late", 0, "RVQN430 version 0.3.16 (US)", 0, true, true},
  };
  ASSERT_EQ(inventory.size(), expected.size());
  const std::vector<std::vector<std::uint8_t>> accepted = {
      {0x00, 0x16, 0xE3}, {0x00, 0x11, 0xF5}, {0x00, 0x90, 0x96}, {0x00, 0x1B, 0x9E}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.role);
    EXPECT_EQ(inventory[i].role, e.role);
    // Answers arrive in no fixed order, so each device's answer is looked up by its source address
    // rather than by position.
    const auto answer = std::find_if(answers.begin(), answers.end(), [&](const Datagram& a) {
      return a.source == devices[i].address;
    });
    ASSERT_NE(answer, answers.end());
    const vq7310emu::MacAddress answered = {answer->bytes[16], answer->bytes[17],
                                            answer->bytes[18], answer->bytes[19],
                                            answer->bytes[20], answer->bytes[21]};
    const StatusReading page = ReadStatus(Exchange(devices[i].address, kStatusRequest));
    EXPECT_EQ(page.model, e.model);
    EXPECT_EQ(page.version, e.version);
    EXPECT_EQ(page.passwordRequired, e.passwordRequired);
    EXPECT_EQ(page.mac == answered, e.pageMacMatches);
    // No prefix is listed twice, so the count is 0 or 1 and comparing it with 1 gives a plain yes
    // or no for the first three bytes of the answered MAC address.
    EXPECT_EQ(std::count(accepted.begin(), accepted.end(),
                         std::vector<std::uint8_t>(answered.begin(), answered.begin() + 3)) == 1,
              e.acceptedPrefix);
  }
  // This relies on the late device being the last entry of the inventory as well as the last to
  // answer; a device added after it would break the check.
  ASSERT_EQ(answers.back().source, devices.back().address) << "the late device answers last";
}

TEST_F(EmulatorTest, AnotherDeviceTakesTheAddressAfterTheStatusPagesNamed) {
  DeviceScenario d;
  d.replacedAfterStatusPages = 1;
  d.replacementMac = {0x00, 0x16, 0xE3, 0x55, 0x55, 0x55};
  d.replacementModel = "VQ9999";
  StartWith({d});
  const std::string first = Exchange(d.address, kStatusRequest);
  EXPECT_NE(first.find("00:16:E3:0A:0B:0C"), std::string::npos) << first;
  EXPECT_NE(first.find("<td>Model:</td><td>VQ7310</td>"), std::string::npos) << first;
  for (int page = 0; page < 2; ++page) {
    const std::string later = Exchange(d.address, kStatusRequest);
    EXPECT_NE(later.find("00:16:E3:55:55:55"), std::string::npos) << later;
    EXPECT_NE(later.find("<td>Model:</td><td>VQ9999</td>"), std::string::npos) << later;
    EXPECT_EQ(later.find("VQ7310"), std::string::npos) << later;
  }
}

TEST(EmulatorOptions, TheCommandLineDescribesTheDevices) {
  const std::string shortAnswer =
      std::string(VQ7310_FIXTURES_DIR) + "/answers/answer-short-23-bytes.bin";
  struct Case {
    std::vector<std::string> arguments;
    void (*check)(const vq7310emu::Options&);
  };
  const std::vector<Case> cases = {
      {{"--devices", "300"},
       [](const vq7310emu::Options& o) {
         ASSERT_EQ(o.devices.size(), 300u);
         EXPECT_EQ(o.devices[252].address, "10.213.0.254");
         EXPECT_EQ(o.devices[253].address, "10.213.1.1");
         EXPECT_EQ(o.devices[299].address, "10.213.1.47");
         EXPECT_EQ(vq7310emu::FormatMac(o.devices[299].mac), "00:16:E3:0A:0C:37");
       }},
      {{"--address", "10.213.0.5", "--password", "pw", "--address", "10.213.0.6"},
       [](const vq7310emu::Options& o) {
         ASSERT_EQ(o.devices.size(), 2u);
         EXPECT_EQ(o.devices[0].password, "pw");
         EXPECT_EQ(o.devices[1].address, "10.213.0.6");
         EXPECT_EQ(o.devices[1].password, "");
         EXPECT_EQ(vq7310emu::FormatMac(o.devices[1].mac), "00:16:E3:0A:0B:0D");
       }},
      {{"--address", "10.213.0.20", "--inventory", "--install-fails"},
       [](const vq7310emu::Options& o) {
         ASSERT_EQ(o.devices.size(), 9u);
         EXPECT_EQ(o.devices[0].address, "10.213.0.20");
         EXPECT_EQ(o.roles[4], "password");
         EXPECT_EQ(o.devices[4].password, vq7310emu::kInventoryPassword);
         EXPECT_TRUE(o.devices[8].installFails);
         EXPECT_FALSE(o.devices[7].installFails);
       }},
      {{"--answer", shortAnswer, "--answer-copies", "5", "--upload-fails"},
       [](const vq7310emu::Options& o) {
         ASSERT_TRUE(o.devices[0].answerOverride.has_value());
         EXPECT_EQ(o.devices[0].answerOverride->size(), 23u);
         EXPECT_EQ(o.devices[0].answerCopies, 5u);
         EXPECT_EQ(o.devices[0].verdict, vq7310emu::UploadVerdict::kFailed);
       }},
      {{"--http-fault", "reset-after-request"},
       [](const vq7310emu::Options& o) {
         EXPECT_EQ(o.devices[0].httpFault, vq7310emu::HttpFault::kResetAfterRequest);
       }},
      {{"--replaced-after-pages", "2", "--replaced-by", "00:16:E3:55:55:55,VQ9999"},
       [](const vq7310emu::Options& o) {
         EXPECT_EQ(o.devices[0].replacedAfterStatusPages, 2u);
         EXPECT_EQ(vq7310emu::FormatMac(o.devices[0].replacementMac), "00:16:E3:55:55:55");
         EXPECT_EQ(o.devices[0].replacementModel, "VQ9999");
       }},
      {{"--page", "/dnldstat.htm=" + shortAnswer},
       [](const vq7310emu::Options& o) {
         EXPECT_EQ(o.devices[0].pageOverrides.at("/dnldstat.htm").size(), 23u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    vq7310emu::Options options;
    std::string error;
    ASSERT_TRUE(vq7310emu::ParseOptions(c.arguments, &options, &error)) << error;
    c.check(options);
  }
  const std::vector<std::vector<std::string>> refused = {
      {"--devices", "0"}, {"--devices", "-3"}, {"--verdict", "maybe"},        {"--bogus"},
      {"--mac"},          {"--mac", "00:16"},  {"--answer", "/no/such/file"}, {"--page", "nofile"}};
  for (const auto& arguments : refused) {
    vq7310emu::Options options;
    std::string error;
    EXPECT_FALSE(vq7310emu::ParseOptions(arguments, &options, &error)) << arguments[0];
    EXPECT_FALSE(error.empty());
  }
  EXPECT_NE(vq7310emu::UsageText().find(vq7310emu::kInventoryPassword), std::string::npos)
      << "the demo's password is documented";
}

// The result is the length of the first complete request, or 0 while its end has not been seen.
// For a form the body ends where Content-Length says, at 84 bytes; the uncounted line end after it
// is included if it is already there, giving 86, but is not waited for. Cut to 80 bytes, the form
// is incomplete and gives 0.
TEST(EmulatorRequests, TheEndOfARequestIsFoundAsTheWizardSendsIt) {
  // Content-Length matches the four bytes of abcd exactly, so this request ends with its body and
  // has no extra line end to take in.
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

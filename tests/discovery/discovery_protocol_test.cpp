#include "discovery/discovery_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "discovery/device_probe.h"
#include "discovery/device_search.h"
#include "link/link_texts.h"
#include "tests/discovery/discovery_test_support.h"
#include "wizard/device_list_texts.h"

using namespace discoverytest;
using vq7310emu::DeviceScenario;
using vq7310emu::DiscoveryFault;

namespace {

using Bytes = std::vector<unsigned char>;

// A to D carry the four accepted prefixes; the foreign address carries none of them, so its
// answers must be dropped before a probe.
constexpr Mac kMacA = {0x00, 0x16, 0xE3, 0x0A, 0x0B, 0x0C};
constexpr Mac kMacB = {0x00, 0x11, 0xF5, 0x01, 0x02, 0x03};
constexpr Mac kMacC = {0x00, 0x90, 0x96, 0x04, 0x05, 0x06};
constexpr Mac kMacD = {0x00, 0x1B, 0x9E, 0x07, 0x08, 0x09};
constexpr Mac kForeignMac = {0x00, 0x1A, 0x2B, 0x0A, 0x0B, 0x0C};

// The window's progress of a search: 5 points a second up to 50.
const std::vector<int> kSearchWindowSteps = {5, 10, 15, 20, 25, 30, 35, 40, 45, 50};

// Takes the first list by value, so the shared kSearchWindowSteps is copied and not extended.
std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Works on its own copy of the scenario. Different delays fix the order in which first answers
// arrive, which the row order of a search depends on.
DeviceScenario Late(DeviceScenario device, std::uint32_t delayMs) {
  device.discoveryFault = DiscoveryFault::kLate;
  device.discoveryDelayMs = delayMs;
  return device;
}

// ---- The query and its checksum.

struct QueryCase {
  const char* name;
  // A plain number with the first octet highest; the query carries it in network order as its last
  // four bytes.
  std::uint32_t localAddress;
  Bytes bytes;
};
void PrintTo(const QueryCase& row, std::ostream* out) {
  *out << row.name;
}

class DiscoveryQuery : public ::testing::TestWithParam<QueryCase> {};

TEST_P(DiscoveryQuery, NamesTheComputerAndCarriesItsChecksum) {
  const QueryCase& row = GetParam();
  unsigned char query[kQueryLength];
  BuildDiscoveryQuery(row.localAddress, query);
  EXPECT_EQ(Bytes(query, query + kQueryLength), row.bytes);
  // With its checksum in place the query sums to 0xFFFF, whose complement is 0.
  EXPECT_EQ(InternetChecksum(query, kQueryLength), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DiscoveryQuery,
    ::testing::Values(QueryCase{"Of192_168_1_10",
                                (192u << 24) | (168u << 16) | (1u << 8) | 10u,
                                {0x00, 0x41, 0x00, 0x10, 0x29, 0xA9, 0x00, 0x03, 0x00, 0x00, 0x14,
                                 0x50, 0xC0, 0xA8, 0x01, 0x0A}},
                      QueryCase{"Of10_0_0_2",
                                (10u << 24) | 2u,
                                {0x00, 0x41, 0x00, 0x10, 0xE1, 0x59, 0x00, 0x03, 0x00, 0x00, 0x14,
                                 0x50, 0x0A, 0x00, 0x00, 0x02}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(InternetChecksumOfBytes, FoldsTheCarriesAndLeavesAnOddLastByteOut) {
  // 0x1FFFF: the first fold carries again
  const unsigned char carries[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01};
  const unsigned char odd[] = {0x12, 0x34, 0x56};
  // FFFF + FFFF + 0001 is 1FFFF, which folds to 10000 and then to 0001, and the complement is
  // FFFE; a single fold would lose the last carry. For the odd length only 1234 is summed, giving
  // EDCB. No bytes at all sum to 0 and give FFFF.
  const struct {
    const unsigned char* bytes;
    std::uint16_t length;
    unsigned char first, second;  // the checksum as it goes into the query
  } cases[] = {{carries, 6, 0xFF, 0xFE}, {odd, 3, 0xED, 0xCB}, {odd, 0, 0xFF, 0xFF}};
  for (const auto& c : cases) {
    const std::uint16_t checksum = InternetChecksum(c.bytes, c.length);
    unsigned char stored[2];
    // Compared as bytes in memory, because that is how the value is copied into the query;
    // comparing it as a number would tie the expectation to the host's byte order.
    std::memcpy(stored, &checksum, sizeof stored);
    EXPECT_EQ(stored[0], c.first) << c.length;
    EXPECT_EQ(stored[1], c.second) << c.length;
  }
}

// ---- Search mode.

TEST_F(DiscoveryTest, SearchWithoutAnswersListensTheWholeWindowAndAsksAgainAtSixSeconds) {
  // The silent device receives queries but never answers, so the run has to end by its own clock.
  DeviceScenario silent = Device(2, kMacA);
  silent.discoveryFault = DiscoveryFault::kNever;
  StartDevices({silent});

  EXPECT_EQ(Search(), 0);
  // The lower bound is more than a second short of the window because the run's clock may show a
  // second that has only just begun, the same effect that lets the re-query come early.
  EXPECT_GE(runSeconds_, kSearchWindowSeconds - 1.1);
  EXPECT_LE(runSeconds_, kSearchWindowSeconds + 0.6);
  // Ten steps reach 50 while listening. With nothing to probe, the bar then goes straight to 100.
  EXPECT_EQ(window_.ProgressPositions(), Concat(kSearchWindowSteps, {100}));
  EXPECT_EQ(window_.RowCount(Control::DeviceList), 0);

  const auto queries = emulator_.Queries(0);
  // Has to be an ASSERT, since the lines below index both queries.
  ASSERT_EQ(queries.size(), 2u);
  // The last four bytes are the computer's address 10.213.0.1. Both queries must be identical, so
  // the re-query carries nothing that counts or changes.
  const Bytes fromComputer = {0x00, 0x41, 0x00, 0x10, 0xE0, 0x85, 0x00, 0x03,
                              0x00, 0x00, 0x14, 0x50, 0x0A, 0xD5, 0x00, 0x01};
  EXPECT_EQ(Bytes(queries[0].bytes.begin(), queries[0].bytes.end()), fromComputer);
  EXPECT_EQ(Bytes(queries[1].bytes.begin(), queries[1].bytes.end()), fromComputer);
  // The re-query goes out when the run's clock reads 6 s: 5 to 6 s after the first query.
  const double apart = SystemSeconds(queries[1].received - queries[0].received);
  EXPECT_GT(apart, 4.8);
  EXPECT_LT(apart, 6.4);
}

TEST_F(DiscoveryTest, SearchListsDevicesInTheOrderOfTheirFirstAnswersEachOnce) {
  DeviceScenario same = Device(4, kMacD);
  same.banner = "RVQN430 version 0.3.19 (US)";
  DeviceScenario newer = Late(Device(3, kMacC), 1000);
  newer.banner = "RVQN430 version 2.1 (Zel  0.4.0)";
  DeviceScenario unknown = Late(Device(2, kMacA), 3000);
  unknown.banner.reset();
  const DeviceScenario older = Late(Device(6, kMacB), 500);
  const DeviceScenario foreign = Device(5, kForeignMac);
  StartDevices({unknown, newer, same, foreign, older});

  ASSERT_EQ(Search(), 4);
  EXPECT_EQ(DeviceRowText(0), "0.3.19 at 4");
  EXPECT_EQ(DeviceRowText(1), "0.3.18 at 6");
  EXPECT_EQ(DeviceRowText(2), "0.4.0 at 3");
  EXPECT_EQ(DeviceRowText(3), " at 2");
  for (int row = 4; row < kMaxDevices; ++row) ASSERT_TRUE(AllZero(table_[row])) << row;

  // Rows as classified: MAC, address, version and picture.
  ASSERT_EQ(window_.RowCount(Control::DeviceList), 4);
  const struct {
    const char* mac;
    const char* address;
    const char* version;
    int picture;
  } rows[] = {{"001B9E070809", "10.213.0.4", "Firmware version 0.3.19", 2},
              {"0011F5010203", "10.213.0.6", "Firmware version 0.3.18", 1},
              {"009096040506", "10.213.0.3", "Firmware version 0.4.0", 3},
              {"0016E30A0B0C", "10.213.0.2", "Firmware version unknown", 0}};
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(window_.Cell(Control::DeviceList, row, 0), rows[row].mac) << row;
    EXPECT_EQ(window_.Cell(Control::DeviceList, row, 1), rows[row].address) << row;
    EXPECT_EQ(window_.Cell(Control::DeviceList, row, 2), rows[row].version) << row;
    EXPECT_EQ(window_.RowPicture(Control::DeviceList, row), rows[row].picture) << row;
  }
  EXPECT_EQ(table_[3].versionStatus, VersionUnknown);
  EXPECT_EQ(table_[3].needsUpgradeMode, 1);

  // Each device answered both queries and was probed once; the foreign one never.
  for (std::size_t device = 0; device < 5; ++device) {
    EXPECT_EQ(emulator_.Queries(device).size(), 2u) << device;
    EXPECT_EQ(emulator_.Connections(device).size(), device == 3 ? 0u : 1u) << device;
  }
  EXPECT_EQ(window_.ProgressPositions(), Concat(kSearchWindowSteps, {62, 75, 87, 100, 100}));
}

// Two devices with one MAC address: a row for each, both marked with the other's address, and
// the note after the search names both; also where one of them is kept as a device whose page
// could not be read.
TEST_F(DiscoveryTest, SearchListsOneMacFromTwoAddressesAsTwoMarkedRowsAndSaysSo) {
  DeviceScenario twin = Late(Device(7, kMacA), 500);
  twin.banner = "RVQN430 version 0.3.19 (US)";
  DeviceScenario unreadTwin = Late(Device(5, kMacC), 800);
  unreadTwin.httpFault = vq7310emu::HttpFault::kRefuse;
  StartDevices({Device(2, kMacA), Late(Device(3, kMacB), 250), twin, Late(Device(4, kMacC), 650),
                unreadTwin});

  ASSERT_EQ(ListedSearch(), 5);
  EXPECT_EQ(DeviceRowText(0), "0.3.18 at 2");
  EXPECT_EQ(DeviceRowText(1), "0.3.18 at 3");
  EXPECT_EQ(DeviceRowText(2), "0.3.19 at 7");
  EXPECT_EQ(table_[0].twinAddress, DeviceAddress(7));
  EXPECT_EQ(table_[1].twinAddress, 0u);
  EXPECT_EQ(table_[2].twinAddress, DeviceAddress(2));
  EXPECT_EQ(window_.Cell(Control::DeviceList, 0, 2), "MAC also at 10.213.0.7; firmware 0.3.18");
  EXPECT_EQ(window_.Cell(Control::DeviceList, 1, 2), "Firmware version 0.3.18");
  EXPECT_EQ(window_.Cell(Control::DeviceList, 2, 2), "MAC also at 10.213.0.2; firmware 0.3.19");
  EXPECT_EQ(table_[3].twinAddress, DeviceAddress(5));
  EXPECT_EQ(table_[4].twinAddress, DeviceAddress(4));
  EXPECT_EQ(table_[4].pageNotRead, 1);
  EXPECT_EQ(window_.Cell(Control::DeviceList, 3, 2), "MAC also at 10.213.0.5; firmware 0.3.18");
  EXPECT_EQ(window_.Cell(Control::DeviceList, 4, 2),
            "MAC also at 10.213.0.4; status page could not be read");
  EXPECT_EQ(window_.Messages(),
            std::vector<std::string>{std::string(kSameMacNoteText) +
                                     "\n\n0016E30A0B0C at 10.213.0.2 and at 10.213.0.7\n" +
                                     "009096040506 at 10.213.0.4 and at 10.213.0.5\n\n" +
                                     kSameMacNoteEndText});
  // Each was probed at its own address.
  for (std::size_t device = 0; device < 3; ++device) {
    EXPECT_EQ(emulator_.Connections(device).size(), 1u) << device;
  }
}

// A window that takes the computer's address off its adapter when the listening window ends,
// as when a cable is pulled or a lease ends during a search.
class AddressLosingWindow : public RecordingWindow {
 public:
  void SetProgress(Control control, int position) override {
    RecordingWindow::SetProgress(control, position);
    if (position == kSearchWindowProgress && !lost_) {
      lost_ = true;
      EXPECT_EQ(std::system("ip addr del 10.213.0.1/24 dev lo"), 0);
    }
  }

 private:
  bool lost_ = false;
};

// Every probe's connection then fails to bind; the user is told once, not once for each device.
TEST_F(DiscoveryTest, SearchWhoseAdapterLostItsAddressSaysSoOnceForAllTheProbes) {
  StartDevices({Device(2, kMacA), Device(3, kMacB), Device(4, kMacC)});
  AddressLosingWindow window;

  const int listed = Search(kMaxDevices, &window);
  EXPECT_EQ(std::system("ip addr add 10.213.0.1/24 dev lo"), 0);

  // None of their pages could be read.
  EXPECT_EQ(listed, 3);
  EXPECT_EQ(window.Messages(), std::vector<std::string>{kBindFailedText});
}

// What a helpdesk reads in a failure message's details: each answer, each probe's request and
// what became of it, in the journal of the search or the run that made them, from the probes'
// threads too.
TEST_F(DiscoveryTest, SearchAndTargetedRunNoteAnswersAndProbesInTheJournalTheyAreGiven) {
  DeviceScenario refuses = Late(Device(3, kMacB), 300);
  refuses.httpFault = vq7310emu::HttpFault::kRefuse;
  StartDevices({Device(2, kMacA), refuses});

  ASSERT_EQ(ListedSearch(), 2);
  const std::string search = journal_.Text();
  std::size_t at = 0;
  for (const char* line :
       {"Search for VQ7310 devices, ", "from the adapter at 10.213.0.1",
        "discovery answer: 10.213.0.2, MAC 0016E30A0B0C",
        "discovery answer: 10.213.0.3, MAC 0011F5010203",
        "10.213.0.3: its status page could not be read", "2 device(s) found, 2 listed"}) {
    at = search.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << " in\n" << search;
  }
  // The probes' requests, noted from their own threads in either order.
  EXPECT_NE(search.find("GET /main.htm HTTP/1.1 to 10.213.0.2: HTTP/1.1 200 OK"), std::string::npos)
      << search;
  EXPECT_NE(search.find("GET /main.htm HTTP/1.1 to 10.213.0.3: no connection"), std::string::npos)
      << search;

  RunJournal run;
  WindowSink sink(window_, &run);
  DeviceRecord found;
  ASSERT_EQ(FindDeviceAgain(channel_, &run, sink, SearchAttempt{1, 1}, kMacA.data(), 0, &found), 1);
  const std::string again = run.Text();
  EXPECT_NE(again.find("discovery answer: 10.213.0.2, MAC 0016E30A0B0C"), std::string::npos)
      << again;
  EXPECT_NE(again.find("GET /main.htm HTTP/1.1 to 10.213.0.2: HTTP/1.1 200 OK"), std::string::npos)
      << again;
  EXPECT_EQ(journal_.Text(), search) << "the run's lines went into the search's journal";
}

TEST_F(DiscoveryTest, SearchRemovesADeviceThatFailsTheProbeAndMovesTheNextUp) {
  DeviceScenario otherModel = Device(2, kMacA);
  otherModel.model = "VQ7320X";
  StartDevices({otherModel, Late(Device(3, kMacB), 1000)});

  ASSERT_EQ(Search(), 1);
  EXPECT_EQ(DeviceRowText(0), "0.3.18 at 3");
  EXPECT_TRUE(AllZero(table_[1]));
  ASSERT_EQ(window_.RowCount(Control::DeviceList), 1);
  EXPECT_EQ(window_.Cell(Control::DeviceList, 0, 1), "10.213.0.3");
  EXPECT_EQ(window_.ProgressPositions(), Concat(kSearchWindowSteps, {75, 100, 100}));
}

TEST_F(DiscoveryTest, SearchWithMoreDevicesThanRowsProbesThemAllAndFillsOnlyTheRows) {
  StartDevices({Device(2, kMacA), Late(Device(3, kMacB), 1000), Late(Device(4, kMacC), 2000)});

  ASSERT_EQ(Search(2), 2);
  EXPECT_EQ(DeviceRowText(0), "0.3.18 at 2");
  EXPECT_EQ(DeviceRowText(1), "0.3.18 at 3");
  EXPECT_TRUE(AllZero(table_[2]));
  EXPECT_EQ(window_.RowCount(Control::DeviceList), 2);
  EXPECT_EQ(emulator_.Connections(2).size(), 1u) << "the device past the rows was not probed";
}

// Calls the window from any thread but the one that made it.
class ThreadWatch : public RecordingWindow {
 public:
  void SetProgress(Control control, int position) override {
    Note();
    RecordingWindow::SetProgress(control, position);
  }
  void RepaintNow() override {
    Note();
    RecordingWindow::RepaintNow();
  }
  void ListInsertRow(Control control, int row, const char* text, int picture) override {
    Note();
    RecordingWindow::ListInsertRow(control, row, text, picture);
  }
  void ListSetCellText(Control control, int row, int column, const char* text) override {
    Note();
    RecordingWindow::ListSetCellText(control, row, column, text);
  }
  void ListSetRowPicture(Control control, int row, int picture) override {
    Note();
    RecordingWindow::ListSetRowPicture(control, row, picture);
  }
  MessageChoice MessageBox(const char* text, MessageButtons buttons) override {
    Note();
    return RecordingWindow::MessageBox(text, buttons);
  }
  std::atomic<int> fromOtherThreads{0};

 private:
  void Note() {
    if (std::this_thread::get_id() != owner_) ++fromOtherThreads;
  }
  std::thread::id owner_ = std::this_thread::get_id();
};

// The longest a status page may take, from its connect, however it comes in.
constexpr double kPageLimitSeconds = kExchangeTimeLimitSeconds;

// A device that answered but whose status page could not be read, whichever way it failed, is
// listed in its place as such; one that accepts and never answers and one that trickles hold
// the search no longer than one page's limit, and the bar moves as each probe ends.
TEST_F(DiscoveryTest, SearchListsDevicesWhosePagesCannotBeReadAndEndsWithinTheWindowAndOneLimit) {
  constexpr Mac kMacE = {0x00, 0x16, 0xE3, 0x01, 0x01, 0x01};
  constexpr Mac kMacF = {0x00, 0x16, 0xE3, 0x02, 0x02, 0x02};
  DeviceScenario neverAnswers = Late(Device(3, kMacB), 200);
  neverAnswers.httpFault = vq7310emu::HttpFault::kNeverAnswer;
  DeviceScenario trickles = Late(Device(4, kMacC), 400);
  trickles.trickleBytes = 1;
  trickles.tricklePauseMs = 1900;
  DeviceScenario refuses = Late(Device(5, kMacD), 600);
  refuses.httpFault = vq7310emu::HttpFault::kRefuse;
  DeviceScenario resets = Late(Device(6, kMacE), 800);
  resets.httpFault = vq7310emu::HttpFault::kResetAfterRequest;
  StartDevices(
      {Device(2, kMacA), neverAnswers, trickles, refuses, resets, Late(Device(7, kMacF), 1000)});
  ThreadWatch window;

  ASSERT_EQ(Search(kMaxDevices, &window), 6);

  EXPECT_LE(runSeconds_, kSearchWindowSeconds + kPageLimitSeconds + 3.0);
  const struct {
    const char* mac;
    const char* address;
    const char* version;
    int pageNotRead;
  } rows[] = {{"0016E30A0B0C", "10.213.0.2", "Firmware version 0.3.18", 0},
              {"0011F5010203", "10.213.0.3", kPageNotReadCell, 1},
              {"009096040506", "10.213.0.4", kPageNotReadCell, 1},
              {"001B9E070809", "10.213.0.5", kPageNotReadCell, 1},
              {"0016E3010101", "10.213.0.6", kPageNotReadCell, 1},
              {"0016E3020202", "10.213.0.7", "Firmware version 0.3.18", 0}};
  ASSERT_EQ(window.RowCount(Control::DeviceList), 6);
  for (int row = 0; row < 6; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(window.Cell(Control::DeviceList, row, 0), rows[row].mac);
    EXPECT_EQ(window.Cell(Control::DeviceList, row, 1), rows[row].address);
    EXPECT_EQ(window.Cell(Control::DeviceList, row, 2), rows[row].version);
    EXPECT_EQ(table_[row].pageNotRead, rows[row].pageNotRead);
    if (rows[row].pageNotRead != 0) {
      // Nothing but what the answer said: no version, no flags from a page cut short.
      EXPECT_EQ(window.RowPicture(Control::DeviceList, row), kPictureUnknown);
      DeviceRecord answered;
      ClearDeviceRecord(&answered);
      answered.address = table_[row].address;
      std::memcpy(answered.mac, table_[row].mac, kMacLength);
      answered.pageNotRead = 1;
      answered.heardOn[0] = kComputerAddress;
      EXPECT_EQ(std::memcmp(&table_[row], &answered, sizeof answered), 0);
    }
  }
  EXPECT_TRUE(AllZero(table_[6]));
  EXPECT_EQ(window.ProgressPositions(), Concat(kSearchWindowSteps, {58, 66, 75, 83, 91, 100, 100}));
  EXPECT_EQ(window.fromOtherThreads, 0) << "a probe's thread called the window";
}

// The lengths sit in pairs on both sides of the limits: 23 and 24 below, 540 and 541 above.
struct LengthCase {
  const char* fixture;  // under tests/fixtures/datagrams
  int listed;
};
void PrintTo(const LengthCase& row, std::ostream* out) {
  *out << row.fixture;
}

class SearchAnswerLength : public DiscoveryTest,
                           public ::testing::WithParamInterface<LengthCase> {};

// An answer holds the device's address in bytes 12 to 15 and its MAC address in bytes 16 to 21,
// and it is taken only from 24 bytes on. An answer above 540 bytes is dropped as a whole, not cut
// to size and used.
TEST_P(SearchAnswerLength, IsReadFrom24BytesUpToTheReceiveBuffer) {
  const LengthCase& row = GetParam();
  const std::string bytes = Fixture(std::string("datagrams/") + row.fixture);
  DeviceScenario device = Device(2, kMacA);
  device.answerOverride = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  StartDevices({device});

  EXPECT_EQ(Search(), row.listed);
  // A dropped answer must not lead to a probe either, so the number of connections equals the
  // number of listed devices.
  EXPECT_EQ(emulator_.Connections(0).size(), static_cast<std::size_t>(row.listed));
  if (row.listed == 1) {
    EXPECT_EQ(DeviceRowText(0), "0.3.18 at 2");
  }
}

INSTANTIATE_TEST_SUITE_P(Datagrams, SearchAnswerLength,
                         ::testing::Values(LengthCase{"answer-23.bin", 0},
                                           LengthCase{"answer-24.bin", 1},
                                           LengthCase{"answer-540.bin", 1},
                                           LengthCase{"answer-541.bin", 0},
                                           LengthCase{"answer-600.bin", 0}),
                         [](const auto& testCase) {
                           // Turns "answer-23.bin" into "answer_23", as test names allow neither
                           // the dot nor the hyphen.
                           std::string name = testCase.param.fixture;
                           name = name.substr(0, name.find('.'));
                           return name.replace(name.find('-'), 1, "_");
                         });

// Notes when the bar first reaches the end of the listening window's half.
class WindowEndWatch : public RecordingWindow {
 public:
  // The default time point means "not seen yet", so later calls with 50 or more do not move the
  // recorded time. The call is passed on to the base class, without which the recorded progress
  // positions would be missing.
  void SetProgress(Control control, int position) override {
    if (position >= 50 && windowEnd_ == SteadyClock::time_point{}) {
      windowEnd_ = SteadyClock::now();
    }
    RecordingWindow::SetProgress(control, position);
  }
  SteadyClock::time_point windowEnd_{};
};

// Anyone can send answers: a flood of short, long, foreign, repeated and made-up ones.
TEST_F(DiscoveryTest, SearchUnderAFloodOfAnswersTakesNoMadeUpDeviceForAVq7310AndKeepsItsWindow) {
  StartDevices({Device(2, kMacA)});
  std::atomic<bool> stop{false};
  std::thread flood([&stop, this] {
    if (!emulator_.WaitForQueries(0, 1, std::chrono::seconds(5))) return;
    const SocketHandle sender = SocketCreateUdp();
    if (sender < 0 || SocketBind(sender, HostToNet32(DeviceAddress(9)), 0) != 0) return;
    unsigned char datagram[600] = {};
    const std::uint32_t noServer = HostToNet32(DeviceAddress(20));
    for (int i = 0; i < 3000 && !stop; ++i) {
      std::memcpy(datagram + 12, &noServer, 4);
      // Made-up devices with an accepted prefix, some repeated, some foreign.
      const Mac& prefix = i % 5 == 0 ? kForeignMac : kMacB;
      std::memcpy(datagram + 16, prefix.data(), 3);
      datagram[19] = static_cast<unsigned char>(i >> 8);
      datagram[20] = static_cast<unsigned char>(i % 400);
      datagram[21] = 0x77;
      const int length = i % 7 == 0 ? 23 : i % 11 == 0 ? 600 : 24 + i % 100;
      (void)SocketSendTo(sender, datagram, length, HostToNet32(kComputerAddress),
                         kDiscoveryLocalPort);
      if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    SocketClose(sender);
  });

  WindowEndWatch window;
  const int listed = Search(kMaxDevices, &window);
  stop = true;
  flood.join();
  // The made-up devices have no web server: each is listed as one whose page could not be
  // read, none is taken for a VQ7310, and the one real device is among them in its place.
  ASSERT_GE(listed, 1);
  EXPECT_EQ(window.RowCount(Control::DeviceList), listed);
  int real = 0;
  for (int row = 0; row < listed; ++row) {
    SCOPED_TRACE(row);
    const DeviceRecord& device = table_[row];
    if (device.pageNotRead == 0) {
      ++real;
      EXPECT_EQ(DeviceRowText(row), "0.3.18 at 2");
      continue;
    }
    EXPECT_EQ(device.address, DeviceAddress(20));
    EXPECT_EQ(std::memcmp(device.mac, kMacB.data(), 3), 0);
    for (int earlier = 0; earlier < row; ++earlier) {
      EXPECT_NE(std::memcmp(table_[earlier].mac, device.mac, kMacLength), 0) << "listed twice";
    }
  }
  EXPECT_EQ(real, 1);
  // The flood does not stretch the window; the refused probes of the made-up devices come
  // after it, and how long those take depends on the machine, not on the search.
  ASSERT_NE(window.windowEnd_, SteadyClock::time_point{});
  EXPECT_LE(SystemSeconds(window.windowEnd_ - start_), kSearchWindowSeconds + 1.0);
  EXPECT_EQ(window.ProgressPositions().back(), 100);
}

TEST_F(DiscoveryTest, DiscoveryWithTheSocketClosedSendsNothingAndChangesNothing) {
  StartDevices({Device(2, kMacA)});
  channel_.Close();
  table_[0].address = 7;
  EXPECT_EQ(Search(), -1);
  DeviceRecord record;
  std::memset(&record, 0xAB, sizeof record);
  EXPECT_EQ(FindAgain(&record, kMacA, 1, 1), -1);
  EXPECT_FALSE(emulator_.WaitForQueries(0, 1, std::chrono::milliseconds(300)));
  EXPECT_EQ(table_[0].address, 7u);
  EXPECT_EQ(record.address, 0xABABABABu);
  EXPECT_TRUE(window_.Calls().empty());
}

// Counts the calls of the pause observer. It is global because it outlives a test, so the test
// sets it to zero before use.
int g_pauses = 0;

// A handle that can no longer be waited on makes the loop pause out each second, not spin.
TEST_F(DiscoveryTest, SearchOnAHandleThatCannotBeWaitedOnPausesOutEachSecond) {
  channel_.Adopt(4000, kComputerAddress);  // no such descriptor
  g_pauses = 0;
  SetPauseObserver([](std::uint32_t) { ++g_pauses; });
  const int listed = Search();
  SetPauseObserver(nullptr);
  channel_.Close();
  EXPECT_EQ(listed, 0);
  EXPECT_GE(runSeconds_, kSearchWindowSeconds - 1.1);
  EXPECT_LE(runSeconds_, kSearchWindowSeconds + 0.6);
  EXPECT_GE(g_pauses, 9);
  EXPECT_LE(g_pauses, 12);
  EXPECT_EQ(window_.ProgressPositions(), Concat(kSearchWindowSteps, {100}));
}

// ---- Targeted mode.

// Without a last address, the first answer's address counts as the device's own: the run ends
// the twin-listening time after it.
TEST_F(DiscoveryTest, TargetedRunEndsTwoSecondsAfterTheAnswerWithTheDevicesNewAddress) {
  StartDevices({Late(Device(5, kMacA), 2500), Device(3, kMacB)});
  DeviceRecord found;
  std::memset(&found, 0xAB, sizeof found);

  ASSERT_EQ(FindAgain(&found, kMacA, 1, 1), 1);
  EXPECT_GE(runSeconds_, 2.5 + kTwinListenMs / 1000.0 - 0.3);
  EXPECT_LT(runSeconds_, 2.5 + kTwinListenMs / 1000.0 + 1.0);
  EXPECT_EQ(found.twinAddress, 0u);
  EXPECT_EQ(found.address, DeviceAddress(5));
  EXPECT_EQ(std::memcmp(found.mac, kMacA.data(), 6), 0);
  EXPECT_STREQ(found.versionText, "0.3.18");
  EXPECT_STREQ(found.secondaryText, "");
  EXPECT_EQ(found.passwordRequired, 0);
  EXPECT_EQ(found.addressIsDynamic, 0);
  EXPECT_EQ(found.versionStatus, VersionUnknown);
  EXPECT_EQ(found.needsUpgradeMode, 0);
  // Attempt 1 of 1 moves 3 points a second and stays where it stood.
  const std::vector<int> positions = window_.ProgressPositions();
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.front(), 3);
  EXPECT_LE(positions.back(), 20);
  EXPECT_EQ(emulator_.Connections(1).size(), 0u) << "another device was probed";
}

// The answer alone proves the new address, so a failed probe still gives 1. A caller that needs
// the version has to look at versionText, which is empty here.
TEST_F(DiscoveryTest, TargetedRunTakesTheAnswerAlsoWhenTheProbeFails) {
  DeviceScenario unreadable = Device(4, kMacA);
  unreadable.httpFault = vq7310emu::HttpFault::kRefuse;
  StartDevices({unreadable});
  DeviceRecord found;
  std::memset(&found, 0xAB, sizeof found);

  ASSERT_EQ(FindAgain(&found, kMacA, 1, 1), 1);
  EXPECT_EQ(found.address, DeviceAddress(4));
  EXPECT_STREQ(found.versionText, "");
  EXPECT_EQ(found.versionStatus, VersionUnknown);
}

// A search that has not found its device does not fill the bar: it stops at 99.
TEST_F(DiscoveryTest, TargetedSecondAttemptThatFindsNothingRunsFrom51To99AndLeavesTheRecord) {
  StartDevices({Device(2, kMacB)});
  DeviceRecord found;
  std::memset(&found, 0xAB, sizeof found);
  DeviceRecord before = found;

  EXPECT_EQ(FindAgain(&found, kMacA, 2, 2), 0);
  EXPECT_EQ(std::memcmp(&found, &before, sizeof found), 0);
  EXPECT_GE(runSeconds_, kTargetWindowSeconds - 1.1);
  EXPECT_LE(runSeconds_, kTargetWindowSeconds + 0.8);
  EXPECT_EQ(window_.ProgressPositions(),
            (std::vector<int>{51, 53, 55, 56, 58, 60, 61, 63, 65, 66, 68, 70, 71, 73, 75,
                              76, 78, 80, 81, 83, 85, 86, 88, 90, 91, 93, 95, 96, 98, 99}));
  // The first query and the re-queries at 6, 12, 18, 24 and 30 s.
  EXPECT_TRUE(emulator_.WaitForQueries(0, 6, std::chrono::seconds(2)));
  EXPECT_EQ(emulator_.Queries(0).size(), 6u);
  EXPECT_EQ(emulator_.Connections(0).size(), 0u);
}

// A caller that has not set the number of attempts gets the bar of one attempt, not a
// division by zero.
TEST_F(DiscoveryTest, TargetedRunWithoutAttemptsSetMovesAsOneAttemptOfOne) {
  StartDevices({Device(2, kMacB)});
  DeviceRecord found;
  std::memset(&found, 0, sizeof found);

  EXPECT_EQ(FindAgain(&found, kMacA, 1, 0), 0);
  EXPECT_EQ(window_.ProgressPositions(),
            (std::vector<int>{3,  6,  10, 13, 16, 20, 23, 26, 30, 33, 36, 40, 43, 46, 50,
                              53, 56, 60, 63, 66, 70, 73, 76, 80, 83, 86, 90, 93, 96, 99}));
}

// ---- Targeted mode: where the device answers from, and a second device with its MAC address.

struct ListenCase {
  const char* name;
  std::vector<DeviceScenario> devices;
  int lastAddress;      // where the device was; 0: not known
  int foundAt;          // the address taken
  int twinAt;           // the other address heard; 0: none
  double endsAfterMin;  // seconds of the system's clock
  double endsAfterMax;
};
void PrintTo(const ListenCase& row, std::ostream* out) {
  *out << row.name;
}

class TargetedRunListens : public DiscoveryTest,
                           public ::testing::WithParamInterface<ListenCase> {};

TEST_P(TargetedRunListens, ForASecondAddressAsLongAsItCanMatter) {
  const ListenCase& row = GetParam();
  for (const DeviceScenario& device : row.devices) ASSERT_GE(emulator_.AddDevice(device), 0);
  ASSERT_EQ(emulator_.Start(), 0) << "the emulator cannot start";
  ASSERT_EQ(channel_.Open(kComputerAddress), 0) << "the discovery channel cannot open";
  DeviceRecord found;
  std::memset(&found, 0xAB, sizeof found);

  const auto start = SteadyClock::now();
  const std::uint32_t last = row.lastAddress == 0 ? 0 : DeviceAddress(row.lastAddress);
  ASSERT_EQ(
      FindDeviceAgain(channel_, &journal_, sink_, SearchAttempt{1, 1}, kMacA.data(), last, &found),
      1);
  const double took = SystemSeconds(SteadyClock::now() - start);

  EXPECT_GE(took, row.endsAfterMin);
  EXPECT_LE(took, row.endsAfterMax);
  EXPECT_EQ(found.address, DeviceAddress(row.foundAt));
  EXPECT_EQ(std::memcmp(found.mac, kMacA.data(), 6), 0);
  EXPECT_EQ(found.twinAddress, row.twinAt == 0 ? 0u : DeviceAddress(row.twinAt));
  // One address: its page was read. Two: neither page, since it cannot tell which device it is.
  EXPECT_STREQ(found.versionText, row.twinAt == 0 ? "0.3.18" : "");
  std::size_t connections = 0;
  for (std::size_t device = 0; device < row.devices.size(); ++device) {
    connections += emulator_.Connections(device).size();
  }
  EXPECT_EQ(connections, row.twinAt == 0 ? 1u : 0u);
}

const double kListen = kTwinListenMs / 1000.0;
INSTANTIATE_TEST_SUITE_P(
    Answers, TargetedRunListens,
    ::testing::Values(ListenCase{"an answer from its own address is taken two seconds after it",
                                 {Late(Device(2, kMacA), 2500)},
                                 2,
                                 2,
                                 0,
                                 2.5 + kListen - 0.3,
                                 2.5 + kListen + 1.0},
                      ListenCase{"an answer only from another address is taken at the window's end",
                                 {Late(Device(5, kMacA), 2500)},
                                 2,
                                 5,
                                 0,
                                 kTargetWindowSeconds - 1.1,
                                 kTargetWindowSeconds + 0.8},
                      ListenCase{"a second address after its own answer ends the run with both",
                                 {Device(2, kMacA), Late(Device(7, kMacA), 1000)},
                                 2,
                                 2,
                                 7,
                                 0.7,
                                 kListen},
                      ListenCase{"its own address is taken when the second device answered first",
                                 {Late(Device(2, kMacA), 3000), Device(7, kMacA)},
                                 2,
                                 2,
                                 7,
                                 2.7,
                                 4.0},
                      ListenCase{"two addresses without a last address take the first",
                                 {Device(4, kMacA), Late(Device(6, kMacA), 1000)},
                                 0,
                                 4,
                                 6,
                                 0.7,
                                 kListen}));

// ---- Answers that were waiting before the run.

struct StaleCase {
  const char* name;
  // Selects FindAgain instead of Search; both have to empty the socket before they ask.
  bool targeted;
};
void PrintTo(const StaleCase& row, std::ostream* out) {
  *out << row.name;
}

class AnswersQueuedBeforeTheRun : public DiscoveryTest,
                                  public ::testing::WithParamInterface<StaleCase> {};

TEST_P(AnswersQueuedBeforeTheRun, AreDroppedUnread) {
  // The device serves its pages but has stopped answering: its only answer is an old one,
  // queued behind a datagram too long for the buffer and answers of other devices.
  DeviceScenario silent = Device(2, kMacA);
  silent.discoveryFault = DiscoveryFault::kNever;
  StartDevices({silent});
  const std::string answer = Fixture("datagrams/answer-24.bin");
  const SocketHandle sender = SocketCreateUdp();
  ASSERT_NE(sender, kInvalidSocket);
  ASSERT_EQ(SocketBind(sender, HostToNet32(DeviceAddress(9)), 0), 0);
  const auto queue = [&](const std::string& bytes) {
    EXPECT_EQ(SocketSendTo(sender, bytes.data(), static_cast<int>(bytes.size()),
                           HostToNet32(kComputerAddress), kDiscoveryLocalPort),
              static_cast<int>(bytes.size()));
  };
  queue(std::string(600, '\x01'));
  for (int i = 0; i < 20; ++i) {
    std::string other = answer;
    other[21] = static_cast<char>(0x40 + i);
    queue(other);
  }
  queue(answer);
  SocketClose(sender);

  if (GetParam().targeted) {
    DeviceRecord found;
    std::memset(&found, 0xAB, sizeof found);
    const DeviceRecord before = found;
    EXPECT_EQ(FindAgain(&found, kMacA, 1, 1), 0);
    EXPECT_EQ(std::memcmp(&found, &before, sizeof found), 0);
    EXPECT_GE(runSeconds_, kTargetWindowSeconds - 1.1);
  } else {
    EXPECT_EQ(Search(), 0);
    EXPECT_EQ(window_.RowCount(Control::DeviceList), 0);
    EXPECT_TRUE(AllZero(table_[0]));
  }
  EXPECT_EQ(emulator_.Connections(0).size(), 0u) << "the silent device was probed";
  EXPECT_FALSE(emulator_.Queries(0).empty()) << "the run did ask";
}

INSTANTIATE_TEST_SUITE_P(Runs, AnswersQueuedBeforeTheRun,
                         ::testing::Values(StaleCase{"Search", false},
                                           StaleCase{"TargetedRun", true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- One answer on its own.

TEST(DiscoveryAnswer, CarriesTheAddressAndMacAddressAndNothingElseIsChecked) {
  const std::string bytes = Fixture("datagrams/answer-24.bin");
  DiscoveryRun run;
  run.capacity = 1;
  DeviceRecord candidate;
  const auto* datagram = reinterpret_cast<const unsigned char*>(bytes.data());
  EXPECT_EQ(TakeDiscoveryAnswer(&run, datagram, 24, &candidate), AnswerOutcome::kCollected);
  EXPECT_EQ(candidate.address, DeviceAddress(2));
  EXPECT_EQ(std::memcmp(candidate.mac, kMacA.data(), 6), 0);
  ASSERT_EQ(run.candidates.size(), 1u);
  EXPECT_EQ(std::memcmp(&run.candidates[0], &candidate, sizeof candidate), 0);
  // The same again is a duplicate; a run that is full takes no other device, and says so.
  EXPECT_EQ(TakeDiscoveryAnswer(&run, datagram, 24, &candidate), AnswerOutcome::kIgnored);
  EXPECT_FALSE(run.full);
  Bytes other(datagram, datagram + 24);
  other[21] = 0x0D;
  EXPECT_EQ(TakeDiscoveryAnswer(&run, other.data(), 24, &candidate), AnswerOutcome::kIgnored);
  EXPECT_EQ(run.candidates.size(), 1u);
  EXPECT_TRUE(run.full);
}

Bytes AnswerFrom(int last, const Mac& mac) {
  Bytes datagram(24, 0);
  const std::uint32_t address = DeviceAddress(last);
  for (int i = 0; i < 4; ++i)
    datagram[12 + i] = static_cast<unsigned char>(address >> (24 - 8 * i));
  std::copy(mac.begin(), mac.end(), datagram.begin() + 16);
  return datagram;
}

TEST(DiscoveryAnswer, OneMacFromASecondAddressIsCollectedAndBothRowsNameEachOther) {
  DiscoveryRun run;
  run.capacity = 3;
  DeviceRecord candidate;
  const auto take = [&](int last, const Mac& mac) {
    const Bytes datagram = AnswerFrom(last, mac);
    return TakeDiscoveryAnswer(&run, datagram.data(), 24, &candidate);
  };
  EXPECT_EQ(take(2, kMacA), AnswerOutcome::kCollected);
  EXPECT_EQ(take(2, kMacA), AnswerOutcome::kIgnored);
  EXPECT_EQ(take(3, kMacB), AnswerOutcome::kCollected);
  EXPECT_EQ(take(7, kMacA), AnswerOutcome::kCollected);
  EXPECT_EQ(candidate.twinAddress, DeviceAddress(2));
  EXPECT_EQ(take(7, kMacA), AnswerOutcome::kIgnored);
  const std::vector<DeviceRecord>& table = run.candidates;
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].twinAddress, DeviceAddress(7));
  EXPECT_EQ(table[1].twinAddress, 0u);
  EXPECT_EQ(table[2].twinAddress, DeviceAddress(2));
  EXPECT_FALSE(run.full);
  // A full run takes no further row, but the row already there is marked all the same.
  EXPECT_EQ(take(4, kMacB), AnswerOutcome::kIgnored);
  EXPECT_EQ(table.size(), 3u);
  EXPECT_TRUE(run.full);
  EXPECT_EQ(table[1].twinAddress, DeviceAddress(4));
}

TEST(DiscoveryAnswer, ATargetedRunNotesTheFirstTwoAddressesItsTargetAnswersFrom) {
  DiscoveryRun run;
  run.target = kMacA.data();
  DeviceRecord candidate;
  const auto take = [&](int last, const Mac& mac) {
    const Bytes datagram = AnswerFrom(last, mac);
    return TakeDiscoveryAnswer(&run, datagram.data(), 24, &candidate);
  };
  EXPECT_EQ(take(3, kMacB), AnswerOutcome::kIgnored);
  // An answer that names no address (0.0.0.0) names nothing to reach.
  Bytes nowhere = AnswerFrom(5, kMacA);
  std::fill(nowhere.begin() + 12, nowhere.begin() + 16, 0);
  EXPECT_EQ(TakeDiscoveryAnswer(&run, nowhere.data(), 24, &candidate), AnswerOutcome::kIgnored);
  EXPECT_EQ(take(5, kMacA), AnswerOutcome::kTargetFound);
  EXPECT_EQ(take(5, kMacA), AnswerOutcome::kIgnored);
  EXPECT_EQ(take(2, kMacA), AnswerOutcome::kTargetElsewhere);
  EXPECT_EQ(take(9, kMacA), AnswerOutcome::kIgnored);
  ASSERT_EQ(run.heardCount, 2);
  EXPECT_EQ(run.heard[0], DeviceAddress(5));
  EXPECT_EQ(run.heard[1], DeviceAddress(2));
  EXPECT_TRUE(run.candidates.empty());
}

TEST(DiscoveryAnswer, ADeviceHeardOnSeveralAdaptersIsOneCandidateNamingThemInTheirOrder) {
  DiscoveryRun run;
  run.capacity = 3;
  DeviceRecord candidate;
  const auto take = [&](int last, const Mac& mac, int adapter) {
    const Bytes datagram = AnswerFrom(last, mac);
    return TakeDiscoveryAnswer(&run, datagram.data(), 24, &candidate, DeviceAddress(adapter));
  };
  EXPECT_EQ(take(2, kMacA, 101), AnswerOutcome::kCollected);
  EXPECT_EQ(candidate.heardOn[0], DeviceAddress(101));
  // Heard again on another adapter: nothing new is collected, the adapter is named; once.
  EXPECT_EQ(take(2, kMacA, 102), AnswerOutcome::kIgnored);
  EXPECT_EQ(take(2, kMacA, 101), AnswerOutcome::kIgnored);
  EXPECT_EQ(take(2, kMacA, 102), AnswerOutcome::kIgnored);
  // More adapters than a record names: the first ones stay.
  for (int adapter = 103; adapter <= 106; ++adapter) {
    EXPECT_EQ(take(2, kMacA, adapter), AnswerOutcome::kIgnored);
  }
  // The same MAC address from another device address on another adapter is still a twin.
  EXPECT_EQ(take(7, kMacA, 102), AnswerOutcome::kCollected);
  ASSERT_EQ(run.candidates.size(), 2u);
  const std::uint32_t first[kMaxHeardOn] = {DeviceAddress(101), DeviceAddress(102),
                                            DeviceAddress(103), DeviceAddress(104)};
  EXPECT_EQ(std::memcmp(run.candidates[0].heardOn, first, sizeof first), 0);
  const std::uint32_t twin[kMaxHeardOn] = {DeviceAddress(102), 0, 0, 0};
  EXPECT_EQ(std::memcmp(run.candidates[1].heardOn, twin, sizeof twin), 0);
  EXPECT_EQ(run.candidates[0].twinAddress, DeviceAddress(7));
  EXPECT_EQ(run.candidates[1].twinAddress, DeviceAddress(2));
}

// ---- A search on several adapters at once. Loopback's extra addresses stand for the
// computer's other adapters; a device answers only the queries of the adapters on its network.

std::string Dotted(std::uint32_t address) {
  char text[kDottedAddressCapacity] = {};
  FormatDottedAddress(address, text, sizeof text);
  return text;
}

DeviceScenario OnNetworksOf(DeviceScenario device, std::initializer_list<std::uint32_t> adapters) {
  for (std::uint32_t adapter : adapters) {
    device.answersQueriesFor.push_back(Dotted(adapter));
  }
  return device;
}

std::vector<std::uint32_t> SortedHeardOn(const DeviceRecord& record) {
  std::vector<std::uint32_t> heard;
  for (std::uint32_t adapter : record.heardOn) {
    if (adapter != 0) heard.push_back(adapter);
  }
  std::sort(heard.begin(), heard.end());
  return heard;
}

TEST_F(DiscoveryTest, SearchOnThreeAdaptersListsEachDeviceOnceWithTheAdaptersThatHeardIt) {
  const std::uint32_t first = kComputerAddress;
  const std::uint32_t second = DeviceAddress(20);
  const std::uint32_t third = DeviceAddress(21);
  constexpr Mac kMacE = {0x00, 0x16, 0xE3, 0x01, 0x01, 0x01};
  StartDevices({Device(2, kMacA), OnNetworksOf(Device(3, kMacB), {second}),
                OnNetworksOf(Device(4, kMacC), {third}),
                OnNetworksOf(Device(5, kMacD), {first, third}),
                OnNetworksOf(Device(6, kMacE), {second})});
  DiscoveryChannel secondChannel;
  DiscoveryChannel thirdChannel;
  DiscoveryChannel closed;
  ASSERT_EQ(secondChannel.Open(second), 0);
  ASSERT_EQ(thirdChannel.Open(third), 0);
  DiscoveryChannel* const channels[] = {&channel_, &closed, &secondChannel, &thirdChannel};
  WindowSink sink(window_, &journal_);

  const auto start = SteadyClock::now();
  ASSERT_EQ(SearchForDevices(channels, &journal_, sink, &findings_), 0);
  const double seconds = SystemSeconds(SteadyClock::now() - start);

  EXPECT_LE(seconds, kSearchWindowSeconds + 0.6);
  EXPECT_EQ(window_.ProgressPositions(), Concat(kSearchWindowSteps, {60, 70, 80, 90, 100, 100}));
  ASSERT_EQ(findings_.devices.size(), 5u);
  const struct {
    std::uint32_t address;
    std::vector<std::uint32_t> heardOn;  // in the order of the addresses
  } expected[] = {{DeviceAddress(2), {first, second, third}},
                  {DeviceAddress(3), {second}},
                  {DeviceAddress(4), {third}},
                  {DeviceAddress(5), {first, third}},
                  {DeviceAddress(6), {second}}};
  for (std::size_t device = 0; device < 5; ++device) {
    SCOPED_TRACE(device);
    const auto found = std::find_if(
        findings_.devices.begin(), findings_.devices.end(),
        [&](const DeviceRecord& record) { return record.address == expected[device].address; });
    ASSERT_NE(found, findings_.devices.end());
    EXPECT_EQ(found->pageNotRead, 0) << "the probe did not read the page";
    EXPECT_EQ(found->twinAddress, 0u);
    EXPECT_EQ(SortedHeardOn(*found), expected[device].heardOn);
    // The status page was read through the adapter that heard the device first.
    const auto connections = emulator_.Connections(device);
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_EQ(connections[0].clientAddress, Dotted(found->heardOn[0]));
    // Each adapter's query names that adapter, and each asked again at six seconds.
    std::vector<std::uint32_t> askedBy;
    for (const auto& query : emulator_.Queries(device)) {
      ASSERT_EQ(query.bytes.size(), 16u);
      unsigned char built[kQueryLength];
      const std::uint32_t named = std::uint32_t{query.bytes[12]} << 24 |
                                  std::uint32_t{query.bytes[13]} << 16 |
                                  std::uint32_t{query.bytes[14]} << 8 | query.bytes[15];
      BuildDiscoveryQuery(named, built);
      EXPECT_EQ(std::memcmp(built, query.bytes.data(), kQueryLength), 0);
      askedBy.push_back(named);
    }
    std::sort(askedBy.begin(), askedBy.end());
    EXPECT_EQ(askedBy, (std::vector<std::uint32_t>{first, first, second, second, third, third}));
  }
  // Each channel counted the run and remembers what it heard; the closed one was left alone.
  for (const DiscoveryChannel* channel : {&channel_, &secondChannel, &thirdChannel}) {
    EXPECT_EQ(channel->SearchRuns(), 1);
  }
  EXPECT_EQ(closed.SearchRuns(), 0);
  const struct {
    const DiscoveryChannel* channel;
    std::vector<bool> answered;  // devices A to E
  } heard[] = {{&channel_, {true, false, false, true, false}},
               {&secondChannel, {true, true, false, false, true}},
               {&thirdChannel, {true, false, true, true, false}}};
  const Mac macs[] = {kMacA, kMacB, kMacC, kMacD, kMacE};
  for (const auto& row : heard) {
    std::vector<bool> answered;
    for (const Mac& mac : macs) answered.push_back(row.channel->AnsweredASearch(mac.data()));
    EXPECT_EQ(answered, row.answered) << Dotted(row.channel->LocalAddress());
  }
}

TEST_F(DiscoveryTest, SearchOnAdaptersWhoseChannelsAreAllClosedSendsNothing) {
  StartDevices({Device(2, kMacA)});
  channel_.Close();
  DiscoveryChannel closed;
  DiscoveryChannel* const channels[] = {&channel_, &closed};
  findings_.devices.resize(1);
  findings_.full = true;

  EXPECT_EQ(SearchForDevices(channels, &journal_, sink_, &findings_), -1);
  EXPECT_EQ(SearchForDevices(std::span<DiscoveryChannel* const>(), &journal_, sink_, &findings_),
            -1);

  EXPECT_TRUE(findings_.devices.empty());
  EXPECT_FALSE(findings_.full);
  EXPECT_EQ(channel_.SearchRuns(), 0);
  EXPECT_TRUE(emulator_.Queries(0).empty());
}

}  // namespace

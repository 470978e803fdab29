// vq7310ctl driven as a user drives it, from outside: its arguments, what it prints and its
// exit code, against the emulator run as a program beside it, in the test's own network
// namespace. Every run is real time: a search takes 10 s, an upgrade of a listed device about
// 20 s, one of a typed address about 70 s.
//
// Network: loopback is never listed as an adapter, so the computer's address (10.213.0.1) moves
// from loopback to vqc0, one end of a veth pair, and the device addresses go there too; the
// queries to the multicast group loop back to the emulator's sockets joined on vqc0.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ctl/ctl_texts.h"
#include "discovery/device_search.h"
#include "link/http_connection.h"
#include "link/link_texts.h"
#include "platform/firewall.h"
#include "tests/app/child_process.h"
#include "upgrade/upgrade_texts.h"

namespace {

using nlohmann::json;

constexpr char kCarriedVersion[] = "0.3.19";
constexpr char kOlderVersion[] = "0.3.18";  // the emulator's default banner
constexpr char kNewerBanner[] = "RVQN430 version 0.3.20 (US)";
constexpr char kSameBanner[] = "RVQN430 version 0.3.19 (US)";
constexpr char kPassword[] = "secret";
// Addresses 10.213.0.2 on; the emulator numbers its devices from there.
constexpr int kDeviceAddresses = 30;

// Real-time limits, generous for the sanitizer builds.
constexpr int kQuickLimitSeconds = 60;     // checks, refusals, one search
constexpr int kUpgradeLimitSeconds = 300;  // a run of listed or typed devices
constexpr int kEmulatorStartSeconds = 10;

// The test's stand-in for the path of a password file others may read.
constexpr char kOpenPasswordFile[] = "{password file of mode 0644}";

// The devices most cases meet: one of each verdict, one that asks for a password, and a page
// at an address that is no VQ7310.
const std::vector<std::string> kShelf = {
    "--address", "10.213.0.2",                               // older
    "--address", "10.213.0.3", "--password",  kPassword,     // older, with a password
    "--address", "10.213.0.4", "--banner",    kNewerBanner,  // newer
    "--address", "10.213.0.5", "--banner",    kSameBanner,   // same
    "--address", "10.213.0.6", "--no-banner",                // unknown
    "--address", "10.213.0.7", "--model",     "VQ9999",      // not a VQ7310
};

bool WaitFor(const std::function<bool()>& seen, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!seen()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line of the output as a JSON object; a line that is none fails the test, unless the
// output is read while it is being written (its last line may be cut short then).
std::vector<json> JsonLines(const std::string& out, bool whileWritten = false) {
  std::vector<json> objects;
  for (const std::string& line : Lines(out)) {
    const json object = json::parse(line, nullptr, false);
    EXPECT_TRUE(object.is_object() || whileWritten) << "not a JSON object: " << line;
    if (object.is_object()) objects.push_back(object);
  }
  return objects;
}

// The objects of one type, by the device address they name.
std::map<std::string, json> ByAddress(const std::vector<json>& lines, const char* type) {
  std::map<std::string, json> objects;
  for (const json& line : lines) {
    if (line.value("type", "") == type) {
      EXPECT_EQ(objects.count(line.value("address", "")), 0u) << "told twice: " << line;
      objects[line.value("address", "")] = line;
    }
  }
  return objects;
}

std::vector<std::string> Notes(const std::vector<json>& lines) {
  std::vector<std::string> notes;
  for (const json& line : lines) {
    if (line.value("type", "") == "note") notes.push_back(line.value("text", ""));
  }
  return notes;
}

// The most devices under way at one time: from a device's first step to its outcome.
int MostAtOnce(const std::vector<json>& lines) {
  std::set<std::string> running;
  std::size_t most = 0;
  for (const json& line : lines) {
    const std::string type = line.value("type", "");
    if (type == "step") running.insert(line.value("address", ""));
    if (type == "outcome") running.erase(line.value("address", ""));
    most = std::max(most, running.size());
  }
  return static_cast<int>(most);
}

std::string OtherVersionMessage(const char* runs) {
  char message[512] = {};
  std::snprintf(message, sizeof message, kOtherVersionMessageFormat, runs, kCarriedVersion);
  return message;
}

class CtlTest : public testing::Test {
 protected:
  void SetUp() override {
    char directory[] = "/tmp/vq7310-ctl-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    dir_ = directory;
    // A search that finds nothing reads ufw's configuration: never this machine's.
    setenv(kUfwConfigurationVariable, Path("ufw.conf").c_str(), 1);
    ASSERT_TRUE(MakeNetwork()) << "the test network cannot be made";
  }

  void TearDown() override {
    if (ctl_ > 0) (void)WaitForChild(ctl_, 0);
    StopEmulator();
    unsetenv(kUfwConfigurationVariable);
    std::filesystem::remove_all(dir_);
  }

  // The batch begins by taking the address the namespace gave loopback: anywhere else it stops
  // at that first line and changes nothing.
  static bool MakeNetwork() {
    std::string batch =
        "addr del 10.213.0.1/24 dev lo\n"
        "link add vqc1 type veth peer name vqc0\n"
        "addr add 10.213.0.1/24 dev vqc0\n";
    for (int host = 2; host < 2 + kDeviceAddresses; ++host) {
      batch += "addr add 10.213.0." + std::to_string(host) + "/24 dev vqc0\n";
    }
    batch += "link set vqc1 up\nlink set vqc0 up\n";
    FILE* ip = popen("ip -batch -", "w");
    if (ip == nullptr) return false;
    std::fputs(batch.c_str(), ip);
    if (pclose(ip) != 0) return false;
    // Only adapters with a link are listed.
    return std::system(
               "for i in $(seq 200); do ip -o link show vqc0 | grep -q 'state UP' && exit 0; "
               "sleep 0.02; done; exit 1") == 0;
  }

  // The address of the device numbered `index` from 10.213.0.2 on, as the emulator numbers
  // consecutive devices: 10.213.0.254 goes on at 10.213.1.1.
  static std::string DeviceDotted(int index) {
    constexpr int kFirstNetwork = 253;  // 10.213.0.2 to 10.213.0.254
    if (index < kFirstNetwork) return "10.213.0." + std::to_string(2 + index);
    const int later = index - kFirstNetwork;
    return "10.213." + std::to_string(1 + later / 254) + "." + std::to_string(1 + later % 254);
  }

  // Device addresses past the first kDeviceAddresses, up to `count` in all, on vqc0.
  static bool AddDeviceAddresses(int count) {
    std::string batch;
    for (int index = kDeviceAddresses; index < count; ++index) {
      batch += "addr add " + DeviceDotted(index) + "/24 dev vqc0\n";
    }
    FILE* ip = popen("ip -batch -", "w");
    if (ip == nullptr) return false;
    std::fputs(batch.c_str(), ip);
    return pclose(ip) == 0;
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void StartEmulator(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {VQ7310_EMULATOR_PROGRAM};
    arguments.insert(arguments.end(), options.begin(), options.end());
    emulator_ =
        StartChild(arguments, {}, Path("emulator.log").c_str(), Path("emulator.err").c_str());
    ASSERT_GT(emulator_, 0) << "the emulator cannot be started";
    // It names its devices once their ports are bound.
    bool ended = false;
    const bool ready = WaitFor(
        [&] {
          ended = waitpid(emulator_, nullptr, WNOHANG) == emulator_;
          return ended ||
                 ReadWholeFile(Path("emulator.log")).find("device 1:") != std::string::npos;
        },
        kEmulatorStartSeconds);
    if (ended) emulator_ = -1;
    ASSERT_TRUE(ready && !ended) << "the emulator did not start: "
                                 << ReadWholeFile(Path("emulator.err"));
  }

  void StopEmulator() {
    if (emulator_ <= 0) return;
    kill(emulator_, SIGTERM);
    EXPECT_EQ(WaitForChild(emulator_, kEmulatorStartSeconds), 0);
    emulator_ = -1;
  }

  // What the emulator was asked, once it has stopped (so no answer is still being logged).
  std::string EmulatorLog() {
    StopEmulator();
    return ReadWholeFile(Path("emulator.log"));
  }

  // The requests that changed something (logins, uploads, resets) at the address.
  std::vector<std::string> PostsTo(const std::string& log, const std::string& address) {
    std::vector<std::string> posts;
    for (const std::string& line : Lines(log)) {
      if (line.rfind(address + ": POST", 0) == 0) posts.push_back(line);
    }
    return posts;
  }

  std::string PasswordFile(const char* name, mode_t mode, const char* password = kPassword) {
    const std::string path = Path(name);
    FILE* file = std::fopen(path.c_str(), "w");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
      std::fprintf(file, "%s\n", password);
      std::fclose(file);
    }
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }

  // Starts vq7310ctl with no terminal: standard input from /dev/null, the output to files
  // (standard output to `out` when given). With `shell`, a bash command line runs it as "$@".
  void StartCtl(std::vector<std::string> arguments, const std::string& shell = {},
                const std::string& out = {}) {
    for (std::string& argument : arguments) {
      if (argument == kOpenPasswordFile) argument = PasswordFile("open-password", 0644);
    }
    arguments.insert(arguments.begin(), VQ7310CTL_PROGRAM);
    if (!shell.empty()) arguments.insert(arguments.begin(), {"/bin/bash", "-c", shell, "bash"});
    ctl_ = StartChild(arguments, {}, out.empty() ? Path("ctl.out").c_str() : out.c_str(),
                      Path("ctl.err").c_str());
    ASSERT_GT(ctl_, 0);
  }
  std::string CtlOut() const { return ReadWholeFile(Path("ctl.out")); }
  ChildResult EndOfCtl(int limitSeconds) {
    ChildResult result;
    if (ctl_ <= 0) return result;
    result.exitCode = WaitForChild(ctl_, limitSeconds);
    ctl_ = -1;
    result.out = CtlOut();
    result.err = ReadWholeFile(Path("ctl.err"));
    return result;
  }
  ChildResult Ctl(const std::vector<std::string>& arguments, int limitSeconds) {
    StartCtl(arguments);
    return EndOfCtl(limitSeconds);
  }

  std::string dir_;
  pid_t emulator_ = -1;
  pid_t ctl_ = -1;
};

// ---- A crowd upgraded at once, each device ending in its own outcome.

struct CrowdDevice {
  const char* address;
  std::vector<std::string> options;
  const char* outcome;  // null: left out of the run (and named so)
  json versionAfter;    // what the device was seen to run at the end; null when unread
  std::string message;  // among the device's messages; empty: none expected
};

TEST_F(CtlTest, UpgradeAllGivesEachDeviceOfACrowdItsOwnOutcome) {
  const std::vector<CrowdDevice> crowd = {
      {"10.213.0.2", {}, "succeeded", kCarriedVersion, ""},
      {"10.213.0.3", {"--password", kPassword}, "succeeded", kCarriedVersion, ""},
      {"10.213.0.4", {"--password", "another"}, "failed", nullptr, kAccessDeniedText},
      {"10.213.0.5",
       {"--install-fails"},
       "failed",
       kOlderVersion,
       OtherVersionMessage(kOlderVersion)},
      // Never heard again after its reboot: it may well run the new firmware, but nobody saw.
      {"10.213.0.6",
       {"--silent-after-reset", "200000"},
       "unconfirmed",
       nullptr,
       kMissingAfterUpgradeMessage},
      {"10.213.0.7",
       {"--pages-down-after-reset", "200000"},
       "unconfirmed",
       nullptr,
       kVersionUnreadMessage},
      {"10.213.0.8", {"--move-after-reset", "10.213.0.20"}, "succeeded", kCarriedVersion, ""},
      {"10.213.0.9", {"--banner", kNewerBanner}, nullptr, nullptr, ""},
      {"10.213.0.10", {"--banner", kSameBanner}, nullptr, nullptr, ""},
  };
  constexpr int kJobs = 4;
  std::vector<std::string> options;
  for (const CrowdDevice& device : crowd) {
    options.insert(options.end(), {"--address", device.address});
    options.insert(options.end(), device.options.begin(), device.options.end());
  }
  ASSERT_NO_FATAL_FAILURE(StartEmulator(options));
  const std::string passwordFile = PasswordFile("password", 0600);

  const ChildResult run = Ctl({"upgrade", "--all", "--yes", "--password-file", passwordFile,
                               "--jobs", std::to_string(kJobs), "--json"},
                              kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, 1) << run.err;
  const std::vector<json> lines = JsonLines(run.out);
  const std::map<std::string, json> outcomes = ByAddress(lines, "outcome");
  const std::string log = EmulatorLog();
  for (const CrowdDevice& device : crowd) {
    SCOPED_TRACE(device.address);
    ASSERT_EQ(outcomes.count(device.address), 1u) << run.out;
    if (device.outcome == nullptr) {
      EXPECT_EQ(outcomes.at(device.address)["outcome"], "left out");
      EXPECT_EQ(PostsTo(log, device.address), std::vector<std::string>{});
      continue;
    }
    const json& outcome = outcomes.at(device.address);
    EXPECT_EQ(outcome["outcome"], device.outcome);
    EXPECT_EQ(outcome["version_before"], kOlderVersion);
    EXPECT_EQ(outcome["version_after"], device.versionAfter);
    const std::vector<std::string> messages = outcome["messages"];
    if (device.message.empty()) {
      EXPECT_EQ(messages, std::vector<std::string>{});
    } else {
      EXPECT_NE(std::find(messages.begin(), messages.end(), device.message), messages.end())
          << outcome;
    }
  }
  ASSERT_FALSE(lines.empty());
  const json& summary = lines.back();
  EXPECT_EQ(summary["type"], "summary");
  EXPECT_EQ(summary["devices"], crowd.size());
  EXPECT_EQ(summary["exit_code"], 1);
  EXPECT_EQ(summary["outcomes"],
            json({{"succeeded", 3}, {"failed", 2}, {"unconfirmed", 2}, {"left out", 2}}));
  EXPECT_LE(MostAtOnce(lines), kJobs);
}

// A password of 100 characters beyond ASCII (200 bytes of UTF-8) is taken whole and logs in.
TEST_F(CtlTest, APasswordOfAHundredCharactersBeyondAsciiIsTakenWhole) {
  std::string password;
  for (int i = 0; i < 100; ++i) password += "\xC3\xA4";  // a-umlaut
  ASSERT_NO_FATAL_FAILURE(StartEmulator({"--address", "10.213.0.2", "--password", password}));

  const ChildResult run = Ctl({"upgrade", "--yes", "--password-file",
                               PasswordFile("long-password", 0600, password.c_str()), "10.213.0.2"},
                              kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

// Without --json and with no terminal: a line per device and step, then the table.
TEST_F(CtlTest, UpgradeAllOfDevicesThatAllTakeItExits0WithALinePerStepAndTheTable) {
  ASSERT_NO_FATAL_FAILURE(StartEmulator(
      {"--address", "10.213.0.2", "--address", "10.213.0.3", "--password", kPassword}));

  const ChildResult run =
      Ctl({"upgrade", "--all", "--yes", "--password-file", PasswordFile("password", 0600)},
          kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  const std::map<std::string, std::vector<std::string>> steps = {
      {"10.213.0.2",
       {"Connect", "Start", "Upload", "Confirm", "NormalReboot", "RebootWait", "Rediscover",
        "ReadVersion", "Refresh", "Succeeded"}},
      {"10.213.0.3",
       {"Connect", "Login", "Start", "Upload", "Confirm", "NormalReboot", "RebootWait",
        "Rediscover", "ReadVersion", "Refresh", "Succeeded"}},
  };
  const std::regex stepLine(R"((\S+) ([A-Za-z]+)(: .+)?)");
  std::map<std::string, std::vector<std::string>> told;
  std::size_t end = 0;  // the lines after the last device line
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    for (const auto& [address, expected] : steps) {
      if (lines[i] == address + " succeeded, firmware " + kCarriedVersion) {
        told[address].push_back("(succeeded)");
        end = i + 1;
      } else if (std::regex_match(lines[i], match, stepLine) && match[1] == address) {
        told[address].push_back(match[2]);
        end = i + 1;
      }
    }
  }
  for (auto [address, expected] : steps) {
    expected.push_back("(succeeded)");
    EXPECT_EQ(told[address], expected) << address << " in:\n" << run.out;
  }
  // The summary table ends the output.
  const std::vector<std::string> table(lines.begin() + static_cast<long>(end), lines.end());
  ASSERT_EQ(table.size(), 4u) << run.out;
  EXPECT_EQ(table[0], "");
  EXPECT_TRUE(
      std::regex_match(table[1], std::regex("ADDRESS +MAC +BEFORE +AFTER +OUTCOME +ADAPTER")))
      << table[1];
  std::set<std::string> rows(table.begin() + 2, table.end());
  EXPECT_EQ(rows, (std::set<std::string>{
                      "10.213.0.2  00:16:E3:0A:0B:0C  0.3.18  0.3.19  succeeded  vqc0",
                      "10.213.0.3  00:16:E3:0A:0B:0D  0.3.18  0.3.19  succeeded  vqc0"}));
}

// Typed addresses: one device is refused with its reason, the other is upgraded all the same.
TEST_F(CtlTest, UpgradeOfANewerAddressIsRefusedWhileTheOtherAddressIsUpgraded) {
  ASSERT_NO_FATAL_FAILURE(StartEmulator(kShelf));

  const ChildResult run =
      Ctl({"upgrade", "10.213.0.4", "10.213.0.2", "--yes", "--json"}, kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, 1) << run.err;
  const std::map<std::string, json> outcomes = ByAddress(JsonLines(run.out), "outcome");
  ASSERT_EQ(outcomes.size(), 2u) << run.out;
  EXPECT_EQ(outcomes.at("10.213.0.4")["outcome"], "refused");
  EXPECT_EQ(outcomes.at("10.213.0.4")["messages"],
            json::array({"It runs newer firmware (0.3.20) than 0.3.19; give --allow-downgrade "
                         "to install the older one."}));
  EXPECT_EQ(outcomes.at("10.213.0.4")["reason"], "newer");
  EXPECT_EQ(outcomes.at("10.213.0.2")["outcome"], "succeeded");
  EXPECT_EQ(outcomes.at("10.213.0.2")["version_after"], kCarriedVersion);
  EXPECT_EQ(PostsTo(EmulatorLog(), "10.213.0.4"), std::vector<std::string>{});
}

// ---- Ctrl+C (or an end asked for by the system) during a run of one device at a time.

struct InterruptCase {
  const char* name;
  std::vector<int> signals;    // sent one after another, each once the last was taken
  const char* runningOutcome;  // of the device under way when the first came
  std::vector<std::string> notes;
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
  *out << c.name;
}

class InterruptTest : public CtlTest, public testing::WithParamInterface<InterruptCase> {};

TEST_P(InterruptTest, NoFurtherDeviceStarts) {
  const InterruptCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartEmulator({"--address", "10.213.0.2", "--devices", "3"}));
  ASSERT_NO_FATAL_FAILURE(StartCtl({"upgrade", "--all", "--yes", "--jobs", "1", "--json"}));

  // The first device's upload has begun.
  std::string running;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const json& line : JsonLines(CtlOut(), true)) {
          if (line.value("step", "") == "Upload") running = line.value("address", "");
        }
        return !running.empty();
      },
      kQuickLimitSeconds))
      << CtlOut();
  for (const int number : c.signals) {
    const std::size_t notes = Notes(JsonLines(CtlOut(), true)).size();
    kill(ctl_, number);
    ASSERT_TRUE(WaitFor([&] { return Notes(JsonLines(CtlOut(), true)).size() > notes; },
                        kQuickLimitSeconds))
        << CtlOut();
  }
  const ChildResult run = EndOfCtl(kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, 1) << run.err;
  const std::vector<json> lines = JsonLines(run.out);
  EXPECT_EQ(Notes(lines), c.notes);
  const std::map<std::string, json> outcomes = ByAddress(lines, "outcome");
  ASSERT_EQ(outcomes.size(), 3u) << run.out;
  const std::string log = EmulatorLog();
  for (const auto& [address, outcome] : outcomes) {
    SCOPED_TRACE(address);
    if (address == running) {
      EXPECT_EQ(outcome["outcome"], c.runningOutcome);
    } else {
      EXPECT_EQ(outcome["outcome"], "not started");
      EXPECT_EQ(PostsTo(log, address), std::vector<std::string>{});
    }
  }
}

const InterruptCase kInterruptCases[] = {
    {"the_first_ctrl_c_lets_the_running_device_finish",
     {SIGINT},
     "succeeded",
     {kFirstInterruptText}},
    {"the_second_ctrl_c_ends_the_running_device_at_once",
     {SIGINT, SIGINT},
     "interrupted",
     {kFirstInterruptText, kSecondInterruptText}},
    // A service stop, `timeout` and a closed ssh session ask as the first Ctrl+C does.
    {"sigterm_lets_the_running_device_finish", {SIGTERM}, "succeeded", {kFirstInterruptText}},
    {"sighup_lets_the_running_device_finish", {SIGHUP}, "succeeded", {kFirstInterruptText}},
    {"a_ctrl_c_after_sigterm_ends_the_running_device_at_once",
     {SIGTERM, SIGINT},
     "interrupted",
     {kFirstInterruptText, kSecondInterruptText}},
    {"a_sigterm_after_sighup_ends_the_running_device_at_once",
     {SIGHUP, SIGTERM},
     "interrupted",
     {kFirstInterruptText, kSecondInterruptText}},
};

INSTANTIATE_TEST_SUITE_P(Interrupts, InterruptTest, testing::ValuesIn(kInterruptCases),
                         [](const testing::TestParamInfo<InterruptCase>& row) {
                           return std::string(row.param.name);
                         });

// ---- An output that closes or fails.

struct OutputCase {
  const char* name;
  std::string shell;  // runs vq7310ctl as "$@"; empty: directly
  std::string out;    // its standard output; empty: a file of the test
  std::vector<std::string> arguments;
  int exitCode;
  std::string err;  // in standard error; empty: kOutputFailedText is not
  bool upgrades;    // both devices end on the carried version
};

void PrintTo(const OutputCase& c, std::ostream* out) {
  *out << c.name;
}

// The exit code is vq7310ctl's own, not the pipe's.
const char kHeadOfPipe[] = "\"$@\" | head -n 1 >/dev/null; exit ${PIPESTATUS[0]}";
const std::vector<std::string> kUpgradeBoth = {"upgrade", "--all", "--yes", "--json"};

const OutputCase kOutputCases[] = {
    {"an_output_closed_by_its_reader_changes_neither_the_runs_nor_the_exit_code", kHeadOfPipe, "",
     kUpgradeBoth, 0, "", true},
    {"a_full_output_fails_an_upgrade_once_its_runs_have_ended", "", "/dev/full", kUpgradeBoth, 1,
     kOutputFailedText, true},
    {"a_full_output_fails_a_list",
     "",
     "/dev/full",
     {"list", "--json"},
     1,
     kOutputFailedText,
     false},
};

class OutputTest : public CtlTest, public testing::WithParamInterface<OutputCase> {};

TEST_P(OutputTest, EndsWithTheExitCodeOfWhatWasWritten) {
  const OutputCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartEmulator({"--address", "10.213.0.2", "--devices", "2"}));
  ASSERT_NO_FATAL_FAILURE(StartCtl(c.arguments, c.shell, c.out));

  const ChildResult run = EndOfCtl(kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  if (c.err.empty()) {
    EXPECT_EQ(run.err.find(kOutputFailedText), std::string::npos) << run.err;
  } else {
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  const std::string log = EmulatorLog();
  for (const char* address : {"10.213.0.2", "10.213.0.3"}) {
    EXPECT_EQ(log.find(std::string(address) + ": runs firmware " + kCarriedVersion + " now") !=
                  std::string::npos,
              c.upgrades)
        << address << " in:\n"
        << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputTest, testing::ValuesIn(kOutputCases),
                         [](const testing::TestParamInfo<OutputCase>& row) {
                           return std::string(row.param.name);
                         });

// ---- What `upgrade --all` leaves out, and the end of every --json run.

struct LeftOutCase {
  const char* name;
  std::vector<std::string> devices;  // the emulator's options
  int exitCode;
  std::map<std::string, std::string> reasons;  // by address
  bool nothingToUpgrade;                       // the text run says there is nothing to upgrade
};

void PrintTo(const LeftOutCase& c, std::ostream* out) {
  *out << c.name;
}

std::string NothingToUpgradeText() {
  char text[256] = {};
  std::snprintf(text, sizeof text, kNothingToUpgradeFormat, kCarriedVersion);
  return text;
}

const LeftOutCase kLeftOutCases[] = {
    {"a_device_of_unknown_version_beside_up_to_date_ones_fails_the_run",
     {"--address", "10.213.0.3", "--banner", kSameBanner, "--address", "10.213.0.4", "--banner",
      kNewerBanner, "--address", "10.213.0.6", "--no-banner"},
     1,
     {{"10.213.0.3", "same"}, {"10.213.0.4", "newer"}, {"10.213.0.6", "unknown"}},
     false},
    {"devices_on_the_carried_or_a_newer_version_leave_nothing_to_upgrade",
     {"--address", "10.213.0.3", "--banner", kSameBanner, "--address", "10.213.0.4", "--banner",
      kNewerBanner},
     0,
     {{"10.213.0.3", "same"}, {"10.213.0.4", "newer"}},
     true},
};

class LeftOutTest : public CtlTest, public testing::WithParamInterface<LeftOutCase> {};

TEST_P(LeftOutTest, EveryDeviceLeftOutIsNamedWithItsReason) {
  const LeftOutCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartEmulator(c.devices));

  const ChildResult asJson = Ctl({"upgrade", "--all", "--yes", "--json"}, kQuickLimitSeconds);
  const ChildResult text = Ctl({"upgrade", "--all", "--yes"}, kQuickLimitSeconds);

  EXPECT_EQ(asJson.exitCode, c.exitCode) << asJson.err;
  const std::vector<json> lines = JsonLines(asJson.out);
  std::map<std::string, std::string> reasons;
  for (const auto& [address, outcome] : ByAddress(lines, "outcome")) {
    EXPECT_EQ(outcome["outcome"], "left out") << outcome;
    EXPECT_EQ(outcome["messages"].size(), 1u) << outcome;
    reasons[address] = outcome.value("reason", "");
  }
  EXPECT_EQ(reasons, c.reasons);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["type"], "summary");
  EXPECT_EQ(lines.back()["exit_code"], c.exitCode);
  EXPECT_EQ(lines.back()["outcomes"], json({{"left out", c.reasons.size()}}));

  EXPECT_EQ(text.exitCode, c.exitCode) << text.err;
  for (const auto& [address, reason] : c.reasons) {
    EXPECT_NE(text.err.find(address + ": Left out: "), std::string::npos) << text.err;
    EXPECT_TRUE(std::regex_search(text.out, std::regex(address + " .* left out  vqc0\n")))
        << text.out;
  }
  EXPECT_EQ(text.err.find(NothingToUpgradeText()) != std::string::npos, c.nothingToUpgrade)
      << text.err;
  for (const std::string& line : Lines(EmulatorLog())) {
    EXPECT_EQ(line.find(": POST"), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(All, LeftOutTest, testing::ValuesIn(kLeftOutCases),
                         [](const testing::TestParamInfo<LeftOutCase>& row) {
                           return std::string(row.param.name);
                         });

// ---- --max-failures: no further device once that many failed or are unconfirmed.

struct MaxFailuresCase {
  const char* name;
  std::vector<std::string> devices;  // the emulator's options, from 10.213.0.2 on
  std::vector<std::string> arguments;
  std::map<std::string, int> outcomes;  // how many of each
  bool reached;                         // the run says the limit was reached
};

void PrintTo(const MaxFailuresCase& c, std::ostream* out) {
  *out << c.name;
}

std::string MaxFailuresText(const char* format, int limit) {
  char text[256] = {};
  std::snprintf(text, sizeof text, format, limit);
  return text;
}

const MaxFailuresCase kMaxFailuresCases[] = {
    {"two_of_four_failing_devices_fail_and_the_others_are_not_started",
     {"--address", "10.213.0.2", "--upload-fails", "--devices", "4"},
     {"--jobs", "1", "--max-failures", "2"},
     {{"failed", 2}, {"not started", 2}},
     true},
    // An unconfirmed device counts as a failed one.
    {"an_unconfirmed_device_counts_as_a_failure",
     {"--address", "10.213.0.2", "--pages-down-after-reset", "200000", "--address", "10.213.0.3",
      "--upload-fails", "--devices", "2"},
     {"--jobs", "1", "--max-failures", "2"},
     {{"unconfirmed", 1}, {"failed", 1}, {"not started", 1}},
     true},
    // The devices under way when the limit is reached finish, and succeeded ones do not count.
    {"devices_under_way_finish_and_successes_do_not_count",
     {"--address", "10.213.0.2", "--upload-fails", "--address", "10.213.0.3", "--devices", "3"},
     {"--jobs", "3", "--max-failures", "1"},
     {{"failed", 1}, {"succeeded", 2}, {"not started", 1}},
     true},
    {"a_limit_not_reached_starts_every_device",
     {"--address", "10.213.0.2", "--upload-fails", "--address", "10.213.0.3", "--devices", "2"},
     {"--jobs", "1", "--max-failures", "2"},
     {{"failed", 1}, {"succeeded", 2}},
     false},
};

class MaxFailuresTest : public CtlTest, public testing::WithParamInterface<MaxFailuresCase> {};

TEST_P(MaxFailuresTest, StartsNoFurtherDeviceOnceReached) {
  const MaxFailuresCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartEmulator(c.devices));
  std::vector<std::string> arguments = {"upgrade", "--all", "--yes", "--json"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

  const ChildResult run = Ctl(arguments, kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, 1) << run.err;
  const std::vector<json> lines = JsonLines(run.out);
  const int limit = std::stoi(c.arguments.back());
  const std::vector<std::string> reachedNote = {MaxFailuresText(kMaxFailuresReachedFormat, limit)};
  EXPECT_EQ(Notes(lines), c.reached ? reachedNote : std::vector<std::string>{});
  std::map<std::string, int> counts;
  const std::string log = EmulatorLog();
  for (const auto& [address, outcome] : ByAddress(lines, "outcome")) {
    SCOPED_TRACE(address);
    const std::string name = outcome.value("outcome", "");
    ++counts[name];
    if (name == "not started") {
      EXPECT_EQ(outcome["reason"], "max_failures");
      EXPECT_EQ(outcome["messages"],
                json::array({MaxFailuresText(kNotStartedAfterFailuresFormat, limit)}));
      EXPECT_EQ(PostsTo(log, address), std::vector<std::string>{});
    }
  }
  EXPECT_EQ(counts, c.outcomes) << run.out;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["type"], "summary");
  EXPECT_EQ(lines.back()["outcomes"], json(c.outcomes));
  EXPECT_EQ(lines.back()["exit_code"], 1);
}

INSTANTIATE_TEST_SUITE_P(Limits, MaxFailuresTest, testing::ValuesIn(kMaxFailuresCases),
                         [](const testing::TestParamInfo<MaxFailuresCase>& row) {
                           return std::string(row.param.name);
                         });

// The text run says the same of the devices not started, in its lines and its table.
TEST_F(CtlTest, MaxFailuresNamesTheDevicesNotStartedInTheTextOutput) {
  ASSERT_NO_FATAL_FAILURE(
      StartEmulator({"--address", "10.213.0.2", "--upload-fails", "--devices", "3"}));

  const ChildResult run = Ctl({"upgrade", "--all", "--yes", "--jobs", "1", "--max-failures", "1"},
                              kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.out.find(MaxFailuresText(kMaxFailuresReachedFormat, 1)), std::string::npos)
      << run.out;
  int failed = 0;
  for (const char* address : {"10.213.0.2", "10.213.0.3", "10.213.0.4"}) {
    const std::string a = address;
    if (std::regex_search(run.out, std::regex(a + " .* failed +vqc0\n"))) {
      ++failed;
      continue;
    }
    EXPECT_TRUE(std::regex_search(run.out, std::regex(a + " .* not started +vqc0\n"))) << run.out;
    EXPECT_NE(run.out.find(a + ": " + MaxFailuresText(kNotStartedAfterFailuresFormat, 1)),
              std::string::npos)
        << run.out;
  }
  EXPECT_EQ(failed, 1) << run.out;
}

// ---- --exclude: devices left out by their MAC addresses, before anything is sent to them.

struct ExcludeCase {
  const char* name;
  std::vector<std::string> arguments;           // after "upgrade --yes --json"
  std::map<std::string, std::string> outcomes;  // by address
  int exitCode;
};

void PrintTo(const ExcludeCase& c, std::ostream* out) {
  *out << c.name;
}

// Four older devices from 10.213.0.2 on, MAC addresses 00:16:E3:0A:0B:0C on.
const ExcludeCase kExcludeCases[] = {
    {"all_leaves_out_two_excluded_ones_given_in_either_form",
     {"--all", "--exclude", "00:16:e3:0a:0b:0d", "--exclude", "0016E30A0B0F"},
     {{"10.213.0.2", "succeeded"},
      {"10.213.0.3", "left out"},
      {"10.213.0.4", "succeeded"},
      {"10.213.0.5", "left out"}},
     0},
    {"a_comma_list_excludes_each_of_its_macs",
     {"--all", "--exclude", "0016E30A0B:0C,00-16-E3-0A-0B-0D,0016.e30a.0b0e", "--exclude",
      "00:16:E3:0A:0B:0F"},
     {{"10.213.0.2", "left out"},
      {"10.213.0.3", "left out"},
      {"10.213.0.4", "left out"},
      {"10.213.0.5", "left out"}},
     0},
    {"a_typed_address_whose_page_shows_an_excluded_mac_is_left_out",
     {"--exclude", "00:16:E3:0A:0B:0D", "10.213.0.2", "10.213.0.3"},
     {{"10.213.0.2", "succeeded"}, {"10.213.0.3", "left out"}},
     0},
    // Nothing of a MAC address no device has.
    {"a_mac_no_device_has_leaves_nothing_out",
     {"--exclude", "00:16:E3:00:00:01", "10.213.0.4"},
     {{"10.213.0.4", "succeeded"}},
     0},
};

class ExcludeTest : public CtlTest, public testing::WithParamInterface<ExcludeCase> {};

TEST_P(ExcludeTest, LeavesOutTheDevicesNamedAndSendsThemNothing) {
  const ExcludeCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartEmulator({"--address", "10.213.0.2", "--devices", "4"}));
  std::vector<std::string> arguments = {"upgrade", "--yes", "--json"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

  const ChildResult run = Ctl(arguments, kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  const std::vector<json> lines = JsonLines(run.out);
  std::map<std::string, std::string> outcomes;
  const std::string log = EmulatorLog();
  for (const auto& [address, outcome] : ByAddress(lines, "outcome")) {
    SCOPED_TRACE(address);
    outcomes[address] = outcome.value("outcome", "");
    if (outcomes[address] != "left out") continue;
    EXPECT_EQ(outcome["reason"], "excluded");
    EXPECT_EQ(outcome["messages"], json::array({kLeftOutExcludedText}));
    EXPECT_EQ(PostsTo(log, address), std::vector<std::string>{});
  }
  EXPECT_EQ(outcomes, c.outcomes) << run.out;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["exit_code"], c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(Exclude, ExcludeTest, testing::ValuesIn(kExcludeCases),
                         [](const testing::TestParamInfo<ExcludeCase>& row) {
                           return std::string(row.param.name);
                         });

// The port held on the namespace's one adapter.
constexpr char kPortHeldText[] =
    "Cannot open the discovery socket, UDP port 5200, on vqc0 (10.213.0.1). Another program, such "
    "as the wizard, may be holding it.";

struct JsonEndCase {
  const char* name;
  bool devices;   // the shelf is on the network
  bool portHeld;  // another program holds UDP port 5200 on the computer's address
  std::vector<std::string> arguments;
  int exitCode;
  const char* error;  // the error object's text; null: no error object
};

void PrintTo(const JsonEndCase& c, std::ostream* out) {
  *out << c.name;
}

const JsonEndCase kJsonEndCases[] = {
    {"a_list_that_finds_nothing", false, false, {"list", "--json"}, 3, nullptr},
    {"an_upgrade_of_all_that_finds_nothing",
     false,
     false,
     {"upgrade", "--all", "--yes", "--json"},
     3,
     nullptr},
    {"a_list_while_the_port_is_held", true, true, {"list", "--json"}, 1, kPortHeldText},
    {"an_upgrade_of_all_while_the_port_is_held",
     true,
     true,
     {"upgrade", "--all", "--yes", "--json"},
     1,
     kPortHeldText},
    {"a_show_of_an_address_where_nothing_answers",
     true,
     false,
     {"show", "10.213.0.30", "--json"},
     3,
     nullptr},
};

class JsonEndTest : public CtlTest, public testing::WithParamInterface<JsonEndCase> {};

TEST_P(JsonEndTest, EndsWithASummaryThatCarriesTheExitCode) {
  const JsonEndCase& c = GetParam();
  if (c.devices) {
    ASSERT_NO_FATAL_FAILURE(StartEmulator(kShelf));
  }
  const int held = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(held, 0);
  if (c.portHeld) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(5200);
    ASSERT_EQ(inet_pton(AF_INET, "10.213.0.1", &local.sin_addr), 1);
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
  }

  const ChildResult run = Ctl(c.arguments, kQuickLimitSeconds);
  close(held);

  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  const std::vector<json> lines = JsonLines(run.out);
  ASSERT_FALSE(lines.empty()) << run.err;
  EXPECT_EQ(lines.back()["type"], "summary") << run.out;
  EXPECT_EQ(lines.back()["exit_code"], c.exitCode) << run.out;
  const auto error = std::find_if(lines.begin(), lines.end(), [](const json& line) {
    return line.value("type", "") == "error";
  });
  if (c.error == nullptr) {
    EXPECT_EQ(error, lines.end()) << run.out;
  } else {
    ASSERT_NE(error, lines.end()) << run.out;
    EXPECT_EQ((*error)["text"], c.error);
    EXPECT_EQ((*error)["exit_code"], c.exitCode);
  }
}

INSTANTIATE_TEST_SUITE_P(Json, JsonEndTest, testing::ValuesIn(kJsonEndCases),
                         [](const testing::TestParamInfo<JsonEndCase>& row) {
                           return std::string(row.param.name);
                         });

// --reinstall and --allow-downgrade take typed addresses only: --all leaves out the devices
// that run the same or a newer version whatever is given, and the help says so.
TEST_F(CtlTest, HelpSaysTheVersionFlagsTakeTypedDevicesOnly) {
  const ChildResult help = Ctl({"upgrade", "--help"}, kQuickLimitSeconds);
  EXPECT_EQ(help.exitCode, 0) << help.err;
  for (const char* flag : {"--reinstall", "--allow-downgrade"}) {
    SCOPED_TRACE(flag);
    const std::size_t at = help.out.find(std::string(flag) + " ");
    ASSERT_NE(at, std::string::npos) << help.out;
    const std::string line = help.out.substr(at, help.out.find('\n', at) - at);
    EXPECT_NE(line.find("typed devices"), std::string::npos) << line;
  }
}

// A device that is not upgradable names why, in words and by name.
TEST_F(CtlTest, ShowJsonCallsUpgradableWhatUpgradeWithoutFlagsTakes) {
  ASSERT_NO_FATAL_FAILURE(StartEmulator(kShelf));
  const std::map<std::string, std::string> reasons = {
      {"10.213.0.2", ""}, {"10.213.0.4", "newer"}, {"10.213.0.5", "same"}};

  for (const auto& [address, reason] : reasons) {
    SCOPED_TRACE(address);
    const ChildResult run = Ctl({"show", address, "--json"}, kQuickLimitSeconds);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::map<std::string, json> devices = ByAddress(JsonLines(run.out), "device");
    ASSERT_EQ(devices.count(address), 1u) << run.out;
    const json& device = devices.at(address);
    EXPECT_EQ(device["upgradable"], reason.empty());
    EXPECT_EQ(device.contains("refusal"), !reason.empty());
    EXPECT_EQ(device.value("reason", ""), reason) << device;
  }
}

// ---- More devices than the limit of open files lets run at once.

struct DescriptorCase {
  const char* name;
  const char* shell;  // sets the limit, then runs vq7310ctl as "$@"
  bool lowered;       // the run says it lets fewer devices go at once
};

void PrintTo(const DescriptorCase& c, std::ostream* out) {
  *out << c.name;
}

constexpr int kCrowdOfSixteen = 16;

const DescriptorCase kDescriptorCases[] = {
    {"a_low_hard_limit_queues_the_devices_it_cannot_run_at_once", "ulimit -n 32 && exec \"$@\"",
     true},
    {"a_low_soft_limit_is_raised_to_the_hard_one", "ulimit -S -n 32 && exec \"$@\"", false},
};

class DescriptorTest : public CtlTest, public testing::WithParamInterface<DescriptorCase> {};

TEST_P(DescriptorTest, NoDeviceFailsForIt) {
  const DescriptorCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      StartEmulator({"--address", "10.213.0.2", "--devices", std::to_string(kCrowdOfSixteen)}));
  ASSERT_NO_FATAL_FAILURE(StartCtl(
      {"upgrade", "--all", "--yes", "--jobs", std::to_string(kCrowdOfSixteen), "--json"}, c.shell));

  const ChildResult run = EndOfCtl(kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<json> lines = JsonLines(run.out);
  ASSERT_FALSE(lines.empty()) << run.err;
  EXPECT_EQ(lines.back()["outcomes"], json({{"succeeded", kCrowdOfSixteen}})) << lines.back();
  const std::vector<std::string> notes = Notes(lines);
  if (!c.lowered) {
    EXPECT_EQ(notes, std::vector<std::string>{});
    EXPECT_EQ(MostAtOnce(lines), kCrowdOfSixteen);
    return;
  }
  ASSERT_EQ(notes.size(), 1u) << run.out;
  int allowed = 0;
  int asked = 0;
  ASSERT_EQ(std::sscanf(notes[0].c_str(), kJobsLimitedFormat, &allowed, &asked), 2) << notes[0];
  EXPECT_EQ(asked, kCrowdOfSixteen);
  EXPECT_GE(allowed, 1);
  EXPECT_LT(allowed, kCrowdOfSixteen);
  EXPECT_LE(MostAtOnce(lines), allowed);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, DescriptorTest, testing::ValuesIn(kDescriptorCases),
                         [](const testing::TestParamInfo<DescriptorCase>& row) {
                           return std::string(row.param.name);
                         });

// ---- A device whose restart command could not be sent, with nobody at a terminal.

TEST_F(CtlTest, ADeviceToBePowerCycledEndsUnconfirmedWithoutATerminal) {
  ASSERT_NO_FATAL_FAILURE(
      StartEmulator({"--address", "10.213.0.2", "--refuse-after-upload-check", "200000"}));

  const ChildResult run = Ctl({"upgrade", "--all", "--yes", "--json"}, kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, 1) << run.err;
  const std::vector<json> lines = JsonLines(run.out);
  const std::map<std::string, json> outcomes = ByAddress(lines, "outcome");
  ASSERT_EQ(outcomes.count("10.213.0.2"), 1u) << run.out;
  EXPECT_EQ(outcomes.at("10.213.0.2")["outcome"], "unconfirmed");
  EXPECT_EQ(outcomes.at("10.213.0.2")["messages"], json::array({kPowerCycleNeededText}));
  // It went no further than the restart it could not be sent.
  for (const json& line : lines) {
    EXPECT_NE(line.value("step", ""), "RebootWait") << line;
  }
}

// ---- Usage, refusals and what is found.

struct QuickCase {
  const char* name;
  bool devices;  // the shelf is on the network; without it, nothing is
  std::vector<std::string> arguments;
  int exitCode;
  std::string err;       // in standard error
  std::string outMatch;  // a line of standard output matches it; empty: no check
};

void PrintTo(const QuickCase& c, std::ostream* out) {
  *out << c.name;
}

const QuickCase kQuickCases[] = {
    {"an_address_with_a_part_above_255_is_bad_usage",
     true,
     {"upgrade", "--yes", "10.213.0.256"},
     2,
     "10.213.0.256 is not an IPv4 address",
     ""},
    {"an_address_of_three_parts_is_bad_usage",
     true,
     {"show", "10.213.0"},
     2,
     "10.213.0 is not an IPv4 address",
     ""},
    {"a_password_file_others_may_read_is_refused",
     true,
     {"upgrade", "--yes", "--password-file", kOpenPasswordFile, "10.213.0.3"},
     2,
     "may be read or written by others (mode 0644)",
     ""},
    {"show_of_a_page_of_another_model_finds_nothing_and_names_the_model",
     true,
     {"show", "10.213.0.7"},
     3,
     "The device at 10.213.0.7 cannot be upgraded: it is another model, VQ9999, not a VQ7310.",
     ""},
    {"upgrade_of_an_address_where_nothing_listens_is_refused_with_no_mac_made_up",
     true,
     {"upgrade", "--yes", "10.213.0.30"},
     1,
     "The device at 10.213.0.30 cannot be upgraded: the connection was refused.",
     R"(10\.213\.0\.30 +- +unknown +- +refused +vqc0)"},
    {"list_with_nothing_on_the_network_finds_nothing", false, {"list"}, 3, kNoDevicesFoundText, ""},
};

class QuickTest : public CtlTest, public testing::WithParamInterface<QuickCase> {};

TEST_P(QuickTest, ExitsWithItsCodeAndSendsNothing) {
  const QuickCase& c = GetParam();
  if (c.devices) {
    ASSERT_NO_FATAL_FAILURE(StartEmulator(kShelf));
  }

  const ChildResult run = Ctl(c.arguments, kQuickLimitSeconds);

  EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
  const std::size_t at = run.err.find(c.err);
  EXPECT_NE(at, std::string::npos) << c.err << "\nin:\n" << run.err;
  // Every message, the core's and vq7310ctl's own, starts with the program's name: the first,
  // and the one that says it.
  EXPECT_EQ(run.err.rfind(kMessagePrefix, 0), 0u) << run.err;
  if (at != std::string::npos) {
    const std::size_t lineStart = run.err.rfind('\n', at);
    const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    EXPECT_EQ(run.err.compare(from, std::strlen(kMessagePrefix), kMessagePrefix), 0) << run.err;
  }
  if (!c.outMatch.empty()) {
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_TRUE(std::any_of(
        lines.begin(), lines.end(),
        [&](const std::string& line) { return std::regex_match(line, std::regex(c.outMatch)); }))
        << c.outMatch << "\nin:\n"
        << run.out;
  }
  if (c.devices) {
    for (const std::string& line : Lines(EmulatorLog())) {
      EXPECT_EQ(line.find(": POST"), std::string::npos) << line;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, QuickTest, testing::ValuesIn(kQuickCases),
                         [](const testing::TestParamInfo<QuickCase>& row) {
                           return std::string(row.param.name);
                         });

// A command that cannot be carried out as given says so at once: the emulator is asked nothing,
// not even a search's query.
struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string err;  // in standard error
};

void PrintTo(const UsageCase& c, std::ostream* out) {
  *out << c.name;
}

const UsageCase kUsageCases[] = {
    {"upgrade_all_without_a_terminal_or_yes_asks_for_yes", {"upgrade", "--all"}, kNeedsYesText},
    {"upgrade_all_json_without_yes_asks_for_yes", {"upgrade", "--all", "--json"}, kNeedsYesText},
    {"upgrade_of_an_address_without_a_terminal_or_yes_asks_for_yes",
     {"upgrade", "10.213.0.2"},
     kNeedsYesText},
    {"upgrade_with_yes_and_no_device_asks_for_an_address_or_all",
     {"upgrade", "--yes"},
     kNoDevicesGivenText},
    {"jobs_that_is_no_number_says_so",
     {"upgrade", "--all", "--yes", "--jobs", "abc"},
     "--jobs: abc is not a number"},
    {"jobs_of_a_number_and_letters_says_so",
     {"upgrade", "--yes", "-j", "4x", "10.213.0.2"},
     "--jobs: 4x is not a number"},
    {"max_failures_that_is_no_number_says_so",
     {"upgrade", "--all", "--yes", "--max-failures", "two"},
     "--max-failures: two is not a number"},
    {"max_failures_of_0_is_bad_usage",
     {"upgrade", "--all", "--yes", "--max-failures", "0"},
     "--max-failures: Value 0 not in range"},
    {"a_malformed_mac_to_exclude_says_so",
     {"upgrade", "--all", "--yes", "--exclude", "00:16:E3:0A:0B:0G"},
     "--exclude: 00:16:E3:0A:0B:0G is not a MAC address"},
    {"a_short_mac_in_a_comma_list_to_exclude_says_so",
     {"upgrade", "--yes", "--exclude", "0016E30A0B0C,0016E30A0B", "10.213.0.2"},
     "--exclude: 0016E30A0B is not a MAC address"},
    {"all_with_addresses_is_bad_usage",
     {"upgrade", "--all", "--yes", "10.213.0.2"},
     "ADDRESS excludes --all"},
};

class UsageTest : public CtlTest, public testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, Exits2AtOnceAndAsksTheNetworkNothing) {
  const UsageCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartEmulator(kShelf));

  const ChildResult run = Ctl(c.arguments, kQuickLimitSeconds);

  EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
  EXPECT_NE(run.err.find(std::string(kMessagePrefix) + c.err), std::string::npos)
      << c.err << "\nin:\n"
      << run.err;
  // Each line of a usage error starts with the program's name, the pointer to the help too.
  for (const std::string& line : Lines(run.err)) {
    EXPECT_EQ(line.rfind(kMessagePrefix, 0), 0u) << line;
  }
  for (const std::string& line : Lines(EmulatorLog())) {
    EXPECT_EQ(line.find("discovery query"), std::string::npos) << line;
    EXPECT_EQ(line.find(": GET"), std::string::npos) << line;
    EXPECT_EQ(line.find(": POST"), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Usage, UsageTest, testing::ValuesIn(kUsageCases),
                         [](const testing::TestParamInfo<UsageCase>& row) {
                           return std::string(row.param.name);
                         });

// `help COMMAND` shows what `COMMAND --help` shows, and `help` alone the general help; a
// command there is none of is bad usage.
TEST_F(CtlTest, HelpOfACommandIsThatCommandsHelp) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> pairs = {
      {{"help"}, {"--help"}},
      {{"help", "list"}, {"list", "--help"}},
      {{"help", "show"}, {"show", "--help"}},
      {{"help", "upgrade"}, {"upgrade", "--help"}},
  };
  for (const auto& [asked, flag] : pairs) {
    SCOPED_TRACE(asked.back());
    const ChildResult help = Ctl(asked, kQuickLimitSeconds);
    const ChildResult expected = Ctl(flag, kQuickLimitSeconds);
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(expected.exitCode, 0) << expected.err;
    EXPECT_FALSE(help.out.empty());
    EXPECT_EQ(help.out, expected.out);
  }
  const ChildResult unknown = Ctl({"help", "remove"}, kQuickLimitSeconds);
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_EQ(unknown.err.rfind(std::string(kMessagePrefix) + "there is no command remove", 0), 0u)
      << unknown.err;
}

TEST_F(CtlTest, ASearchFromOneOfTwoAdaptersThatFindsNothingPointsToTheAdapterOption) {
  // A second adapter with a link, on a network of its own.
  ASSERT_EQ(std::system("ip link add vqe1 type veth peer name vqe0 && "
                        "ip addr add 10.214.0.1/24 dev vqe0 && ip link set vqe1 up && "
                        "ip link set vqe0 up && for i in $(seq 200); do "
                        "ip -o link show vqe0 | grep -q 'state UP' && exit 0; sleep 0.02; done; "
                        "exit 1"),
            0);

  const ChildResult run = Ctl({"list", "--adapter", "vqc0"}, kQuickLimitSeconds);

  EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
  EXPECT_NE(run.err.find(kNoDevicesFoundText), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(kOtherAdapterSearchedText), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("press Back"), std::string::npos) << run.err;
}

// ---- Every adapter at once.

// Two adapters more, each a veth end with a network of its own (10.214.0.0/24 on vqd0,
// 10.215.0.0/24 on vqf0), with device addresses on it beside the computer's: a query sent from
// an adapter reaches only the devices joined on that adapter.
bool MakeTwoMoreAdapters() {
  return std::system(
             "ip link add vqd1 type veth peer name vqd0 && ip link add vqf1 type veth peer name "
             "vqf0 && ip addr add 10.214.0.1/24 dev vqd0 && ip addr add 10.214.0.2/24 dev vqd0 && "
             "ip addr add 10.214.0.3/24 dev vqd0 && ip addr add 10.215.0.1/24 dev vqf0 && "
             "ip addr add 10.215.0.2/24 dev vqf0 && ip link set vqd1 up && ip link set vqd0 up && "
             "ip link set vqf1 up && ip link set vqf0 up && for i in $(seq 200); do "
             "ip -o link show vqd0 | grep -q 'state UP' && ip -o link show vqf0 | "
             "grep -q 'state UP' && exit 0; sleep 0.02; done; exit 1") == 0;
}

TEST_F(CtlTest, ListAndUpgradeAllSearchEveryAdapterAndRunEachDeviceThroughItsOwn) {
  ASSERT_TRUE(MakeTwoMoreAdapters());
  ASSERT_NO_FATAL_FAILURE(StartEmulator({"--address", "10.213.0.2",                           //
                                         "--address", "10.214.0.2",                           //
                                         "--address", "10.214.0.3", "--banner", kSameBanner,  //
                                         "--address", "10.215.0.2"}));
  const std::map<std::string, std::pair<std::string, std::string>> adapterOf = {
      {"10.213.0.2", {"vqc0", "10.213.0.1"}},
      {"10.214.0.2", {"vqd0", "10.214.0.1"}},
      {"10.214.0.3", {"vqd0", "10.214.0.1"}},
      {"10.215.0.2", {"vqf0", "10.215.0.1"}}};

  const auto start = std::chrono::steady_clock::now();
  const ChildResult listed = Ctl({"list", "--json"}, kQuickLimitSeconds);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  // One window for the three adapters together, and the probes after it.
  EXPECT_LT(seconds, 10 + 5.0);
  const std::vector<json> lines = JsonLines(listed.out);
  const std::map<std::string, json> devices = ByAddress(lines, "device");
  ASSERT_EQ(devices.size(), adapterOf.size()) << listed.out;
  for (const auto& [address, adapter] : adapterOf) {
    SCOPED_TRACE(address);
    ASSERT_EQ(devices.count(address), 1u);
    const json& device = devices.at(address);
    EXPECT_EQ(device["adapter"], adapter.first);
    EXPECT_EQ(device["adapter_address"], adapter.second);
    EXPECT_EQ(device["heard_on"],
              json::array({{{"adapter", adapter.first}, {"adapter_address", adapter.second}}}));
  }
  // The table shows each device's adapter in its last column.
  const ChildResult table = Ctl({"list"}, kQuickLimitSeconds);
  EXPECT_EQ(table.exitCode, 0) << table.err;
  for (const auto& [address, adapter] : adapterOf) {
    const std::regex row(".*  " + std::regex_replace(address, std::regex("\\."), "\\.") + "  .*  " +
                         adapter.first);
    const std::vector<std::string> rows = Lines(table.out);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                            [&](const std::string& line) { return std::regex_match(line, row); }),
              1)
        << address << " on " << adapter.first << " in:\n"
        << table.out;
  }

  const ChildResult upgraded = Ctl({"upgrade", "--all", "--yes", "--json"}, kUpgradeLimitSeconds);
  EXPECT_EQ(upgraded.exitCode, 0) << upgraded.out << upgraded.err;
  const std::map<std::string, json> outcomes = ByAddress(JsonLines(upgraded.out), "outcome");
  ASSERT_EQ(outcomes.size(), 4u) << upgraded.out;
  for (const char* address : {"10.213.0.2", "10.214.0.2", "10.215.0.2"}) {
    EXPECT_EQ(outcomes.at(address)["outcome"], "succeeded") << outcomes.at(address);
  }
  for (const auto& [address, adapter] : adapterOf) {
    EXPECT_EQ(outcomes.at(address)["adapter"], adapter.first) << outcomes.at(address);
    EXPECT_EQ(outcomes.at(address)["adapter_address"], adapter.second) << outcomes.at(address);
  }
  EXPECT_EQ(outcomes.at("10.214.0.3")["outcome"], "left out");
  // Each device was looked for again after its restarts from its own adapter only: every query
  // it heard named that adapter as the place for answers.
  const std::string log = EmulatorLog();
  for (const auto& [address, adapter] : adapterOf) {
    int queries = 0;
    for (const std::string& line : Lines(log)) {
      if (line.rfind(address + ": discovery query", 0) != 0) continue;
      ++queries;
      EXPECT_NE(line.find("answered to " + adapter.second + ":5200"), std::string::npos) << line;
    }
    EXPECT_GE(queries, address == std::string("10.214.0.3") ? 4 : 5) << address;
  }
}

TEST_F(CtlTest, AnAdapterWhosePortIsHeldIsNamedAndTheSearchGoesOnFromTheOthers) {
  ASSERT_TRUE(MakeTwoMoreAdapters());
  ASSERT_NO_FATAL_FAILURE(StartEmulator({"--address", "10.213.0.2", "--address", "10.215.0.2"}));
  const int held = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(held, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(5200);
  ASSERT_EQ(inet_pton(AF_INET, "10.215.0.1", &local.sin_addr), 1);
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);

  const ChildResult run = Ctl({"list", "--json"}, kQuickLimitSeconds);
  close(held);

  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("Cannot open the discovery socket, UDP port 5200, on vqf0 (10.215.0.1). "
                         "Another program, such as the wizard, may be holding it. The search "
                         "goes on from the other adapters."),
            std::string::npos)
      << run.err;
  const std::map<std::string, json> devices = ByAddress(JsonLines(run.out), "device");
  EXPECT_EQ(devices.size(), 1u) << run.out;
  EXPECT_EQ(devices.count("10.213.0.2"), 1u) << run.out;
}

TEST_F(CtlTest, ATypedAddressIsReachedThroughTheAdapterOfItsNetworkAndTheOutputSaysWhich) {
  ASSERT_TRUE(MakeTwoMoreAdapters());
  ASSERT_NO_FATAL_FAILURE(StartEmulator({"--address", "10.214.0.2"}));

  const ChildResult text = Ctl({"show", "10.214.0.2"}, kQuickLimitSeconds);
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.err.find("10.214.0.2 is reached through the adapter vqd0 (10.214.0.1)."),
            std::string::npos)
      << text.err;
  const ChildResult run = Ctl({"show", "10.214.0.2", "--json"}, kQuickLimitSeconds);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::map<std::string, json> devices = ByAddress(JsonLines(run.out), "device");
  ASSERT_EQ(devices.count("10.214.0.2"), 1u) << run.out;
  EXPECT_EQ(devices.at("10.214.0.2")["adapter"], "vqd0");
  EXPECT_EQ(devices.at("10.214.0.2")["adapter_address"], "10.214.0.1");
  // --adapter still narrows, also for a typed address.
  const ChildResult narrowed = Ctl({"show", "10.214.0.2", "--adapter", "vqf0"}, kQuickLimitSeconds);
  EXPECT_NE(narrowed.err.find("10.214.0.2 is reached through the adapter vqf0 (10.215.0.1)."),
            std::string::npos)
      << narrowed.err;
}

TEST_F(CtlTest, ListJsonGivesEachVq7310ItsVerdict) {
  ASSERT_NO_FATAL_FAILURE(StartEmulator(kShelf));

  const ChildResult run = Ctl({"list", "--json"}, kQuickLimitSeconds);

  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<json> lines = JsonLines(run.out);
  const std::map<std::string, json> devices = ByAddress(lines, "device");
  std::map<std::string, std::string> verdicts;
  for (const auto& [address, device] : devices) verdicts[address] = device.value("verdict", "");
  EXPECT_EQ(verdicts, (std::map<std::string, std::string>{{"10.213.0.2", "older"},
                                                          {"10.213.0.3", "older"},
                                                          {"10.213.0.4", "newer"},
                                                          {"10.213.0.5", "same"},
                                                          {"10.213.0.6", "unknown"}}));
  ASSERT_EQ(devices.count("10.213.0.3"), 1u);
  EXPECT_EQ(devices.at("10.213.0.3")["password"], true);
  EXPECT_EQ(devices.at("10.213.0.2")["password"], false);
  EXPECT_EQ(devices.at("10.213.0.6")["firmware"], nullptr);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), json({{"type", "summary"},
                                {"devices", 5},
                                {"pages_not_read", 0},
                                {"carried_version", kCarriedVersion},
                                {"exit_code", 0}}));
}

// ---- Devices that answer the search but whose pages cannot be read, and more than 256.

// A page that never comes, one that trickles and a refused connection: each device is listed
// with its page not read, and the search ends within its window and one page's limit.
TEST_F(CtlTest, ListNamesEachDeviceWhosePageCouldNotBeReadAndEndsWithinTheWindowAndOneLimit) {
  ASSERT_NO_FATAL_FAILURE(StartEmulator({"--address", "10.213.0.2",  //
                                         "--address", "10.213.0.3", "--http-fault", "never-answer",
                                         "--address", "10.213.0.4", "--trickle", "1:1900",  //
                                         "--address", "10.213.0.5", "--http-fault", "refuse"}));
  constexpr int kWindowAndOneLimitSeconds = 10 + kExchangeTimeLimitSeconds;
  const auto start = std::chrono::steady_clock::now();

  const ChildResult run = Ctl({"list", "--json"}, kQuickLimitSeconds + 30);

  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_LE(seconds, kWindowAndOneLimitSeconds + 8);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<json> lines = JsonLines(run.out);
  const std::map<std::string, json> devices = ByAddress(lines, "device");
  ASSERT_EQ(devices.size(), 4u) << run.out;
  EXPECT_EQ(devices.at("10.213.0.2")["verdict"], "older");
  EXPECT_EQ(devices.at("10.213.0.2")["page_read"], true);
  for (const char* address : {"10.213.0.3", "10.213.0.4", "10.213.0.5"}) {
    SCOPED_TRACE(address);
    const json& device = devices.at(address);
    EXPECT_EQ(device["page_read"], false);
    EXPECT_EQ(device["verdict"], "page not read");
    EXPECT_EQ(device["model"], nullptr);
    EXPECT_EQ(device["firmware"], nullptr);
    EXPECT_EQ(device["password"], nullptr);
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["devices"], 4);
  EXPECT_EQ(lines.back()["pages_not_read"], 3);
}

// The device whose page could not be read has its line in the list, and in upgrade --all its
// own outcome and its row in the summary, with nothing sent to it.
TEST_F(CtlTest, ADeviceWhosePageCouldNotBeReadIsListedAndRefusedOnItsOwnLine) {
  ASSERT_NO_FATAL_FAILURE(StartEmulator(
      {"--address", "10.213.0.2", "--address", "10.213.0.3", "--http-fault", "refuse"}));

  const ChildResult list = Ctl({"list"}, kQuickLimitSeconds);

  EXPECT_EQ(list.exitCode, 0) << list.err;
  const std::vector<std::string> lines = Lines(list.out);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return std::regex_match(line,
                            std::regex("00:16:E3:0A:0B:0D +10\\.213\\.0\\.3 +- +unknown +page not "
                                       "read +- +vqc0"));
  })) << list.out;
  EXPECT_NE(list.out.find("2 device(s);"), std::string::npos) << list.out;
  EXPECT_NE(
      list.out.find("1 of them answered the search, but their status pages could not be read"),
      std::string::npos)
      << list.out;

  const ChildResult run = Ctl({"upgrade", "--all", "--yes", "--json"}, kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, 1) << run.err;
  const std::vector<json> objects = JsonLines(run.out);
  const std::map<std::string, json> outcomes = ByAddress(objects, "outcome");
  ASSERT_EQ(outcomes.size(), 2u) << run.out;
  EXPECT_EQ(outcomes.at("10.213.0.2")["outcome"], "succeeded");
  EXPECT_EQ(outcomes.at("10.213.0.3")["outcome"], "refused");
  EXPECT_EQ(outcomes.at("10.213.0.3")["messages"], json::array({kPageNotReadRefusalText}));
  EXPECT_EQ(outcomes.at("10.213.0.3")["reason"], "page_not_read");
  ASSERT_FALSE(objects.empty());
  EXPECT_EQ(objects.back()["type"], "summary");
  EXPECT_EQ(objects.back()["devices"], 2);
  EXPECT_EQ(objects.back()["outcomes"], json({{"succeeded", 1}, {"refused", 1}}));
  EXPECT_EQ(PostsTo(EmulatorLog(), "10.213.0.3"), std::vector<std::string>{});
}

// No cap at 256: every device of a network of 300 is listed, and upgrade --all reaches the
// ones that answered after the first 256.
TEST_F(CtlTest, ListAndUpgradeAllReachEveryDeviceAlsoPastTheFirst256) {
  constexpr int kDevices = 300;
  constexpr int kOlder = 10;  // the last ones: every other device already runs the carried one
  ASSERT_TRUE(AddDeviceAddresses(kDevices)) << "the device addresses cannot be added";
  ASSERT_NO_FATAL_FAILURE(
      StartEmulator({"--address", "10.213.0.2", "--banner", kSameBanner, "--devices",
                     std::to_string(kDevices - kOlder), "--address",
                     DeviceDotted(kDevices - kOlder), "--devices", std::to_string(kOlder)}));

  const ChildResult list = Ctl({"list", "--json"}, kQuickLimitSeconds);

  EXPECT_EQ(list.exitCode, 0) << list.err;
  const std::vector<json> lines = JsonLines(list.out);
  const std::map<std::string, json> devices = ByAddress(lines, "device");
  EXPECT_EQ(devices.size(), static_cast<std::size_t>(kDevices));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["devices"], kDevices);

  const ChildResult run =
      Ctl({"upgrade", "--all", "--yes", "--json", "--jobs", std::to_string(kOlder)},
          kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::map<std::string, json> outcomes = ByAddress(JsonLines(run.out), "outcome");
  // Every device has its outcome: the older ones upgraded, the others left out as up to date.
  EXPECT_EQ(outcomes.size(), static_cast<std::size_t>(kDevices));
  for (int index = 0; index < kDevices; ++index) {
    SCOPED_TRACE(DeviceDotted(index));
    ASSERT_EQ(outcomes.count(DeviceDotted(index)), 1u);
    EXPECT_EQ(outcomes.at(DeviceDotted(index))["outcome"],
              index < kDevices - kOlder ? "left out" : "succeeded");
  }
}

// ---- What a check observed, in its own words and by name.

TEST_F(CtlTest, ShowNamesTheCauseItObserved) {
  ASSERT_NO_FATAL_FAILURE(StartEmulator({
      "--address", "10.213.0.2", "--model", "VQ9999",                      //
      "--address", "10.213.0.3", "--banner", "XQ100 version 0.3.18 (US)",  //
      "--address", "10.213.0.4", "--http-fault", "refuse",                 //
      "--address", "10.213.0.5", "--http-fault", "close-without-data",     //
  }));
  struct Case {
    const char* address;
    int exitCode;
    const char* reason;
    const char* cause;
  };
  const Case cases[] = {
      {"10.213.0.2", 3, "other_model", "it is another model, VQ9999, not a VQ7310"},
      {"10.213.0.3", 0, "version_unread", kCauseVersionUnreadText},
      {"10.213.0.4", 3, "connection_refused", kCauseRefusedText},
      {"10.213.0.5", 3, "page_broken", kCausePageBrokenText},
      // On the adapter's network, where no device takes the address.
      {"10.213.0.99", 3, "no_answer", kCauseNoAnswerText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const std::string message =
        std::string("The device at ") + c.address + " cannot be upgraded: " + c.cause + ".";
    const ChildResult text = Ctl({"show", c.address}, kQuickLimitSeconds);
    EXPECT_EQ(text.exitCode, c.exitCode) << text.err;
    EXPECT_NE((text.out + text.err).find(message), std::string::npos) << text.out << text.err;

    const ChildResult run = Ctl({"show", c.address, "--json"}, kQuickLimitSeconds);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    const std::vector<json> lines = JsonLines(run.out);
    // The device or the refusal, then the summary that ends every --json run.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[1]["type"], "summary") << lines[1];
    EXPECT_EQ(lines[1]["exit_code"], c.exitCode) << lines[1];
    EXPECT_EQ(lines[0]["reason"], c.reason) << lines[0];
    EXPECT_EQ(lines[0].value(c.exitCode == 0 ? "refusal" : "message", ""), message) << lines[0];
    if (c.exitCode == 0) {
      EXPECT_EQ(lines[0]["mac"], "00:16:E3:0A:0B:0D");
      EXPECT_EQ(lines[0]["upgradable"], false);
    }
  }
  // upgrade refuses them with the same reasons.
  const ChildResult run =
      Ctl({"upgrade", "--yes", "--json", "10.213.0.2", "10.213.0.4"}, kQuickLimitSeconds);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  const std::map<std::string, json> outcomes = ByAddress(JsonLines(run.out), "outcome");
  ASSERT_EQ(outcomes.size(), 2u) << run.out;
  EXPECT_EQ(outcomes.at("10.213.0.2")["reason"], "other_model");
  EXPECT_EQ(outcomes.at("10.213.0.4")["reason"], "connection_refused");
  for (const std::string& line : Lines(EmulatorLog())) {
    EXPECT_EQ(line.find(": POST"), std::string::npos) << line;
  }
}

// ---- The device meant: a typed device is read again right before anything is sent to it.

TEST_F(CtlTest, ATypedDeviceWhoseAddressAnotherDeviceTookSinceItsCheckIsRefused) {
  ASSERT_NO_FATAL_FAILURE(StartEmulator({"--address", "10.213.0.2", "--replaced-after-pages", "1",
                                         "--replaced-by", "00:16:E3:55:55:55,VQ9999"}));

  const ChildResult run = Ctl({"upgrade", "10.213.0.2", "--yes", "--json"}, kQuickLimitSeconds);

  EXPECT_EQ(run.exitCode, 1) << run.err;
  const std::map<std::string, json> outcomes = ByAddress(JsonLines(run.out), "outcome");
  ASSERT_EQ(outcomes.count("10.213.0.2"), 1u) << run.out;
  const json& outcome = outcomes.at("10.213.0.2");
  EXPECT_EQ(outcome["outcome"], "refused");
  EXPECT_EQ(outcome["reason"], "not_the_device_checked");
  EXPECT_EQ(outcome["messages"],
            json::array({"The device at 10.213.0.2 is not the VQ7310 that was checked there (MAC "
                         "address 0016E30A0B0C): it is another model, VQ9999, not a VQ7310.\n\nNo "
                         "password and no firmware were sent to it. Please search again."}));
  const std::string log = EmulatorLog();
  EXPECT_EQ(PostsTo(log, "10.213.0.2"), std::vector<std::string>{});
}

// ---- Two devices with one MAC address.

constexpr char kTwinMac[] = "00:16:E3:0A:0B:0C";

std::string SameMacRefusalText(const char* address, const char* other) {
  char message[768] = {};
  std::snprintf(message, sizeof message, kSameMacRefusalFormat, "0016E30A0B0C", address, other);
  return message;
}

// 10.213.0.2 and 10.213.0.4 have one MAC address; 10.213.0.3 has its own.
const std::vector<std::string> kTwins = {"--address", "10.213.0.2", "--mac",     kTwinMac,
                                         "--address", "10.213.0.3", "--address", "10.213.0.4",
                                         "--mac",     kTwinMac};

TEST_F(CtlTest, ListNamesBothAddressesOfOneMacAndUpgradeByAddressRefusesBoth) {
  ASSERT_NO_FATAL_FAILURE(StartEmulator(kTwins));

  const ChildResult listed = Ctl({"list", "--json"}, kQuickLimitSeconds);
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  const std::map<std::string, json> devices = ByAddress(JsonLines(listed.out), "device");
  ASSERT_EQ(devices.size(), 3u) << listed.out;
  EXPECT_EQ(devices.at("10.213.0.2")["same_mac_at"], json::array({"10.213.0.4"}));
  EXPECT_EQ(devices.at("10.213.0.4")["same_mac_at"], json::array({"10.213.0.2"}));
  EXPECT_EQ(devices.at("10.213.0.3")["same_mac_at"], json::array());
  EXPECT_NE(listed.err.find("0016E30A0B0C at 10.213.0.2 and at 10.213.0.4"), std::string::npos)
      << listed.err;

  const ChildResult table = Ctl({"list"}, kQuickLimitSeconds);
  EXPECT_EQ(table.exitCode, 0) << table.err;
  const std::vector<std::string> lines = Lines(table.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(".*PASSWORD +ADAPTER +SAME MAC AT")))
      << lines[0];
  const auto row = [&](const std::string& pattern) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return std::regex_match(line, std::regex(pattern));
    });
  };
  EXPECT_TRUE(row(R"(00:16:E3:0A:0B:0C +10\.213\.0\.2 .* 10\.213\.0\.4)")) << table.out;
  EXPECT_TRUE(row(R"(00:16:E3:0A:0B:0C +10\.213\.0\.4 .* 10\.213\.0\.2)")) << table.out;
  EXPECT_TRUE(row(R"(00:16:E3:0A:0B:0D +10\.213\.0\.3 .* -)")) << table.out;

  // Typed, the two pages show one MAC address: neither is upgraded; the other one is.
  const ChildResult run =
      Ctl({"upgrade", "10.213.0.2", "10.213.0.3", "10.213.0.4", "--yes", "--json"},
          kUpgradeLimitSeconds);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  const std::map<std::string, json> outcomes = ByAddress(JsonLines(run.out), "outcome");
  ASSERT_EQ(outcomes.size(), 3u) << run.out;
  for (const auto& [address, other] : std::vector<std::pair<const char*, const char*>>{
           {"10.213.0.2", "10.213.0.4"}, {"10.213.0.4", "10.213.0.2"}}) {
    SCOPED_TRACE(address);
    const json& outcome = outcomes.at(address);
    EXPECT_EQ(outcome["outcome"], "refused");
    EXPECT_EQ(outcome["reason"], "two_addresses");
    EXPECT_EQ(outcome["same_mac_at"], json::array({other}));
    EXPECT_EQ(outcome["messages"], json::array({SameMacRefusalText(address, other)}));
  }
  EXPECT_EQ(outcomes.at("10.213.0.3")["outcome"], "succeeded");
  const std::string log = EmulatorLog();
  EXPECT_EQ(PostsTo(log, "10.213.0.2"), std::vector<std::string>{});
  EXPECT_EQ(PostsTo(log, "10.213.0.4"), std::vector<std::string>{});
}

// With --all: the pair the search heard is left out with its reason; a device that moves is
// told at its new address; one whose MAC address answers from a second address after its reboot
// (a device the search did not hear, answering while the upgraded one still starts) is
// unconfirmed, naming both.
TEST_F(CtlTest, UpgradeAllLeavesOutOneMacAtTwoAddressesAndSaysWhereTheOthersEnd) {
  std::vector<std::string> options = kTwins;
  // clang-format off
  options.insert(options.end(),
                 {"--address", "10.213.0.5", "--mac", "00:16:E3:0A:0B:55",         //
                  "--move-after-reset", "10.213.0.20",                             //
                  "--address", "10.213.0.6", "--mac", "00:16:E3:0A:0B:66",         //
                  "--silent-after-reset", "15000",                                 //
                  "--address", "10.213.0.7", "--mac", "00:16:E3:0A:0B:66",         //
                  "--banner", kSameBanner, "--discovery-late", "11000"});
  // clang-format on
  ASSERT_NO_FATAL_FAILURE(StartEmulator(options));

  const ChildResult run = Ctl({"upgrade", "--all", "--yes", "--json"}, kUpgradeLimitSeconds);

  EXPECT_EQ(run.exitCode, 1) << run.err;
  const std::vector<json> lines = JsonLines(run.out);
  const std::map<std::string, json> outcomes = ByAddress(lines, "outcome");
  ASSERT_EQ(outcomes.count("10.213.0.2"), 1u) << run.out;
  ASSERT_EQ(outcomes.count("10.213.0.4"), 1u) << run.out;
  for (const auto& [address, other] : std::vector<std::pair<const char*, const char*>>{
           {"10.213.0.2", "10.213.0.4"}, {"10.213.0.4", "10.213.0.2"}}) {
    SCOPED_TRACE(address);
    const json& outcome = outcomes.at(address);
    EXPECT_EQ(outcome["outcome"], "left out");
    EXPECT_EQ(outcome["reason"], "two_addresses");
    EXPECT_EQ(outcome["same_mac_at"], json::array({other}));
    char leftOut[256] = {};
    std::snprintf(leftOut, sizeof leftOut, kLeftOutTwoAddressesFormat, other);
    EXPECT_EQ(outcome["messages"], json::array({leftOut}));
  }

  ASSERT_EQ(outcomes.count("10.213.0.5"), 1u) << run.out;
  EXPECT_EQ(outcomes.at("10.213.0.5")["outcome"], "succeeded");
  EXPECT_EQ(outcomes.at("10.213.0.5")["now_at"], "10.213.0.20");
  EXPECT_EQ(outcomes.at("10.213.0.3")["now_at"], nullptr);

  ASSERT_EQ(outcomes.count("10.213.0.6"), 1u) << run.out;
  const json& twin = outcomes.at("10.213.0.6");
  EXPECT_EQ(twin["outcome"], "unconfirmed");
  EXPECT_EQ(twin["version_after"], nullptr);
  EXPECT_EQ(twin["same_mac_at"], json::array({"10.213.0.7"}));
  char message[768] = {};
  std::snprintf(message, sizeof message, kSameMacAfterUpgradeFormat, "0016E30A0B66", "10.213.0.6",
                "10.213.0.7");
  const std::vector<std::string> messages = twin["messages"];
  EXPECT_NE(std::find(messages.begin(), messages.end(), message), messages.end()) << twin;
  EXPECT_EQ(outcomes.count("10.213.0.7"), 0u) << "the device the search did not hear";

  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back()["outcomes"],
            json({{"left out", 2}, {"succeeded", 2}, {"unconfirmed", 1}}));
  const std::string log = EmulatorLog();
  EXPECT_EQ(PostsTo(log, "10.213.0.2"), std::vector<std::string>{});
  EXPECT_EQ(PostsTo(log, "10.213.0.4"), std::vector<std::string>{});
  EXPECT_EQ(PostsTo(log, "10.213.0.7"), std::vector<std::string>{});
}

// ---- The program itself: what it links.

TEST(Vq7310ctlProgram, NeedsNoQtLibrary) {
  FILE* readelf = popen("readelf --dynamic " VQ7310CTL_PROGRAM, "r");
  ASSERT_NE(readelf, nullptr);
  std::vector<std::string> needed;
  char line[512];
  while (std::fgets(line, sizeof line, readelf) != nullptr) {
    if (std::strstr(line, "(NEEDED)") != nullptr) needed.emplace_back(line);
  }
  ASSERT_EQ(pclose(readelf), 0);
  ASSERT_FALSE(needed.empty()) << "readelf named no library";
  for (const std::string& library : needed) {
    EXPECT_EQ(library.find("Qt"), std::string::npos) << library;
  }
}

}  // namespace

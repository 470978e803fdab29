// vq7310ctl: lists, checks and upgrades VQ7310 devices from a terminal, many at once, with the
// wizard's own searches, checks and upgrade sequence.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ctl/ctl_texts.h"
#include "ctl/device_runs.h"
#include "ctl/password_source.h"
#include "ctl/report.h"
#include "discovery/device_record.h"
#include "discovery/device_search.h"
#include "discovery/discovery_protocol.h"
#include "link/device_link.h"
#include "link/firmware_images.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "link/run_sink.h"
#include "platform/adapters.h"
#include "platform/program_info.h"
#include "platform/socket.h"
#include "platform/standard_streams.h"
#include "upgrade/preflight.h"
#include "upgrade/upgrade_sequence.h"
#include "upgrade/upgrade_texts.h"

namespace {

using nlohmann::json;

// These are the values main returns: each command hands its code back unchanged, and upgrade also
// passes it to the report, which puts it in the JSON summary. The argument parser has exit codes
// of its own; main folds them into kExitSucceeded and kExitUsage so that a script sees one scheme.
constexpr int kExitSucceeded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Covers a computer without adapters, a search that lists no device, and `show` on an address that
// is not a VQ7310. In `upgrade` such a typed address becomes a refused job instead and counts
// towards kExitFailed.
constexpr int kExitNothingFound = 3;

struct Options {
  std::string adapter;
  bool json = false;
  std::vector<std::string> addresses;
  bool all = false;
  bool yes = false;
  bool allowDowngrade = false;
  bool reinstall = false;
  std::string passwordFile;
  int jobs = 8;
  int maxFailures = 0;               // 0: no limit
  std::vector<std::string> exclude;  // MAC addresses, as typed
};

// A MAC address as an administrator may type it: six bytes in hexadecimal, in either case, with
// colons (or hyphens or dots) anywhere between the digits or none at all: 00:16:E3:73:10:01,
// 0016e3731001, 0016E37310:01. False when the text is none.
bool ParseMacText(const std::string& text, unsigned char* mac) {
  std::string digits;
  for (const char c : text) {
    if (c == ':' || c == '-' || c == '.') continue;
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return false;
    digits += c;
  }
  if (digits.size() != 2 * kMacLength) return false;
  const auto nibble = [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0
               ? c - '0'
               : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
  };
  for (std::size_t i = 0; i < kMacLength; ++i) {
    mac[i] = static_cast<unsigned char>(nibble(digits[2 * i]) * 16 + nibble(digits[2 * i + 1]));
  }
  return true;
}

// Whether the record's MAC address is among the excluded ones.
bool Excluded(const std::vector<std::array<unsigned char, kMacLength>>& excluded,
              const DeviceRecord& record) {
  return std::any_of(excluded.begin(), excluded.end(), [&](const auto& mac) {
    return std::memcmp(mac.data(), record.mac, kMacLength) == 0;
  });
}

// The messages of the core and vq7310ctl's own, for a person: on standard error, one paragraph
// after another, each starting with the program's name as command-line tools' messages do.
void SayToUser(const std::string& text) {
  std::fprintf(stderr, "%s%s\n", kMessagePrefix, text.c_str());
}

// What the search and the checks before the runs tell, on this process's thread: each message on
// standard error (onMessage), the bar to onProgress; the status line is not shown. A question
// is answered Cancel, since vq7310ctl asks its own, and so is the password prompt.
class CheckSink final : public RunSink {
 public:
  std::function<void(int position)> onProgress;
  std::function<void(const std::string& text)> onMessage = SayToUser;

  void Status(const char*) override {}
  void Progress(int position) override {
    if (onProgress) onProgress(position);
  }
  MessageChoice Ask(const char* text, MessageButtons buttons) override {
    if (onMessage) onMessage(text);
    return buttons == MessageButtons::kOk ? MessageChoice::kOk : MessageChoice::kCancel;
  }
  MessageChoice RequestPassword(char*, int) override { return MessageChoice::kCancel; }
};

// What this process holds for a command: the adapters it uses (every usable one, or the one
// named), a discovery channel on each (the search's, and the ones the runs' targeted searches go
// through), the journal of the search and the checks, and their sink.
struct Tool {
  std::vector<AdapterInfo> adapters;
  // One for each of the adapters, in their order; opened by the search or before the runs.
  std::vector<std::unique_ptr<DiscoveryChannel>> channels;
  bool adapterNamed = false;  // --adapter narrowed the adapters to one
  RunJournal journal;
  CheckSink sink;

  [[nodiscard]] DeviceLink Link(std::uint32_t adapter) {
    return DeviceLink{adapter, &journal, &sink};
  }
  [[nodiscard]] std::vector<DiscoveryChannel*> Channels() const {
    std::vector<DiscoveryChannel*> all;
    for (const auto& channel : channels) all.push_back(channel.get());
    return all;
  }
};

std::uint32_t AdapterAddress(const AdapterInfo& adapter) {
  return NetToHost32(ParseDottedAddress(adapter.address));
}

// The adapter at `address` among those used; null for none.
const AdapterInfo* AdapterAt(const Tool& tool, std::uint32_t address) {
  for (const AdapterInfo& adapter : tool.adapters) {
    if (address != 0 && AdapterAddress(adapter) == address) return &adapter;
  }
  return nullptr;
}

// "eth0 (10.0.0.2)"; the address alone for an adapter not among those used.
std::string AdapterLabel(const Tool& tool, std::uint32_t address) {
  if (const AdapterInfo* adapter = AdapterAt(tool, address)) {
    return std::string(adapter->name) + " (" + adapter->address + ")";
  }
  return AddressText(address);
}

// The adapters that heard the device, by name, as the tables show them: "eth0" or
// "eth0, wlan0"; for a typed device the one it is reached through. "-" for none.
std::string AdapterCell(const Tool& tool, const DeviceRecord& record, std::uint32_t reachedBy) {
  std::string cell;
  const auto add = [&](std::uint32_t address) {
    const AdapterInfo* adapter = AdapterAt(tool, address);
    cell += (cell.empty() ? "" : ", ") +
            (adapter != nullptr ? std::string(adapter->name) : AddressText(address));
  };
  if (record.heardOn[0] != 0) {
    for (std::uint32_t address : record.heardOn) {
      if (address != 0) add(address);
    }
  } else if (reachedBy != 0) {
    add(reachedBy);
  }
  return cell.empty() ? "-" : cell;
}

// The adapter fields of a device's JSON line: the adapter its run goes through, by name and
// address (null when the system chooses), and every adapter that heard it.
void AddAdapterFields(const Tool& tool, const DeviceRecord& record, std::uint32_t reachedBy,
                      json* line) {
  const std::uint32_t first = record.heardOn[0] != 0 ? record.heardOn[0] : reachedBy;
  const AdapterInfo* adapter = AdapterAt(tool, first);
  (*line)["adapter"] = adapter != nullptr ? json(adapter->name) : json(nullptr);
  (*line)["adapter_address"] = first != 0 ? json(AddressText(first)) : json(nullptr);
  json heard = json::array();
  for (std::uint32_t address : record.heardOn) {
    if (address == 0) continue;
    const AdapterInfo* by = AdapterAt(tool, address);
    heard.push_back({{"adapter", by != nullptr ? json(by->name) : json(nullptr)},
                     {"adapter_address", AddressText(address)}});
  }
  (*line)["heard_on"] = heard;
}

// The second interrupt left runs going on threads of this process: it ends without running its
// destructors once the outcomes are written.
bool g_runsLeftBehind = false;

// Every --json run ends with a summary object; one that ends before its own summary gets this
// one, after an error object when an error ended it.
bool g_summaryWritten = false;
std::string g_endingError;

// An error that ends the run, for a person and for the JSON output's error object.
void SayError(const std::string& text) {
  SayToUser(text);
  g_endingError = text;
}

void WriteJsonEnd(bool upgrade, int exitCode) {
  if (!g_endingError.empty()) {
    std::printf(
        "%s\n",
        json{{"type", "error"}, {"text", g_endingError}, {"exit_code", exitCode}}.dump().c_str());
  }
  json summary = {{"type", "summary"},
                  {"devices", 0},
                  {"carried_version", CarriedVersion()},
                  {"exit_code", exitCode}};
  if (upgrade) summary["outcomes"] = json::object();
  std::printf("%s\n", summary.dump().c_str());
}

// Questions are written to standard error and answered on standard input, so these two must be
// terminals. Standard output is left out on purpose of the test: with `upgrade > log` the question
// can still be asked.
bool Interactive() {
  return ::isatty(STDIN_FILENO) != 0 && ::isatty(STDERR_FILENO) != 0;
}

// The optional keeps a failed parse apart from every address value. Both callers turn nullopt into
// kExitUsage before they choose an adapter or send anything.
std::optional<std::uint32_t> ParseAddress(const std::string& text) {
  std::uint32_t address = 0;
  if (!ParseStrictDottedAddress(text.c_str(), &address)) return std::nullopt;
  return address;
}

// Sets tool.adapters to the adapters used: the one named (by interface or address), else every
// usable one. The exit code when there is none, else 0.
int ChooseAdapters(const std::string& wanted, Tool& tool) {
  std::vector<AdapterInfo> adapters;
  (void)EnumerateAdapters(&adapters);
  tool.adapters.clear();
  if (!wanted.empty()) {
    for (const AdapterInfo& adapter : adapters) {
      if (wanted == adapter.name || wanted == adapter.address) tool.adapters = {adapter};
    }
    if (tool.adapters.empty()) {
      SayToUser("no usable adapter is named " + wanted + ". The adapters:");
      for (const AdapterInfo& adapter : adapters) {
        std::fprintf(stderr, "  %-16s %s\n", adapter.address, adapter.description);
      }
      return kExitUsage;
    }
    tool.adapterNamed = true;
  } else if (adapters.empty()) {
    SayError(kNoAdapterAtAllText);
    return kExitNothingFound;
  } else {
    tool.adapters = adapters;
  }
  tool.channels.clear();
  for (std::size_t i = 0; i < tool.adapters.size(); ++i) {
    tool.channels.push_back(std::make_unique<DiscoveryChannel>());
  }
  return 0;
}

// Opens the channel on every adapter used; the labels of those that cannot be opened into
// `failed`. True when at least one is open.
bool OpenChannels(Tool& tool, std::vector<std::string>* failed) {
  bool any = false;
  for (std::size_t i = 0; i < tool.adapters.size(); ++i) {
    const std::uint32_t address = AdapterAddress(tool.adapters[i]);
    if (tool.channels[i]->Open(address) == 0) {
      any = true;
    } else if (failed != nullptr) {
      failed->push_back(AdapterLabel(tool, address));
    }
  }
  return any;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

std::string SocketBusyText(const std::vector<std::string>& adapters) {
  char text[1024] = {};
  std::snprintf(text, sizeof text, kDiscoverySocketBusyFormat, Joined(adapters).c_str());
  return text;
}

// The adapter a typed address is reached through: the one named, else the one whose network
// holds it, else the one the system's routes choose; 0 when no adapter used would (the system
// then chooses, and the output says so).
std::uint32_t ReachingAdapter(const Tool& tool, std::uint32_t address) {
  if (tool.adapterNamed) return AdapterAddress(tool.adapters.front());
  std::size_t index = 0;
  if (AdapterForAddress(tool.adapters, address, &index) != 0) return 0;
  return AdapterAddress(tool.adapters[index]);
}

// What the output says of the adapter a typed address is reached through.
std::string ReachedByText(const Tool& tool, std::uint32_t address, std::uint32_t adapter) {
  char text[512] = {};
  if (adapter == 0) {
    std::snprintf(text, sizeof text, kReachedByNoAdapterFormat, AddressText(address).c_str());
  } else {
    std::snprintf(text, sizeof text, kReachedByFormat, AddressText(address).c_str(),
                  AdapterLabel(tool, adapter).c_str());
  }
  return text;
}

// The verdict of a device that answered the search but whose status page could not be read:
// nothing else is known of it.
constexpr char kPageNotReadVerdict[] = "page not read";

json DeviceFields(std::uint32_t address, const DeviceRecord& record) {
  // Another address its MAC address answered from; empty when none did.
  json sameMacAt = json::array();
  if (record.twinAddress != 0) sameMacAt.push_back(AddressText(record.twinAddress));
  if (record.pageNotRead != 0) {
    return {{"type", "device"},           {"address", AddressText(address)},
            {"mac", MacText(record.mac)}, {"model", nullptr},
            {"firmware", nullptr},        {"verdict", kPageNotReadVerdict},
            {"password", nullptr},        {"page_read", false},
            {"same_mac_at", sameMacAt}};
  }
  const std::string version = VersionShown(record);
  return {{"type", "device"},
          {"address", AddressText(address)},
          {"mac", MacText(record.mac)},
          {"model", "VQ7310"},
          {"firmware", version.empty() ? json(nullptr) : json(version)},
          {"verdict", VerdictName(record.versionStatus)},
          {"password", record.passwordRequired != 0},
          {"page_read", true},
          {"same_mac_at", sameMacAt}};
}

// A device's JSON line with the adapters that heard it, or the one it is reached through.
json DeviceJson(const Tool& tool, std::uint32_t address, const DeviceRecord& record,
                std::uint32_t reachedBy = 0) {
  json line = DeviceFields(address, record);
  AddAdapterFields(tool, record, reachedBy, &line);
  return line;
}

std::vector<std::string> DeviceRow(const Tool& tool, std::uint32_t address,
                                   const DeviceRecord& record, std::uint32_t reachedBy = 0) {
  const std::string adapter = AdapterCell(tool, record, reachedBy);
  if (record.pageNotRead != 0) {
    return {MacText(record.mac),
            AddressText(address),
            "-",
            "unknown",
            kPageNotReadVerdict,
            "-",
            adapter};
  }
  const std::string version = VersionShown(record);
  return {MacText(record.mac),
          AddressText(address),
          "VQ7310",
          version.empty() ? "unknown" : version,
          VerdictName(record.versionStatus),
          record.passwordRequired != 0 ? "yes" : "no",
          adapter};
}

int PagesNotRead(const SearchFindings& found) {
  return static_cast<int>(std::count_if(found.devices.begin(), found.devices.end(),
                                        [](const DeviceRecord& d) { return d.pageNotRead != 0; }));
}

const std::vector<std::string> kDeviceHeader = {"MAC",     "ADDRESS",  "MODEL",  "FIRMWARE",
                                                "VERDICT", "PASSWORD", "ADAPTER"};

// Whether the check found a VQ7310 at the address (one it may still refuse to upgrade).
bool ShowsAVq7310(const CheckRefusal& refusal) {
  return !refusal || refusal.reason == RefusalReason::kVersionUnread ||
         refusal.reason == RefusalReason::kUpgradeModeImage;
}

// One search from every adapter used at once, every device it found into `found`; the exit code
// when it cannot be made or finds nothing. An adapter whose channel cannot be opened is named,
// and the search goes on from the others.
int Search(const Options& options, Tool& tool, SearchFindings* found) {
  std::vector<std::string> failed;
  if (!OpenChannels(tool, &failed)) {
    SayError(SocketBusyText(failed));
    return kExitFailed;
  }
  if (!failed.empty()) {
    SayToUser(SocketBusyText(failed) + " " + kSearchGoesOnText);
  }
  CheckSink& sink = tool.sink;
  const bool live = !options.json && ::isatty(STDERR_FILENO) != 0;
  sink.onProgress = [live](int position) {
    if (live) std::fprintf(stderr, "\rSearching for VQ7310 devices ... %3d%%", position);
  };
  // What the search says at its end (nothing found, one MAC address at two addresses) starts
  // on a line of its own.
  sink.onMessage = [live](const std::string& text) {
    if (live) std::fprintf(stderr, "\r\033[2K");
    SayToUser(text);
  };
  // Every device found is listed.
  const std::vector<DiscoveryChannel*> channels = tool.Channels();
  const int listed = RunSearch(channels, tool.journal, sink, found) != 0
                         ? -1
                         : static_cast<int>(found->devices.size());
  TellSearchOutcome(tool.journal, sink, *found, listed, false, kOtherAdapterSearchedText);
  sink.onProgress = nullptr;
  sink.onMessage = SayToUser;
  if (live) std::fprintf(stderr, "\r\033[2K");
  if (found->full) {
    char text[256] = {};
    std::snprintf(text, sizeof text, kSearchFullFormat, kMaxSearchDevices);
    SayToUser(text);
  }
  return found->devices.empty() ? kExitNothingFound : 0;
}

int List(const Options& options, Tool& tool) {
  if (const int code = ChooseAdapters(options.adapter, tool); code != 0) return code;
  SearchFindings found;
  if (const int code = Search(options, tool, &found); code != 0) return code;
  const int count = static_cast<int>(found.devices.size());
  const int notRead = PagesNotRead(found);
  if (options.json) {
    for (const DeviceRecord& device : found.devices) {
      std::printf("%s\n", DeviceJson(tool, device.address, device).dump().c_str());
    }
    std::printf("%s\n", json{{"type", "summary"},
                             {"devices", count},
                             {"pages_not_read", notRead},
                             {"carried_version", CarriedVersion()},
                             {"exit_code", kExitSucceeded}}
                            .dump()
                            .c_str());
    g_summaryWritten = true;
    return kExitSucceeded;
  }
  // Devices that share a MAC address get a column naming the other address.
  const bool sameMac = std::any_of(found.devices.begin(), found.devices.end(),
                                   [](const DeviceRecord& r) { return r.twinAddress != 0; });
  std::vector<std::vector<std::string>> rows = {kDeviceHeader};
  if (sameMac) rows[0].push_back("SAME MAC AT");
  for (const DeviceRecord& device : found.devices) {
    rows.push_back(DeviceRow(tool, device.address, device));
    if (sameMac) {
      rows.back().push_back(device.twinAddress != 0 ? AddressText(device.twinAddress) : "-");
    }
  }
  std::printf("%s", FormatTable(rows).c_str());
  std::printf("\n%d device(s); this program carries firmware %s.\n", count,
              CarriedVersion().c_str());
  if (notRead > 0) {
    std::printf(kPagesNotReadFormat, notRead);
    std::printf("\n");
  }
  return kExitSucceeded;
}

// Why this device is left out of the upgrade, and that reason's name for the JSON lines;
// an empty text when it goes ahead.
struct JobRefusal {
  std::string text;
  std::string reason;
};

JobRefusal Refusal(const Options& options, const DeviceJob& job);

// The check of a typed address, which can wait up to the page's time limit: on a terminal, a
// line says meanwhile which address it waits for, and goes once the check has ended.
CheckRefusal CheckTypedAddress(const Options& options, Tool& tool, std::uint32_t address,
                               std::uint32_t adapter, DeviceRecord* record) {
  const bool live = !options.json && ::isatty(STDERR_FILENO) != 0;
  if (live) {
    std::fprintf(stderr, kCheckingAddressFormat, AddressText(address).c_str());
    std::fflush(stderr);
  }
  CheckRefusal refusal = TypedDeviceRefusal(tool.Link(adapter), address, record);
  if (live) std::fprintf(stderr, "\r\033[2K");
  return refusal;
}

int Show(const Options& options, Tool& tool) {
  const std::optional<std::uint32_t> address = ParseAddress(options.addresses.front());
  if (!address) {
    SayToUser(options.addresses.front() + " is not an IPv4 address");
    return kExitUsage;
  }
  if (const int code = ChooseAdapters(options.adapter, tool); code != 0) return code;
  const std::uint32_t adapter = ReachingAdapter(tool, *address);
  const std::string reachedBy = ReachedByText(tool, *address, adapter);
  if (!options.json) SayToUser(reachedBy);
  DeviceRecord record{};
  const CheckRefusal refusal = CheckTypedAddress(options, tool, *address, adapter, &record);
  if (!ShowsAVq7310(refusal)) {
    if (options.json) {
      json line = {{"type", "refusal"},
                   {"address", AddressText(*address)},
                   {"reason", RefusalReasonName(refusal.reason)},
                   {"message", refusal.message}};
      AddAdapterFields(tool, DeviceRecord{}, adapter, &line);
      line.erase("heard_on");
      std::printf("%s\n", line.dump().c_str());
    }
    SayToUser(refusal.message);
    return kExitNothingFound;
  }
  // As `upgrade` without its flags would take it.
  DeviceJob job;
  job.address = *address;
  job.record = record;
  const JobRefusal refusedBy = refusal
                                   ? JobRefusal{refusal.message, RefusalReasonName(refusal.reason)}
                                   : Refusal(Options{}, job);
  const std::string& why = refusedBy.text;
  if (options.json) {
    json device = DeviceJson(tool, *address, record, adapter);
    device["upgradable"] = why.empty();
    if (!why.empty()) {
      device["refusal"] = why;
      device["reason"] = refusedBy.reason;
    }
    std::printf("%s\n", device.dump().c_str());
    std::printf("%s\n", json{{"type", "summary"},
                             {"devices", 1},
                             {"carried_version", CarriedVersion()},
                             {"exit_code", kExitSucceeded}}
                            .dump()
                            .c_str());
    g_summaryWritten = true;
  } else {
    std::printf("%s",
                FormatTable({kDeviceHeader, DeviceRow(tool, *address, record, adapter)}).c_str());
    if (!why.empty()) std::printf("\n%s\n", why.c_str());
  }
  return kExitSucceeded;
}

// A typed device whose MAC address answered from another address too is refused, naming both:
// true when it was (its outcome, reason and message are set).
bool RefuseSameMac(DeviceJob& job) {
  const CheckRefusal refusal = SameMacRefusal(job.address, job.record, {});
  if (!refusal) return false;
  job.outcome = JobOutcome::kRefused;
  job.reason = RefusalReasonName(refusal.reason);
  job.sameMacAt = job.record.twinAddress;
  job.messages = {refusal.message};
  return true;
}

// Why this device is left out of the upgrade, and that reason's name for the JSON lines; an
// empty text when it goes ahead.
const char* ListedRefusalReason(const DeviceRecord& record) {
  if (record.pageNotRead != 0) return "page_not_read";
  if (record.versionStatus == VersionUnknown)
    return RefusalReasonName(RefusalReason::kVersionUnread);
  return RefusalReasonName(RefusalReason::kUpgradeModeImage);
}

JobRefusal Refusal(const Options& options, const DeviceJob& job) {
  if (job.listed) {
    if (const char* refusal = ListedDeviceRefusal(job.record)) {
      return {refusal, ListedRefusalReason(job.record)};
    }
  }
  const std::string carried = CarriedVersion();
  if (job.record.versionStatus == VersionSame && !options.reinstall) {
    return {"It already runs firmware " + carried + "; give --reinstall to install it again.",
            "same"};
  }
  if (job.record.versionStatus == VersionDeviceNewer && !options.allowDowngrade) {
    return {"It runs newer firmware (" + VersionShown(job.record) + ") than " + carried +
                "; give --allow-downgrade to install the older one.",
            "newer"};
  }
  return {};
}

// Why `--all` leaves a device it found out; LeftOut::kNo when it is upgraded.
LeftOut LeftOutBy(const DeviceRecord& record) {
  // Two devices with one MAC address are left out whatever they run, and whether their pages
  // could be read or not: neither can be told from the other.
  if (record.twinAddress != 0) return LeftOut::kTwoAddresses;
  // A device whose page could not be read is refused on its own line, never left out.
  if (record.pageNotRead != 0) return LeftOut::kNo;
  switch (record.versionStatus) {
    case VersionDeviceOlder:
      return LeftOut::kNo;
    case VersionSame:
      return LeftOut::kSameVersion;
    case VersionDeviceNewer:
      return LeftOut::kNewerVersion;
    case VersionUnknown:
      break;
  }
  return LeftOut::kVersionUnknown;
}

std::string LeftOutText(const DeviceJob& job) {
  char text[256] = {};
  switch (job.leftOut) {
    case LeftOut::kSameVersion:
      std::snprintf(text, sizeof text, kLeftOutSameFormat, CarriedVersion().c_str());
      return text;
    case LeftOut::kNewerVersion:
      std::snprintf(text, sizeof text, kLeftOutNewerFormat, VersionShown(job.record).c_str(),
                    CarriedVersion().c_str());
      return text;
    case LeftOut::kTwoAddresses:
      std::snprintf(text, sizeof text, kLeftOutTwoAddressesFormat,
                    AddressText(job.record.twinAddress).c_str());
      return text;
    case LeftOut::kExcluded:
      return kLeftOutExcludedText;
    case LeftOut::kVersionUnknown:
    case LeftOut::kNo:
      break;
  }
  return kLeftOutUnknownText;
}

// A device has done its part when it runs the carried version now, or was left out because it
// already ran that or a newer one, or because --exclude named it.
bool DoneWith(const DeviceJob& job) {
  return job.outcome == JobOutcome::kSucceeded ||
         (job.outcome == JobOutcome::kLeftOut && LeftOutRow(job.leftOut).passes);
}

// Left out by --exclude.
bool ExcludedJob(const DeviceJob& job) {
  return job.outcome == JobOutcome::kLeftOut && job.leftOut == LeftOut::kExcluded;
}

// The device runs the carried version or a newer one, and nothing is to be done with it.
bool UpToDate(const DeviceJob& job) {
  return job.outcome == JobOutcome::kLeftOut && LeftOutRow(job.leftOut).upToDate;
}

// A device left out by --exclude, before anything is sent to it.
void Exclude(DeviceJob& job) {
  job.outcome = JobOutcome::kLeftOut;
  job.leftOut = LeftOut::kExcluded;
  job.reason.clear();
  job.messages = {LeftOutText(job)};
}

int Upgrade(const Options& options, Tool& tool) {
  // Usage is checked before anything is asked of the network. --all and addresses exclude
  // each other on the command line already.
  if (!options.all && options.addresses.empty()) {
    SayError(kNoDevicesGivenText);
    return kExitUsage;
  }
  std::vector<std::uint32_t> addresses;
  for (const std::string& text : options.addresses) {
    const std::optional<std::uint32_t> address = ParseAddress(text);
    if (!address) {
      SayToUser(text + " is not an IPv4 address");
      return kExitUsage;
    }
    if (std::find(addresses.begin(), addresses.end(), *address) == addresses.end()) {
      addresses.push_back(*address);
    }
  }
  // The values of --exclude were checked when the command line was read.
  std::vector<std::array<unsigned char, kMacLength>> excluded;
  for (const std::string& text : options.exclude) {
    std::array<unsigned char, kMacLength> mac{};
    if (ParseMacText(text, mac.data())) excluded.push_back(mac);
  }
  // A password file that will not do is refused before anything is asked of the network.
  Password password;
  const bool passwordFromFile = !options.passwordFile.empty();
  if (passwordFromFile) {
    std::string error;
    if (!ReadPasswordFile(options.passwordFile, &password, &error)) {
      SayToUser(error);
      return kExitUsage;
    }
  }
  // Without a terminal to ask on, nothing is upgraded without --yes: said at once, before the
  // search or the checks.
  if (!options.yes && !Interactive()) {
    SayError(kNeedsYesText);
    return kExitUsage;
  }
  if (const int code = ChooseAdapters(options.adapter, tool); code != 0) return code;

  std::vector<DeviceJob> jobs;
  std::vector<DeviceJob> refused;
  if (options.all) {
    SearchFindings found;
    if (const int code = Search(options, tool, &found); code != 0) return code;
    for (const DeviceRecord& device : found.devices) {
      DeviceJob job;
      job.address = device.address;
      job.record = device;
      job.listed = true;
      // Its run goes through the adapter that heard it first.
      job.adapter = device.heardOn[0];
      if (const AdapterInfo* adapter = AdapterAt(tool, job.adapter))
        job.adapterName = adapter->name;
      // The person's choice comes before every other reason to leave it out.
      job.leftOut = Excluded(excluded, job.record) ? LeftOut::kExcluded : LeftOutBy(job.record);
      if (job.leftOut != LeftOut::kNo) {
        job.outcome = JobOutcome::kLeftOut;
        job.sameMacAt = job.record.twinAddress;
        job.messages.push_back(LeftOutText(job));
        refused.push_back(job);
        continue;
      }
      jobs.push_back(job);
    }
  } else {
    // A typed device is never looked for again, but a socket on each adapter to pass on its
    // runs' queries is opened when it can be.
    (void)OpenChannels(tool, nullptr);
    for (std::uint32_t address : addresses) {
      DeviceJob job;
      job.address = address;
      job.adapter = ReachingAdapter(tool, address);
      if (const AdapterInfo* adapter = AdapterAt(tool, job.adapter))
        job.adapterName = adapter->name;
      if (!options.json) SayToUser(ReachedByText(tool, address, job.adapter));
      DeviceRecord record{};
      const CheckRefusal refusal = CheckTypedAddress(options, tool, address, job.adapter, &record);
      // A device whose page shows an excluded MAC address is left out, whatever else its check
      // found.
      if (ShowsAVq7310(refusal) && Excluded(excluded, record)) {
        job.record = record;
        Exclude(job);
        refused.push_back(job);
        continue;
      }
      if (refusal) {
        job.outcome = JobOutcome::kRefused;
        job.messages.push_back(refusal.message);
        job.reason = RefusalReasonName(refusal.reason);
        if (ShowsAVq7310(refusal)) job.record = record;
        refused.push_back(job);
        continue;
      }
      job.record = record;
      jobs.push_back(job);
    }
    // Typed addresses whose pages show one MAC address: none of them is upgraded, each naming
    // another.
    for (DeviceJob& job : jobs) {
      for (const DeviceJob& other : jobs) {
        if (&other != &job && std::memcmp(other.record.mac, job.record.mac, kMacLength) == 0) {
          job.record.twinAddress = other.address;
          break;
        }
      }
    }
    for (auto it = jobs.begin(); it != jobs.end();) {
      if (!RefuseSameMac(*it)) {
        ++it;
        continue;
      }
      refused.push_back(*it);
      it = jobs.erase(it);
    }
  }
  for (auto it = jobs.begin(); it != jobs.end();) {
    const JobRefusal refusal = Refusal(options, *it);
    if (refusal.text.empty()) {
      ++it;
      continue;
    }
    it->outcome = JobOutcome::kRefused;
    it->reason = refusal.reason;
    it->messages.push_back(refusal.text);
    refused.push_back(*it);
    it = jobs.erase(it);
  }

  // What will be done, and the one question.
  const OutputForm form = options.json                   ? OutputForm::kJson
                          : ::isatty(STDOUT_FILENO) != 0 ? OutputForm::kLive
                                                         : OutputForm::kPlain;
  std::unique_ptr<Report> report = Report::Make(form, stdout);
  for (const DeviceJob& job : refused) {
    if (options.json) continue;
    if (job.outcome == JobOutcome::kLeftOut) {
      SayToUser(AddressText(job.address) + ": " + job.messages.back());
    } else {
      SayToUser(AddressText(job.address) + ": refused. " + job.messages.back());
    }
  }
  // Nothing to upgrade when every device is up to date, leaving aside those --exclude named.
  const bool upToDate = std::all_of(refused.begin(), refused.end(), [](const DeviceJob& job) {
    return UpToDate(job) || ExcludedJob(job);
  });
  if (jobs.empty() && !options.json && upToDate &&
      !std::all_of(refused.begin(), refused.end(), ExcludedJob)) {
    char text[256] = {};
    std::snprintf(text, sizeof text, kNothingToUpgradeFormat, CarriedVersion().c_str());
    SayToUser(text);
  }
  bool needsPassword = false;
  if (!jobs.empty()) {
    std::vector<std::vector<std::string>> rows = {kDeviceHeader};
    for (const DeviceJob& job : jobs) {
      rows.push_back(DeviceRow(tool, job.address, job.record, job.adapter));
      needsPassword = needsPassword || job.record.passwordRequired != 0;
    }
    if (!options.json || !options.yes) {
      std::fprintf(stderr, "To be upgraded to firmware %s:\n%s", CarriedVersion().c_str(),
                   FormatTable(rows).c_str());
    }
    if (!options.yes) {
      std::fprintf(stderr, "Upgrade these %zu device(s)? Do not switch them off meanwhile. [y/N] ",
                   jobs.size());
      char answer[16] = {};
      if (std::fgets(answer, sizeof answer, stdin) == nullptr ||
          (answer[0] != 'y' && answer[0] != 'Y')) {
        SayToUser("Nothing was upgraded.");
        return kExitFailed;
      }
    }
  }

  JobSettings settings;
  for (const auto& channel : tool.channels) settings.channels.push_back(channel.get());
  settings.parallel = options.jobs;
  settings.maxFailures = options.maxFailures;
  settings.askOn = Interactive() ? STDIN_FILENO : -1;
  if (passwordFromFile) {
    settings.password = &password;
  } else if (needsPassword &&
             AskPassword("Password of the VQ7310s that ask for one: ", &password)) {
    settings.password = &password;
  }

  for (const DeviceJob& job : refused) report->Finished(job);
  report->Begin(jobs);
  g_runsLeftBehind = !RunDeviceJobs(jobs, settings, *report);

  std::vector<DeviceJob> all = refused;
  all.insert(all.end(), jobs.begin(), jobs.end());
  const int code = std::all_of(all.begin(), all.end(), DoneWith) ? kExitSucceeded : kExitFailed;
  report->End(all, code);
  g_summaryWritten = true;
  return code;
}

std::string VersionLine() {
  if (g_carriedImage.primaryVersion[0] == '\0') {
    CheckSink sink;
    (void)LoadFirmwareImages(&sink);
  }
  std::uint16_t parts[4] = {};
  char line[128] = {};
  if (ProgramVersion(parts) == 0) {
    std::snprintf(line, sizeof line, "vq7310ctl %u.%u.%u.%u, carrying VQ7310 firmware %s", parts[0],
                  parts[1], parts[2], parts[3], CarriedVersion().c_str());
  }
  return line;
}

// The exit code once standard output is flushed: a write that failed while the output was still
// there (a full disk) fails the run, after the runs have ended; an output whose reader has gone
// (`| head`) changes nothing.
int EndOutput(int code) {
  if (EndStandardOutput() != OutputEnd::kFailed) return code;
  SayToUser(kOutputFailedText);
  return code == kExitSucceeded ? kExitFailed : code;
}

int Run(const Options& options, bool list, bool show) {
  Tool tool;
  if (LoadFirmwareImages(&tool.sink) != 0) {
    return kExitFailed;
  }
  if (list) return List(options, tool);
  if (show) return Show(options, tool);
  return Upgrade(options, tool);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed output never stops a run: its writes fail, and the runs go on.
  KeepRunningWhenOutputCloses();
  CLI::App app{
      "Lists, checks and upgrades VQ7310 devices on the local network, many at once.\n"
      "The devices answer searches on UDP port 5200 and their web pages on TCP port 80.",
      "vq7310ctl"};
  app.require_subcommand(1, 1);
  app.footer(kSignalsHelpText);
  app.set_version_flag("--version", [] { return VersionLine(); });
  Options options;

  CLI::App* list = app.add_subcommand("list", "Search the network and list the VQ7310s found");
  list->add_option("--adapter", options.adapter,
                   "search from this adapter only, by name or address (default: every adapter "
                   "at once)");
  list->add_flag("--json", options.json, "one JSON object per line");

  CLI::App* show = app.add_subcommand("show", "Check one VQ7310 at its address, without a search");
  show->add_option("ADDRESS", options.addresses, "the device's IPv4 address")
      ->required()
      ->expected(1);
  show->add_option("--adapter", options.adapter,
                   "reach it through this adapter, by name or address (default: the adapter of "
                   "its network)");
  show->add_flag("--json", options.json, "one JSON object per line");

  CLI::App* upgrade = app.add_subcommand("upgrade", "Upgrade VQ7310s to the firmware carried");
  CLI::Option* addresses =
      upgrade->add_option("ADDRESS", options.addresses, "the devices' IPv4 addresses");
  CLI::Option* all = upgrade->add_flag("--all", options.all,
                                       "every device a search finds that runs older firmware");
  addresses->excludes(all);
  all->excludes(addresses);
  upgrade->add_option("--adapter", options.adapter,
                      "search and reach the devices through this adapter only, by name or "
                      "address (default: every adapter at once)");
  upgrade->add_flag("-y,--yes", options.yes, "do not ask before upgrading");
  upgrade->add_flag("--allow-downgrade", options.allowDowngrade,
                    "also install the carried firmware on typed devices that run newer "
                    "firmware (--all leaves them out)");
  upgrade->add_flag("--reinstall", options.reinstall,
                    "also install it on typed devices that run the same firmware (--all "
                    "leaves them out)");
  upgrade
      ->add_option("--password-file", options.passwordFile,
                   "the password for the devices that ask for one: the first line of FILE, "
                   "which only its owner may read")
      ->type_name("FILE");
  const CLI::Validator number(
      [](const std::string& text) -> std::string {
        const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
          return c >= '0' && c <= '9';
        });
        if (digits) return {};
        char message[256] = {};
        std::snprintf(message, sizeof message, kNotANumberFormat, text.c_str());
        return message;
      },
      "NUMBER");
  upgrade->add_option("-j,--jobs", options.jobs, "devices upgraded at the same time")
      ->check(number)
      ->check(CLI::Range(1, kMostParallelRuns))
      ->capture_default_str();
  upgrade
      ->add_option("--max-failures", options.maxFailures,
                   "start no further device once N have failed or are unconfirmed; the rest "
                   "end \"not started\"")
      ->type_name("N")
      ->check(number)
      ->check(CLI::Range(1, std::numeric_limits<int>::max()).description("1 OR MORE"));
  upgrade
      ->add_option("--exclude", options.exclude,
                   "leave out the device with this MAC address (repeatable, or a comma list), "
                   "with or without colons, in either case")
      ->type_name("MAC")
      // One value each time, so that the addresses after it stay addresses.
      ->expected(1)
      ->allow_extra_args(false)
      ->delimiter(',')
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->check(CLI::Validator(
          [](const std::string& text) -> std::string {
            unsigned char mac[kMacLength] = {};
            if (ParseMacText(text, mac)) return {};
            char message[256] = {};
            std::snprintf(message, sizeof message, kNotAMacFormat, text.c_str());
            return message;
          },
          ""));
  upgrade->add_flag("--json", options.json, "one JSON object per line");
  upgrade->footer(kSignalsHelpText);

  std::string helpOf;
  CLI::App* help = app.add_subcommand("help", "Show the help of a command, or this help");
  help->add_option("COMMAND", helpOf, "the command: list, show or upgrade");

  // A usage error names the program, as every message of vq7310ctl's own does, and the help
  // of the command it was given to.
  app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
    std::string command;
    for (const CLI::App* sub : failed->get_subcommands()) command = " " + sub->get_name();
    return std::string(kMessagePrefix) + error.what() + "\n" + kMessagePrefix +
           "see vq7310ctl help" + command + ".\n";
  });

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? kExitSucceeded : kExitUsage;
  }

  // `help COMMAND` shows what `COMMAND --help` shows; `help` alone the general help.
  if (help->parsed()) {
    if (helpOf.empty()) {
      // The app's own help, not the help command's, which help() would hand it to.
      std::printf(
          "%s",
          app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal).c_str());
      return EndOutput(kExitSucceeded);
    }
    for (const CLI::App* command : {list, show, upgrade}) {
      if (command->get_name() == helpOf) {
        std::printf("%s", command->help(app.get_name()).c_str());
        return EndOutput(kExitSucceeded);
      }
    }
    char text[256] = {};
    std::snprintf(text, sizeof text, kNoSuchCommandFormat, helpOf.c_str());
    SayToUser(text);
    return kExitUsage;
  }

  const bool listed = list->parsed();
  const bool shown = show->parsed();
  const int code = Run(options, listed, shown);
  if (options.json && !g_summaryWritten) WriteJsonEnd(!listed && !shown, code);
  const int exitCode = EndOutput(code);
  if (g_runsLeftBehind) std::_Exit(exitCode);
  return exitCode;
}

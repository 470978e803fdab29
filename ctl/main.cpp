// vq7310ctl: lists, checks and upgrades VQ7310 devices from a terminal, many at once, with the
// wizard's own searches, checks and upgrade sequence.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ctl/ctl_texts.h"
#include "ctl/device_runs.h"
#include "ctl/password_source.h"
#include "ctl/report.h"
#include "ctl/tool_window.h"
#include "discovery/device_record.h"
#include "discovery/device_search.h"
#include "discovery/discovery_protocol.h"
#include "link/firmware_images.h"
#include "link/http_connection.h"
#include "platform/adapters.h"
#include "platform/message_box.h"
#include "platform/program_info.h"
#include "platform/socket.h"
#include "upgrade/preflight.h"
#include "upgrade/upgrade_sequence.h"
#include "upgrade/upgrade_texts.h"

namespace {

using nlohmann::json;

constexpr int kExitSucceeded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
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
};

// The messages of the core, for a person: on standard error, one paragraph after another.
void SayToUser(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

bool Interactive() {
  return ::isatty(STDIN_FILENO) != 0 && ::isatty(STDERR_FILENO) != 0;
}

std::optional<std::uint32_t> ParseAddress(const std::string& text) {
  std::uint32_t address = 0;
  if (!ParseStrictDottedAddress(text.c_str(), &address)) return std::nullopt;
  return address;
}

std::string InterfaceName(const AdapterInfo& adapter) {
  const std::string description = adapter.description;
  return description.substr(0, description.find(' '));
}

// Sets g_localAddress to the adapter chosen: the one named (by interface or address), the only
// one, or the one the user picks on a terminal. The exit code when none is chosen, else 0.
int ChooseAdapter(const std::string& wanted) {
  std::vector<AdapterInfo> adapters;
  (void)EnumerateAdapters(&adapters);
  const AdapterInfo* chosen = nullptr;
  if (!wanted.empty()) {
    for (const AdapterInfo& adapter : adapters) {
      if (wanted == InterfaceName(adapter) || wanted == adapter.address) chosen = &adapter;
    }
    if (chosen == nullptr) {
      std::fprintf(stderr, "vq7310ctl: no usable adapter is named %s. The adapters:\n",
                   wanted.c_str());
      for (const AdapterInfo& adapter : adapters) {
        std::fprintf(stderr, "  %-16s %s\n", adapter.address, adapter.description);
      }
      return kExitUsage;
    }
  } else if (adapters.empty()) {
    SayToUser(kNoAdapterAtAllText);
    return kExitNothingFound;
  } else if (adapters.size() == 1) {
    chosen = &adapters[0];
  } else {
    std::fprintf(stderr, "This computer has %zu network adapters:\n", adapters.size());
    for (std::size_t i = 0; i < adapters.size(); ++i) {
      std::fprintf(stderr, "  %zu  %-16s %s\n", i + 1, adapters[i].address,
                   adapters[i].description);
    }
    if (!Interactive()) {
      std::fprintf(stderr, "vq7310ctl: choose one with --adapter NAME or --adapter ADDRESS.\n");
      return kExitUsage;
    }
    std::fprintf(stderr, "Which one is on the network of the VQ7310s? [1-%zu] ", adapters.size());
    char line[32] = {};
    if (std::fgets(line, sizeof line, stdin) == nullptr) return kExitUsage;
    const long pick = std::strtol(line, nullptr, 10);
    if (pick < 1 || pick > static_cast<long>(adapters.size())) {
      std::fprintf(stderr, "vq7310ctl: no adapter was chosen.\n");
      return kExitUsage;
    }
    chosen = &adapters[static_cast<std::size_t>(pick - 1)];
  }
  g_localAddress = NetToHost32(ParseDottedAddress(chosen->address));
  return 0;
}

// The core's messages during the checks go to standard error; the bar is not drawn.
ToolWindow& CheckWindow() {
  static ToolWindow window;
  window.onMessage = SayToUser;
  return window;
}

json DeviceJson(std::uint32_t address, const DeviceRecord& record) {
  const std::string version = VersionShown(record);
  json sameMacAt = json::array();
  if (record.twinAddress != 0) sameMacAt.push_back(AddressText(record.twinAddress));
  return {{"type", "device"},
          {"address", AddressText(address)},
          {"mac", MacText(record.mac)},
          {"model", "VQ7310"},
          {"firmware", version.empty() ? json(nullptr) : json(version)},
          {"verdict", VerdictName(record.versionStatus)},
          {"password", record.passwordRequired != 0},
          {"same_mac_at", sameMacAt}};
}

std::vector<std::string> DeviceRow(std::uint32_t address, const DeviceRecord& record) {
  const std::string version = VersionShown(record);
  return {MacText(record.mac),
          AddressText(address),
          "VQ7310",
          version.empty() ? "unknown" : version,
          VerdictName(record.versionStatus),
          record.passwordRequired != 0 ? "yes" : "no"};
}

const std::vector<std::string> kDeviceHeader = {"MAC",      "ADDRESS", "MODEL",
                                                "FIRMWARE", "VERDICT", "PASSWORD"};

// One search from the chosen adapter; the exit code when it cannot be made or finds nothing.
int Search(const Options& options) {
  if (OpenDiscoverySocket() != 0) {
    SayToUser(kDiscoverySocketBusyText);
    return kExitFailed;
  }
  ToolWindow& window = CheckWindow();
  const bool live = !options.json && ::isatty(STDERR_FILENO) != 0;
  window.onProgress = [live](int position) {
    if (live) std::fprintf(stderr, "\rSearching for VQ7310 devices ... %3d%%", position);
  };
  // What the search says at its end (nothing found, one MAC address at two addresses) starts
  // on a line of its own.
  window.onMessage = [live](const std::string& text) {
    if (live) std::fprintf(stderr, "\r\033[2K");
    SayToUser(text);
  };
  RunSearch(window, kOtherAdapterSearchedText);
  window.onProgress = nullptr;
  window.onMessage = SayToUser;
  if (live) std::fprintf(stderr, "\r\033[2K");
  return g_deviceCount > 0 ? 0 : kExitNothingFound;
}

int List(const Options& options) {
  if (const int code = ChooseAdapter(options.adapter); code != 0) return code;
  if (const int code = Search(options); code != 0) return code;
  if (options.json) {
    for (int i = 0; i < g_deviceCount; ++i) {
      std::printf("%s\n", DeviceJson(g_devices[i].address, g_devices[i]).dump().c_str());
    }
    std::printf(
        "%s\n",
        json{{"type", "summary"}, {"devices", g_deviceCount}, {"carried_version", CarriedVersion()}}
            .dump()
            .c_str());
    return kExitSucceeded;
  }
  // Devices that share a MAC address get a column naming the other address.
  const bool sameMac = std::any_of(g_devices, g_devices + g_deviceCount,
                                   [](const DeviceRecord& r) { return r.twinAddress != 0; });
  std::vector<std::vector<std::string>> rows = {kDeviceHeader};
  if (sameMac) rows[0].push_back("SAME MAC AT");
  for (int i = 0; i < g_deviceCount; ++i) {
    rows.push_back(DeviceRow(g_devices[i].address, g_devices[i]));
    if (sameMac) {
      rows.back().push_back(g_devices[i].twinAddress != 0 ? AddressText(g_devices[i].twinAddress)
                                                          : "-");
    }
  }
  std::printf("%s", FormatTable(rows).c_str());
  std::printf("\n%d device(s); this program carries firmware %s.\n", g_deviceCount,
              CarriedVersion().c_str());
  return kExitSucceeded;
}

int Show(const Options& options) {
  const std::optional<std::uint32_t> address = ParseAddress(options.addresses.front());
  if (!address) {
    std::fprintf(stderr, "vq7310ctl: %s is not an IPv4 address\n",
                 options.addresses.front().c_str());
    return kExitUsage;
  }
  if (const int code = ChooseAdapter(options.adapter); code != 0) return code;
  const char* refusal = TypedDeviceRefusal(CheckWindow(), *address);
  if (refusal == kNotAVq7310Text) {
    SayToUser(std::string(refusal) + " (" + AddressText(*address) + ").");
    return kExitNothingFound;
  }
  if (options.json) {
    json device = DeviceJson(*address, g_manualDevice);
    device["upgradable"] = refusal == nullptr;
    if (refusal != nullptr) device["refusal"] = refusal;
    std::printf("%s\n", device.dump().c_str());
  } else {
    std::printf("%s", FormatTable({kDeviceHeader, DeviceRow(*address, g_manualDevice)}).c_str());
    if (refusal != nullptr) std::printf("\n%s\n", refusal);
  }
  return kExitSucceeded;
}

// A device whose MAC address answered from another address too is refused, naming both: true
// when it was (its outcome, reason and message are set).
bool RefuseSameMac(DeviceJob& job) {
  const std::string refusal = SameMacRefusal(job.address, job.record);
  if (refusal.empty()) return false;
  job.outcome = JobOutcome::kRefused;
  job.reason = kSameMacReason;
  job.sameMacAt = job.record.twinAddress;
  job.messages = {refusal};
  return true;
}

// Why this device is left out of the upgrade; empty when it goes ahead.
std::string Refusal(const Options& options, const DeviceJob& job) {
  if (job.listed) {
    if (const char* refusal = ListedDeviceRefusal(job.record)) return refusal;
  }
  const std::string carried = CarriedVersion();
  if (job.record.versionStatus == VersionSame && !options.reinstall) {
    return "It already runs firmware " + carried + "; give --reinstall to install it again.";
  }
  if (job.record.versionStatus == VersionDeviceNewer && !options.allowDowngrade) {
    return "It runs newer firmware (" + VersionShown(job.record) + ") than " + carried +
           "; give --allow-downgrade to install the older one.";
  }
  return {};
}

int Upgrade(const Options& options) {
  if (options.all == !options.addresses.empty()) {
    std::fprintf(stderr, "vq7310ctl upgrade: give the devices' addresses or --all, not both\n");
    return kExitUsage;
  }
  std::vector<std::uint32_t> addresses;
  for (const std::string& text : options.addresses) {
    const std::optional<std::uint32_t> address = ParseAddress(text);
    if (!address) {
      std::fprintf(stderr, "vq7310ctl: %s is not an IPv4 address\n", text.c_str());
      return kExitUsage;
    }
    if (std::find(addresses.begin(), addresses.end(), *address) == addresses.end()) {
      addresses.push_back(*address);
    }
  }
  // A password file that will not do is refused before anything is asked of the network.
  Password password;
  const bool passwordFromFile = !options.passwordFile.empty();
  if (passwordFromFile) {
    std::string error;
    if (!ReadPasswordFile(options.passwordFile, &password, &error)) {
      std::fprintf(stderr, "vq7310ctl: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  if (const int code = ChooseAdapter(options.adapter); code != 0) return code;

  std::vector<DeviceJob> jobs;
  std::vector<DeviceJob> refused;
  if (options.all) {
    if (const int code = Search(options); code != 0) return code;
    for (int i = 0; i < g_deviceCount; ++i) {
      DeviceJob job;
      job.address = g_devices[i].address;
      job.record = g_devices[i];
      job.listed = true;
      // Two devices with one MAC address are left out whatever they run.
      if (RefuseSameMac(job)) {
        refused.push_back(job);
        continue;
      }
      if (g_devices[i].versionStatus != VersionDeviceOlder) continue;
      jobs.push_back(job);
    }
    if (jobs.empty() && refused.empty()) {
      std::fprintf(stderr, "Every device found runs firmware %s or newer: nothing to upgrade.\n",
                   CarriedVersion().c_str());
      return kExitSucceeded;
    }
  } else {
    // A typed device is never looked for again, but a socket to pass on its runs' queries is
    // opened when it can be.
    (void)OpenDiscoverySocket();
    for (std::uint32_t address : addresses) {
      DeviceJob job;
      job.address = address;
      if (const char* refusal = TypedDeviceRefusal(CheckWindow(), address)) {
        job.outcome = JobOutcome::kRefused;
        job.messages.emplace_back(refusal);
        if (refusal != kNotAVq7310Text) job.record = g_manualDevice;
        refused.push_back(job);
        continue;
      }
      job.record = g_manualDevice;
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
    const std::string refusal = Refusal(options, *it);
    if (refusal.empty()) {
      ++it;
      continue;
    }
    it->outcome = JobOutcome::kRefused;
    it->messages.push_back(refusal);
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
    const std::string why =
        job.reason == kSameMacReason ? std::string(" (") + kSameMacReasonName + ")" : "";
    SayToUser(AddressText(job.address) + ": refused" + why + ". " + job.messages.back());
  }
  bool needsPassword = false;
  if (!jobs.empty()) {
    std::vector<std::vector<std::string>> rows = {kDeviceHeader};
    for (const DeviceJob& job : jobs) {
      rows.push_back(DeviceRow(job.address, job.record));
      needsPassword = needsPassword || job.record.passwordRequired != 0;
    }
    if (!options.json || !options.yes) {
      std::fprintf(stderr, "To be upgraded to firmware %s:\n%s", CarriedVersion().c_str(),
                   FormatTable(rows).c_str());
    }
    if (!options.yes) {
      if (!Interactive()) {
        SayToUser(kNeedsYesText);
        return kExitUsage;
      }
      std::fprintf(stderr, "Upgrade these %zu device(s)? Do not switch them off meanwhile. [y/N] ",
                   jobs.size());
      char answer[16] = {};
      if (std::fgets(answer, sizeof answer, stdin) == nullptr ||
          (answer[0] != 'y' && answer[0] != 'Y')) {
        std::fprintf(stderr, "Nothing was upgraded.\n");
        return kExitFailed;
      }
    }
  }

  JobSettings settings;
  settings.parallel = options.jobs;
  if (passwordFromFile) {
    settings.password = &password;
  } else if (needsPassword &&
             AskPassword("Password of the VQ7310s that ask for one: ", &password)) {
    settings.password = &password;
  }

  for (const DeviceJob& job : refused) report->Finished(job);
  report->Begin(jobs);
  RunDeviceJobs(jobs, settings, *report);

  std::vector<DeviceJob> all = refused;
  all.insert(all.end(), jobs.begin(), jobs.end());
  const bool everyOne = std::all_of(all.begin(), all.end(), [](const DeviceJob& job) {
    return job.outcome == JobOutcome::kSucceeded;
  });
  const int code = everyOne ? kExitSucceeded : kExitFailed;
  report->End(all, code);
  return code;
}

std::string VersionLine() {
  if (g_primaryImageVersion[0] == '\0') {
    SetMessageBoxOwner(&CheckWindow());
    (void)LoadFirmwareImages();
  }
  std::uint16_t parts[4] = {};
  char line[128] = {};
  if (ProgramVersion(parts) == 0) {
    std::snprintf(line, sizeof line, "vq7310ctl %u.%u.%u.%u, carrying VQ7310 firmware %s", parts[0],
                  parts[1], parts[2], parts[3], CarriedVersion().c_str());
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Lists, checks and upgrades VQ7310 devices on the local network, many at once.\n"
      "The devices answer searches on UDP port 5200 and their web pages on TCP port 80.",
      "vq7310ctl"};
  app.require_subcommand(1, 1);
  app.set_version_flag("--version", [] { return VersionLine(); });
  Options options;

  CLI::App* list = app.add_subcommand("list", "Search the network and list the VQ7310s found");
  list->add_option("--adapter", options.adapter, "the adapter to search from, by name or address");
  list->add_flag("--json", options.json, "one JSON object per line");

  CLI::App* show = app.add_subcommand("show", "Check one VQ7310 at its address, without a search");
  show->add_option("ADDRESS", options.addresses, "the device's IPv4 address")
      ->required()
      ->expected(1);
  show->add_option("--adapter", options.adapter,
                   "the adapter to reach it from, by name or address");
  show->add_flag("--json", options.json, "one JSON object per line");

  CLI::App* upgrade = app.add_subcommand("upgrade", "Upgrade VQ7310s to the firmware carried");
  CLI::Option* addresses =
      upgrade->add_option("ADDRESS", options.addresses, "the devices' IPv4 addresses");
  CLI::Option* all = upgrade->add_flag("--all", options.all,
                                       "every device a search finds that runs older firmware");
  addresses->excludes(all);
  all->excludes(addresses);
  upgrade->add_option("--adapter", options.adapter,
                      "the adapter to reach them from, by name or address");
  upgrade->add_flag("-y,--yes", options.yes, "do not ask before upgrading");
  upgrade->add_flag("--allow-downgrade", options.allowDowngrade,
                    "also install the carried firmware on devices that run newer firmware");
  upgrade->add_flag("--reinstall", options.reinstall,
                    "also install it on devices that run the same firmware");
  upgrade
      ->add_option("--password-file", options.passwordFile,
                   "the password for the devices that ask for one: the first line of FILE, "
                   "which only its owner may read")
      ->type_name("FILE");
  upgrade->add_option("-j,--jobs", options.jobs, "devices upgraded at the same time")
      ->check(CLI::Range(1, 256))
      ->capture_default_str();
  upgrade->add_flag("--json", options.json, "one JSON object per line");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? kExitSucceeded : kExitUsage;
  }

  // The carried image and every message of the core without a window at hand.
  SetMessageBoxOwner(&CheckWindow());
  if (LoadFirmwareImages() != 0) {
    return kExitFailed;
  }
  if (*list) return List(options);
  if (*show) return Show(options);
  return Upgrade(options);
}

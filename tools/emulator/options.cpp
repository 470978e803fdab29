#include "tools/emulator/options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "tools/emulator/inventory.h"

namespace vq7310emu {
namespace {

// What the apply functions of one ParseOptions call share. It owns neither pointer; both belong to
// the caller.
struct Parse {
  Options* options;
  // False until --address or --inventory has been seen: the first --address then names the default
  // device instead of adding a second one.
  bool hasAddress = false;
  std::string* error;

  // The list must not be empty. The reference dangles once AddDevice makes the vector grow, so
  // fetch it again after adding.
  DeviceScenario& Device() { return options->devices.back(); }
  // Always returns false, so that callers can write `return p.Fail(...)` or `ReadNumber(...) ||
  // p.Fail(...)`.
  bool Fail(std::string reason) {
    *error = std::move(reason);
    return false;
  }
};

bool ReadNumber(const std::string& text, std::uint32_t* value) {
  char* end = nullptr;
  // strtoul sets errno on overflow but does not clear it on success, so an old error would
  // otherwise be taken for a new one.
  errno = 0;
  const unsigned long n = std::strtoul(text.c_str(), &end, 10);
  // strtoul alone would turn an empty text into 0, wrap "-1" round to a huge number and stop
  // quietly at the x of "12x". The last test matters where unsigned long has 64 bits. On failure
  // *value is left as it was.
  if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 || n > 0xFFFFFFFFul) {
    return false;
  }
  *value = static_cast<std::uint32_t>(n);
  return true;
}

// The n-th device after `first`: the next addresses and MAC addresses.
DeviceScenario Following(const DeviceScenario& first, std::uint32_t n) {
  // Everything but the address and the MAC is copied, password and faults included. If NthAddress
  // returns an empty text, the address stays that of `first`.
  DeviceScenario next = first;
  const std::string address = NthAddress(first.address, n);
  if (!address.empty()) next.address = address;
  // The lower three bytes are counted up as one 24-bit number, so carries work: 0A:0B:FF plus 1
  // gives 0A:0C:00. A carry out of the top byte is dropped, and the first three bytes never
  // change.
  std::uint32_t low =
      (std::uint32_t{first.mac[3]} << 16) | (std::uint32_t{first.mac[4]} << 8) | first.mac[5];
  low += n;
  next.mac[3] = static_cast<std::uint8_t>(low >> 16);
  next.mac[4] = static_cast<std::uint8_t>(low >> 8);
  next.mac[5] = static_cast<std::uint8_t>(low);
  return next;
}

// The one place that adds devices. It pushes to both lists, since roles[i] must describe
// devices[i]; a device without a role gets an empty text.
void AddDevice(Parse& p, DeviceScenario device, std::string role = {}) {
  p.options->devices.push_back(std::move(device));
  p.options->roles.push_back(std::move(role));
}

// Matches the whole word, letter case included. *out keeps its value when nothing matches, and
// `what` names the kind of value in the error text.
template <typename T, std::size_t N>
bool Choose(Parse& p, const std::string& value,
            const std::array<std::pair<std::string_view, T>, N>& names, T* out, const char* what) {
  for (const auto& [name, choice] : names) {
    if (value == name) {
      *out = choice;
      return true;
    }
  }
  return p.Fail(std::string("unknown ") + what + " " + value);
}

// The words of these tables are written out again in the help texts of --verdict, --http-fault and
// --move-on, so a new row needs its word there too.
constexpr std::array<std::pair<std::string_view, UploadVerdict>, 5> kVerdicts = {{
    {"successful", UploadVerdict::kSuccessful},
    {"upper-case", UploadVerdict::kSuccessfulUpperCase},
    {"failed", UploadVerdict::kFailed},
    {"other-case", UploadVerdict::kOtherLetterCase},
    {"checked", UploadVerdict::kChecked},
}};
constexpr std::array<std::pair<std::string_view, HttpFault>, 6> kFaults = {{
    {"none", HttpFault::kNone},
    {"refuse", HttpFault::kRefuse},
    {"never-answer", HttpFault::kNeverAnswer},
    {"close-without-data", HttpFault::kCloseWithoutData},
    {"keep-open", HttpFault::kKeepOpen},
    {"reset-after-request", HttpFault::kResetAfterRequest},
}};
constexpr std::array<std::pair<std::string_view, ResetKind>, 3> kResetKinds = {{
    {"any", ResetKind::kAny},
    {"stage1", ResetKind::kUpgradeMode},
    {"normal", ResetKind::kNormalMode},
}};

// One row of the option table.
struct Option {
  std::string_view name;
  std::string_view value;  // the value's name in the help text; empty: the option takes none
  std::string_view help;
  // A plain function pointer, so the lambdas cannot capture anything and reach all state through
  // p. The value is an empty text for options that take none. False means that p.Fail has set the
  // error.
  bool (*apply)(Parse& p, const std::string& value);
};

const Option kOptions[] = {
    {"--address", "A.B.C.D", "the device's address (default 10.213.0.2)",
     [](Parse& p, const std::string& v) {
       if (p.hasAddress) {
         DeviceScenario next;
         next.mac = Following(p.Device(), 1).mac;
         AddDevice(p, next);
       }
       p.Device().address = v;
       p.hasAddress = true;
       return true;
     }},
    {"--devices", "N",
     "N devices like the current one, on the following addresses (10.213.0.254 goes on at "
     "10.213.1.1) and MAC addresses",
     [](Parse& p, const std::string& v) {
       std::uint32_t n = 0;
       if (!ReadNumber(v, &n) || n < 1 || n > kMostDevices) {
         return p.Fail("--devices needs a number from 1 to " + std::to_string(kMostDevices));
       }
       const DeviceScenario first = p.Device();
       for (std::uint32_t k = 1; k < n; ++k) AddDevice(p, Following(first, k));
       return true;
     }},
    {"--inventory", "",
     "the devices a user would meet (listed below), from the current device's address on",
     [](Parse& p, const std::string&) {
       const std::string first = p.Device().address;
       p.options->devices.pop_back();
       p.options->roles.pop_back();
       for (const InventoryDevice& d : Inventory(first)) AddDevice(p, d.scenario, d.role);
       p.hasAddress = true;
       return true;
     }},
    {"--mac", "XX:XX:XX:XX:XX:XX", "MAC address (default 00:16:E3:0A:0B:0C)",
     [](Parse& p, const std::string& v) {
       return ParseMac(v, &p.Device().mac) || p.Fail("--mac needs XX:XX:XX:XX:XX:XX");
     }},
    {"--model", "TEXT", "model named by the status page (default VQ7310)",
     [](Parse& p, const std::string& v) {
       p.Device().model = v;
       return true;
     }},
    {"--banner", "TEXT", "firmware banner (default \"RVQN430 version 0.3.18 (US)\")",
     [](Parse& p, const std::string& v) {
       p.Device().banner = v;
       return true;
     }},
    {"--no-banner", "", "the status page has no firmware banner row",
     [](Parse& p, const std::string&) {
       p.Device().banner.reset();
       return true;
     }},
    {"--banner-value", "TEXT",
     "quoted value of the banner script (empty or one character: the banner reads as Unknown)",
     [](Parse& p, const std::string& v) {
       p.Device().bannerValue = v;
       return true;
     }},
    {"--no-mac-row", "", "the status page has no MAC address row",
     [](Parse& p, const std::string&) {
       p.Device().macRow = false;
       return true;
     }},
    {"--mac-cell", "TEXT", "exact text of the MAC address cell",
     [](Parse& p, const std::string& v) {
       p.Device().macCell = v;
       return true;
     }},
    {"--mac-marker-blank", "", "the MAC cell follows \"MAC Address: </td><td>\"",
     [](Parse& p, const std::string&) {
       p.Device().macMarker = MacMarker::kWithBlank;
       return true;
     }},
    {"--password", "TEXT", "the device is password-protected with TEXT (default: none)",
     [](Parse& p, const std::string& v) {
       p.Device().password = v;
       return true;
     }},
    {"--dynamic", "", "the address was obtained dynamically",
     [](Parse& p, const std::string&) {
       p.Device().dynamicAddress = true;
       return true;
     }},
    {"--main-page", "FILE", "answer \"GET /main.htm\" with the bytes of FILE, exactly",
     [](Parse& p, const std::string& v) {
       std::string bytes;
       if (!LoadFileBytes(v, &bytes)) return p.Fail("cannot read " + v);
       p.Device().mainPageOverride = bytes;
       return true;
     }},
    {"--page", "PATH=FILE", "answer \"GET PATH\" with the bytes of FILE, exactly",
     [](Parse& p, const std::string& v) {
       const std::size_t equals = v.find('=');
       std::string bytes;
       if (equals == std::string::npos || equals == 0) return p.Fail("--page needs PATH=FILE");
       if (!LoadFileBytes(v.substr(equals + 1), &bytes)) {
         return p.Fail("cannot read " + v.substr(equals + 1));
       }
       p.Device().pageOverrides[v.substr(0, equals)] = bytes;
       return true;
     }},
    {"--verdict", "V",
     "upload status: successful, upper-case, failed, other-case or checked (successful only "
     "for a well-formed upload)",
     [](Parse& p, const std::string& v) {
       return Choose(p, v, kVerdicts, &p.Device().verdict, "verdict");
     }},
    {"--upload-fails", "", "the upload status page says the upload failed (--verdict failed)",
     [](Parse& p, const std::string&) {
       p.Device().verdict = UploadVerdict::kFailed;
       return true;
     }},
    {"--install-fails", "",
     "after a successful upload and the reboot into normal mode the device keeps its old "
     "version (without it, it runs the version named in the uploaded image's header)",
     [](Parse& p, const std::string&) {
       p.Device().installFails = true;
       return true;
     }},
    {"--http-fault", "F",
     "none, refuse, never-answer, close-without-data, keep-open or reset-after-request",
     [](Parse& p, const std::string& v) {
       return Choose(p, v, kFaults, &p.Device().httpFault, "fault");
     }},
    {"--trickle", "BYTES:MS", "send pages in pieces of BYTES with pauses of MS",
     [](Parse& p, const std::string& v) {
       const std::size_t colon = v.find(':');
       std::uint32_t bytes = 0;
       if (colon == std::string::npos || !ReadNumber(v.substr(0, colon), &bytes) || bytes == 0 ||
           !ReadNumber(v.substr(colon + 1), &p.Device().tricklePauseMs)) {
         return p.Fail("--trickle needs BYTES:MS");
       }
       p.Device().trickleBytes = bytes;
       return true;
     }},
    {"--discovery-late", "MS", "answer discovery queries MS late",
     [](Parse& p, const std::string& v) {
       p.Device().discoveryFault = DiscoveryFault::kLate;
       return ReadNumber(v, &p.Device().discoveryDelayMs) || p.Fail("--discovery-late needs MS");
     }},
    {"--discovery-never", "", "never answer discovery queries",
     [](Parse& p, const std::string&) {
       p.Device().discoveryFault = DiscoveryFault::kNever;
       return true;
     }},
    {"--answer", "FILE", "answer discovery queries with the bytes of FILE, exactly",
     [](Parse& p, const std::string& v) {
       std::string bytes;
       if (!LoadFileBytes(v, &bytes)) return p.Fail("cannot read " + v);
       p.Device().answerOverride = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
       return true;
     }},
    {"--answer-copies", "N", "send N copies of each discovery answer (a flood)",
     [](Parse& p, const std::string& v) {
       return ReadNumber(v, &p.Device().answerCopies) || p.Fail("--answer-copies needs N");
     }},
    {"--move-after-reset", "A.B.C.D", "after a reset, live at this address",
     [](Parse& p, const std::string& v) {
       p.Device().addressAfterReset = v;
       return true;
     }},
    {"--move-on", "K", "which reset moves the device: any, stage1 or normal",
     [](Parse& p, const std::string& v) {
       return Choose(p, v, kResetKinds, &p.Device().moveOnReset, "reset kind");
     }},
    {"--silent-after-reset", "MS", "after a reset, answer nothing for MS",
     [](Parse& p, const std::string& v) {
       return ReadNumber(v, &p.Device().silentAfterResetMs) ||
              p.Fail("--silent-after-reset needs MS");
     }},
    {"--pages-down-after-reset", "MS",
     "after a reset, answer discovery but refuse connections for MS",
     [](Parse& p, const std::string& v) {
       return ReadNumber(v, &p.Device().pagesDownAfterResetMs) ||
              p.Fail("--pages-down-after-reset needs MS");
     }},
    {"--refuse-after-upload-check", "MS",
     "after serving the upload status page, refuse connections for MS (the restart command "
     "cannot be sent), then come back as after a power cycle",
     [](Parse& p, const std::string& v) {
       return ReadNumber(v, &p.Device().refuseAfterUploadCheckMs) ||
              p.Fail("--refuse-after-upload-check needs MS");
     }},
    {"--replaced-after-pages", "N",
     "after N status pages another device takes the address: its pages show the MAC and "
     "model of --replaced-by (default: another MAC, the same model)",
     [](Parse& p, const std::string& v) {
       return ReadNumber(v, &p.Device().replacedAfterStatusPages) ||
              p.Fail("--replaced-after-pages needs N");
     }},
    {"--replaced-by", "MAC,MODEL", "the device that takes the address (MODEL may be left out)",
     [](Parse& p, const std::string& v) {
       const std::size_t comma = v.find(',');
       if (!ParseMac(v.substr(0, comma), &p.Device().replacementMac)) {
         return p.Fail("--replaced-by needs XX:XX:XX:XX:XX:XX[,MODEL]");
       }
       if (comma != std::string::npos) p.Device().replacementModel = v.substr(comma + 1);
       return true;
     }},
    {"--help", "", "show this text",
     [](Parse& p, const std::string&) {
       p.options->help = true;
       return true;
     }},
};

// Takes exact names only, no abbreviations and no "--name=value". The call for "-h" goes one level
// deep, because "--help" is in the table.
const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return name == "-h" ? FindOption("--help") : nullptr;
}

}  // namespace

// On false, *error holds the reason and *options may be partly filled.
bool ParseOptions(const std::vector<std::string>& arguments, Options* options, std::string* error) {
  *options = {};
  Parse p{options, false, error};
  // Has to come before the first apply, since Device() takes the last element of the list.
  AddDevice(p, DeviceScenario{});
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const Option* option = FindOption(arguments[i]);
    if (option == nullptr) return p.Fail("unknown option " + arguments[i] + " (see --help)");
    std::string value;
    if (!option->value.empty()) {
      if (i + 1 >= arguments.size()) return p.Fail(arguments[i] + " needs a value");
      // The next argument is taken as the value whatever it looks like: "--model --help" sets the
      // model to "--help".
      value = arguments[++i];
    }
    if (!option->apply(p, value)) return false;
    // --help ends the parsing with success, so mistakes behind it go unreported, while one before
    // it has already failed.
    if (options->help) return true;
  }
  return true;
}

std::string UsageText() {
  std::string text =
      "Usage: vq7310-emulator [OPTION]...\n"
      "Plays VQ7310 devices on TCP port 80 and UDP port 4444 until SIGINT or SIGTERM.\n"
      "Options apply to the device being described; --address begins a new device once the\n"
      "current one has an address. Each address must be on this machine.\n\n";
  constexpr std::size_t kHelpColumn = 28;
  constexpr std::size_t kWidth = 96;
  for (const Option& option : kOptions) {
    std::string left = "  ";
    left += option.name;
    if (!option.value.empty()) {
      left += ' ';
      left += option.value;
    }
    // At least two blanks must separate the option from its help. "  --mac XX:XX:XX:XX:XX:XX" has
    // 25 characters and is padded to 28; "  --pages-down-after-reset MS" has 29, so its help
    // starts on the next line.
    if (left.size() + 2 > kHelpColumn) {
      left += '\n';
      left.append(kHelpColumn, ' ');
    } else {
      left.append(kHelpColumn - left.size(), ' ');
    }
    // The help words, wrapped at the width.
    std::string line = left;
    // The width applies to the current output line, so counting starts behind the break that a
    // long option has put into `left`.
    std::size_t lineStart = line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1;
    std::string_view words = option.help;
    bool first = true;
    while (!words.empty()) {
      const std::size_t space = words.find(' ');
      const std::string_view word = words.substr(0, space);
      // The 1 is the blank before the word. The first word is never wrapped, which would leave a
      // line with no help on it, and a word longer than the width stays whole.
      if (!first && line.size() - lineStart + 1 + word.size() > kWidth) {
        line += "\n" + std::string(kHelpColumn, ' ');
        lineStart = line.size() - kHelpColumn;
      } else if (!first) {
        line += ' ';
      }
      line += word;
      first = false;
      // Without a further space, word was the whole rest, and the empty view ends the loop.
      words = space == std::string_view::npos ? std::string_view() : words.substr(space + 1);
    }
    text += line + "\n";
  }
  text += "\nThe inventory (--inventory), from 10.213.0.2 unless an address comes first:\n";
  // Uses the same function as --inventory, so the help cannot drift away from the devices it
  // describes.
  for (const InventoryDevice& d : Inventory("10.213.0.2")) {
    std::string left = "  " + d.scenario.address + " " + d.role;
    left.resize(std::max(left.size() + 1, kHelpColumn + 2), ' ');
    text += left + d.what + "\n";
  }
  return text;
}

}  // namespace vq7310emu

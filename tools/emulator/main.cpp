// vq7310-emulator: plays one or more VQ7310 devices until SIGINT or SIGTERM.
#include <arpa/inet.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/emulator/emulator.h"

namespace {

using vq7310emu::DeviceScenario;

constexpr const char* kUsage =
    "Usage: vq7310-emulator [OPTION]...\n"
    "Plays VQ7310 devices on TCP port 80 and UDP port 4444 until SIGINT or SIGTERM.\n"
    "Options apply to the device being described; --address begins a new device once the\n"
    "current one has an address.\n"
    "\n"
    "  --address A.B.C.D        the device's address (default 10.213.0.2)\n"
    "  --devices N              N devices like the current one, on consecutive addresses and\n"
    "                           MAC addresses\n"
    "  --mac XX:XX:XX:XX:XX:XX  MAC address (default 00:16:E3:0A:0B:0C)\n"
    "  --model TEXT             model named by the status page (default VQ7310)\n"
    "  --banner TEXT            firmware banner (default \"RVQN430 version 0.3.18 (US)\")\n"
    "  --no-banner              the status page has no firmware banner row\n"
    "  --banner-value TEXT      quoted value of the banner script (empty or one character:\n"
    "                           the banner reads as Unknown)\n"
    "  --no-mac-row             the status page has no MAC address row\n"
    "  --mac-cell TEXT          exact text of the MAC address cell\n"
    "  --mac-marker-blank       the MAC cell follows \"MAC Address: </td><td>\"\n"
    "  --password TEXT          the device is password-protected with TEXT (default: none)\n"
    "  --dynamic                the address was obtained dynamically\n"
    "  --verdict V              upload status: successful, upper-case, failed, other-case or\n"
    "                           checked (successful only for a well-formed upload)\n"
    "  --http-fault F           none, refuse, never-answer, close-without-data or keep-open\n"
    "  --trickle BYTES:MS       send pages in pieces of BYTES with pauses of MS\n"
    "  --discovery-late MS      answer discovery queries MS late\n"
    "  --discovery-never        never answer discovery queries\n"
    "  --move-after-reset A.B.C.D  after a reset, live at this address\n"
    "  --move-on K              which reset moves the device: any, stage1 or normal\n"
    "  --silent-after-reset MS  after a reset, answer nothing for MS\n"
    "  --help                   show this text\n";

bool Fail(const std::string& message) {
  std::cerr << "vq7310-emulator: " << message << "\n";
  return false;
}

bool ReadNumber(const std::string& text, std::uint32_t* value) {
  char* end = nullptr;
  errno = 0;
  const unsigned long n = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || n > 0xFFFFFFFFul) return false;
  *value = static_cast<std::uint32_t>(n);
  return true;
}

// The n-th device after `first`: the next addresses and MAC addresses.
DeviceScenario Following(const DeviceScenario& first, std::uint32_t n) {
  DeviceScenario next = first;
  in_addr address{};
  if (inet_pton(AF_INET, first.address.c_str(), &address) == 1) {
    address.s_addr = htonl(ntohl(address.s_addr) + n);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    next.address = text;
  }
  std::uint32_t low = (std::uint32_t{first.mac[3]} << 16) | (std::uint32_t{first.mac[4]} << 8) |
                      first.mac[5];
  low += n;
  next.mac[3] = static_cast<std::uint8_t>(low >> 16);
  next.mac[4] = static_cast<std::uint8_t>(low >> 8);
  next.mac[5] = static_cast<std::uint8_t>(low);
  return next;
}

bool ParseArguments(int argc, char** argv, std::vector<DeviceScenario>* devices, bool* help) {
  devices->emplace_back();
  bool hasAddress = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return Fail(option + " needs a value");
      *out = argv[++i];
      return true;
    };
    DeviceScenario& d = devices->back();
    std::string v;
    std::uint32_t n = 0;
    if (option == "--help" || option == "-h") {
      *help = true;
      return true;
    } else if (option == "--address") {
      if (!value(&v)) return false;
      if (hasAddress) {
        devices->push_back(DeviceScenario{});
        devices->back().mac = Following(devices->at(devices->size() - 2), 1).mac;
      }
      devices->back().address = v;
      hasAddress = true;
    } else if (option == "--devices") {
      if (!value(&v) || !ReadNumber(v, &n) || n < 1 || n > 250) {
        return Fail("--devices needs a number from 1 to 250");
      }
      const DeviceScenario first = d;
      for (std::uint32_t k = 1; k < n; ++k) devices->push_back(Following(first, k));
    } else if (option == "--mac") {
      if (!value(&v) || !vq7310emu::ParseMac(v, &d.mac)) return Fail("--mac needs XX:XX:XX:XX:XX:XX");
    } else if (option == "--model") {
      if (!value(&d.model)) return false;
    } else if (option == "--banner") {
      if (!value(&v)) return false;
      d.banner = v;
    } else if (option == "--no-banner") {
      d.banner.reset();
    } else if (option == "--banner-value") {
      if (!value(&v)) return false;
      d.bannerValue = v;
    } else if (option == "--no-mac-row") {
      d.macRow = false;
    } else if (option == "--mac-cell") {
      if (!value(&v)) return false;
      d.macCell = v;
    } else if (option == "--mac-marker-blank") {
      d.macMarker = vq7310emu::MacMarker::kWithBlank;
    } else if (option == "--password") {
      if (!value(&d.password)) return false;
    } else if (option == "--dynamic") {
      d.dynamicAddress = true;
    } else if (option == "--verdict") {
      if (!value(&v)) return false;
      using vq7310emu::UploadVerdict;
      if (v == "successful") d.verdict = UploadVerdict::kSuccessful;
      else if (v == "upper-case") d.verdict = UploadVerdict::kSuccessfulUpperCase;
      else if (v == "failed") d.verdict = UploadVerdict::kFailed;
      else if (v == "other-case") d.verdict = UploadVerdict::kOtherLetterCase;
      else if (v == "checked") d.verdict = UploadVerdict::kChecked;
      else return Fail("unknown verdict " + v);
    } else if (option == "--http-fault") {
      if (!value(&v)) return false;
      using vq7310emu::HttpFault;
      if (v == "none") d.httpFault = HttpFault::kNone;
      else if (v == "refuse") d.httpFault = HttpFault::kRefuse;
      else if (v == "never-answer") d.httpFault = HttpFault::kNeverAnswer;
      else if (v == "close-without-data") d.httpFault = HttpFault::kCloseWithoutData;
      else if (v == "keep-open") d.httpFault = HttpFault::kKeepOpen;
      else return Fail("unknown fault " + v);
    } else if (option == "--trickle") {
      if (!value(&v)) return false;
      const std::size_t colon = v.find(':');
      std::uint32_t bytes = 0;
      if (colon == std::string::npos || !ReadNumber(v.substr(0, colon), &bytes) || bytes == 0 ||
          !ReadNumber(v.substr(colon + 1), &d.tricklePauseMs)) {
        return Fail("--trickle needs BYTES:MS");
      }
      d.trickleBytes = bytes;
    } else if (option == "--discovery-late") {
      if (!value(&v) || !ReadNumber(v, &d.discoveryDelayMs)) return Fail("--discovery-late needs MS");
      d.discoveryFault = vq7310emu::DiscoveryFault::kLate;
    } else if (option == "--discovery-never") {
      d.discoveryFault = vq7310emu::DiscoveryFault::kNever;
    } else if (option == "--move-after-reset") {
      if (!value(&v)) return false;
      d.addressAfterReset = v;
    } else if (option == "--move-on") {
      if (!value(&v)) return false;
      using vq7310emu::ResetKind;
      if (v == "any") d.moveOnReset = ResetKind::kAny;
      else if (v == "stage1") d.moveOnReset = ResetKind::kUpgradeMode;
      else if (v == "normal") d.moveOnReset = ResetKind::kNormalMode;
      else return Fail("unknown reset kind " + v);
    } else if (option == "--silent-after-reset") {
      if (!value(&v) || !ReadNumber(v, &d.silentAfterResetMs)) {
        return Fail("--silent-after-reset needs MS");
      }
    } else {
      return Fail("unknown option " + option + " (see --help)");
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<DeviceScenario> devices;
  bool help = false;
  if (!ParseArguments(argc, argv, &devices, &help)) return 2;
  if (help) {
    std::cout << kUsage;
    return 0;
  }
  // Block the signals before any thread starts, so that only sigwait below receives them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  vq7310emu::Emulator emulator;
  emulator.SetLog([](const std::string& line) { std::cout << line << std::endl; });
  for (const DeviceScenario& d : devices) (void)emulator.AddDevice(d);
  if (emulator.Start() != 0) {
    std::cerr << "vq7310-emulator: cannot bind the devices' ports (is the address on this "
                 "machine, and are TCP 80 and UDP 4444 free?)\n";
    return 1;
  }
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const DeviceScenario& d = devices[i];
    std::cout << "device " << i + 1 << ": " << d.address << " MAC " << vq7310emu::FormatMac(d.mac)
              << " model " << d.model << " banner "
              << (d.banner ? "\"" + *d.banner + "\"" : std::string("none"))
              << (d.password.empty() ? ", no password" : ", password-protected")
              << (d.dynamicAddress ? ", dynamic address" : "") << std::endl;
  }
  int received = 0;
  sigwait(&signals, &received);
  std::cout << "stopping" << std::endl;
  emulator.Stop();
  return 0;
}

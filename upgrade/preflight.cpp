#include "upgrade/preflight.h"

#include <cstdio>
#include <cstring>

#include "discovery/device_probe.h"
#include "discovery/device_record.h"
#include "discovery/device_search.h"
#include "discovery/discovery_protocol.h"
#include "link/device_requests.h"
#include "link/firmware_images.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "platform/firewall.h"
#include "platform/socket.h"
#include "platform/thread.h"
#include "platform/translation.h"
#include "upgrade/password_login.h"
#include "upgrade/upgrade_sequence.h"
#include "upgrade/upgrade_texts.h"
#include "wizard/wizard_pages.h"

namespace {

constexpr int kMaxAddressByte = 255;

int Refuse(WindowOps& window, const char* message) {
  window.MessageBox(message, MessageButtons::kOk);
  window.RepaintNow();
  return -1;
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The four boxes' texts, at most 3 characters each; false when a box is empty.
bool ReadBoxes(WindowOps& window, char boxes[4][kAddressBoxMaxChars + 1]) {
  for (int i = 0; i < 4; ++i) {
    std::memset(boxes[i], 0, kAddressBoxMaxChars + 1);
    if (window.EditGetLine(kAddressBoxes[i], boxes[i], kAddressBoxMaxChars) <= 0) {
      return false;
    }
    boxes[i][kAddressBoxMaxChars] = '\0';
  }
  return true;
}

// The boxes as one address, host byte order; false at the first number above 255.
bool BoxesToAddress(const char boxes[4][kAddressBoxMaxChars + 1], std::uint32_t* address) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    int number = 0;
    for (const char* c = boxes[i]; *c >= '0' && *c <= '9'; ++c) {
      number = number * 10 + (*c - '0');
    }
    if (number > kMaxAddressByte) {
      return false;
    }
    value = (value << 8) | static_cast<std::uint32_t>(number);
  }
  *address = value;
  return true;
}

const char* ConfirmationFormat(VersionStatus status) {
  switch (status) {
    case VersionSame:
      return kUpToDateQuestion;
    case VersionDeviceNewer:
      return kDowngradeQuestion;
    case VersionUnknown:
    case VersionDeviceOlder:
      break;
  }
  return kUpgradeQuestion;
}

// The typed address's own check: the device's status page must name the model, its MAC an
// accepted prefix, and its banner begin with "RVQN" or be "Unknown". Fills g_manualDevice.
bool CheckTypedAddress(WindowOps& window, std::uint32_t address, int* passwordRequired,
                       char label[kDeviceLabelCapacity]) {
  char version[kStatusVersionCapacity] = {};
  unsigned char mac[kMacLength] = {};
  int password = 0;
  int dynamic = 0;
  const int queried =
      QueryDeviceStatus(HostToNet32(address), version, sizeof version, mac, &password, &dynamic);
  if (queried != 0 || HasKnownMacPrefix(mac) == 0 ||
      (!StartsWith(version, kBannerModelPrefix) && !StartsWith(version, kUnknownVersionText))) {
    return false;
  }
  std::memset(&g_manualDevice, 0, sizeof g_manualDevice);
  g_manualDevice.addressIsDynamic = dynamic;
  g_manualDevice.passwordRequired = password;
  g_manualDevice.address = address;
  std::memcpy(g_manualDevice.mac, mac, sizeof mac);
  (void)ExtractBannerVersion(version, g_manualDevice.versionText);
  FormatDottedAddress(address, label, kDeviceLabelCapacity);
  ClassifyDevice(window, &g_manualDevice, -1);
  *passwordRequired = password;
  return true;
}

// A typed device that answers on its page while it never answered any of this run's searches
// shows that its answers do not reach this computer; the user is told why that is likely. Only
// when no device answered any search is the computer's own firewall the likely cause.
void TellWhenSearchesDoNotReach(WindowOps& window, std::uint32_t address) {
  if (g_searchRuns == 0 || AnsweredASearch(g_manualDevice.mac)) {
    return;
  }
  char dotted[kDottedAddressCapacity] = {};
  FormatDottedAddress(address, dotted, sizeof dotted);
  char message[1024] = {};
  if (AnyDeviceAnsweredASearch()) {
    std::snprintf(message, sizeof message, Translate(kOnlyThisDeviceUnheardFormat), dotted);
  } else {
    const char* cause = FirewallCauseText(ActiveFirewallService());
    std::snprintf(message, sizeof message, Translate(kSearchesDoNotReachFormat), dotted,
                  Translate(cause != nullptr ? cause : kSearchesBlockedLikely));
  }
  window.MessageBox(message, MessageButtons::kOk);
}

// The address may have passed to another device since the search: the page there must still
// name the model and show the listed MAC address.
bool StillTheListedDevice(std::uint32_t address, const DeviceRecord& listed) {
  char version[kStatusVersionCapacity] = {};
  unsigned char mac[kMacLength] = {};
  int password = 0;
  int dynamic = 0;
  return QueryDeviceStatus(HostToNet32(address), version, sizeof version, mac, &password,
                           &dynamic) == 0 &&
         std::memcmp(mac, listed.mac, sizeof mac) == 0;
}

int RefuseOtherDevice(WindowOps& window, std::uint32_t address, const DeviceRecord& listed) {
  char dotted[kDottedAddressCapacity] = {};
  FormatDottedAddress(address, dotted, sizeof dotted);
  char mac[kMacTextCapacity] = {};
  FormatMac(listed.mac, mac, sizeof mac);
  char message[512] = {};
  std::snprintf(message, sizeof message, Translate(kNotTheListedDeviceFormat), dotted, mac);
  return Refuse(window, message);
}

// The run's first lines: from which adapter, to which device, and the versions.
void JournalDevice(const char* how, std::uint32_t address, const DeviceRecord& record) {
  char local[kDottedAddressCapacity] = {};
  char device[kDottedAddressCapacity] = {};
  char mac[kMacTextCapacity] = {};
  FormatDottedAddress(g_localAddress, local, sizeof local);
  FormatDottedAddress(address, device, sizeof device);
  FormatMac(record.mac, mac, sizeof mac);
  JournalNote("%s device at %s, MAC %s, from the adapter at %s", how, device, mac, local);
  JournalNote("its version \"%s\", the carried version \"%s\"", record.versionText,
              g_primaryImageVersion);
}

}  // namespace

int PrepareUpgrade(WindowOps& window) {
  JournalStart("Upgrade of a VQ7310");
  DeviceRecord* chosen = nullptr;
  const bool listed = g_selectedDevice >= 0 && g_selectedDevice < g_deviceCount;
  if (listed) {
    chosen = &g_devices[g_selectedDevice];
    // The list showed it with the question mark: nothing says which firmware it runs.
    if (chosen->versionStatus == VersionUnknown) {
      return Refuse(window, kVersionUnreadRefusalText);
    }
    if (!UpgradeImageCarried(*chosen)) {
      return Refuse(window, kUpgradeModeRefusalText);
    }
  }

  char boxes[4][kAddressBoxMaxChars + 1];
  if (!ReadBoxes(window, boxes)) {
    window.RepaintNow();
    return -1;
  }
  std::uint32_t address = 0;
  if (!BoxesToAddress(boxes, &address)) {
    return Refuse(window, kInvalidAddressText);
  }

  int passwordRequired = 0;
  char label[kDeviceLabelCapacity] = {};
  if (listed) {
    passwordRequired = chosen->passwordRequired;
    (void)window.ListGetCellText(Control::DeviceList, g_selectedDevice, 0, label, sizeof label);
  } else {
    if (!CheckTypedAddress(window, address, &passwordRequired, label)) {
      return Refuse(window, kNotAVq7310Text);
    }
    chosen = &g_manualDevice;
    // Refused before the question: the upload could not be made, so nothing is sent.
    if (!UpgradeImageCarried(*chosen)) {
      return Refuse(window, kUpgradeModeRefusalText);
    }
  }

  JournalDevice(listed ? "listed" : "typed", address, *chosen);
  char question[512] = {};
  std::snprintf(question, sizeof question, Translate(ConfirmationFormat(chosen->versionStatus)),
                label);
  if (window.MessageBox(question, MessageButtons::kOkCancel) != MessageChoice::kOk) {
    JournalNote("the user cancelled the question");
    return -1;
  }
  if (!listed) {
    TellWhenSearchesDoNotReach(window, address);
  }

  ShowLocatePage(window, false);
  window.SetText(Control::StatusLine, kConnectingStatusText);
  window.Show(Control::StatusLine, true);
  window.RepaintNow();
  // Before the password or the firmware goes to the listed address, the device there must be
  // the one the search listed.
  if (listed && !StillTheListedDevice(address, *chosen)) {
    return RefuseOtherDevice(window, address, *chosen);
  }
  if (passwordRequired != 0 && ConnectToDevice(HostToNet32(address)) != 0) {
    window.RepaintNow();
    return -1;
  }

  g_upgradeAddress = address;
  g_upgradeDevice = chosen;
  g_upgradeRunning = 1;
  if (StartWorkerThread(UpgradeThread, &window) != 0) {
    g_upgradeRunning = 0;
    window.MessageBox(kWorkerStartFailedText, MessageButtons::kOk);
    window.RepaintNow();
    return -1;
  }
  window.RepaintNow();
  return 0;
}

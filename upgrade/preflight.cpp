#include "upgrade/preflight.h"

#include <cstdio>
#include <cstring>
#include <string>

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
#include "platform/translation.h"
#include "upgrade/upgrade_sequence.h"
#include "upgrade/upgrade_texts.h"

namespace {

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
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

// Fills g_manualDevice from the typed address's status page; false when the page does not show
// a VQ7310.
bool ReadTypedDevice(WindowOps& window, std::uint32_t address) {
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
  ClassifyDevice(window, &g_manualDevice, -1);
  return true;
}

}  // namespace

const char* ListedDeviceRefusal(const DeviceRecord& record) {
  // The list showed it with the question mark: nothing says which firmware it runs.
  if (record.versionStatus == VersionUnknown) {
    return kVersionUnreadRefusalText;
  }
  if (!UpgradeImageCarried(record)) {
    return kUpgradeModeRefusalText;
  }
  return nullptr;
}

std::string TwoAddressesRefusal(const unsigned char* mac, std::uint32_t address,
                                std::uint32_t other) {
  char macText[kMacTextCapacity] = {};
  char first[kDottedAddressCapacity] = {};
  char second[kDottedAddressCapacity] = {};
  FormatMac(mac, macText, sizeof macText);
  FormatDottedAddress(address, first, sizeof first);
  FormatDottedAddress(other, second, sizeof second);
  char message[768] = {};
  std::snprintf(message, sizeof message, Translate(kSameMacRefusalFormat), macText, first, second);
  return message;
}

std::string SameMacRefusal(std::uint32_t address, const DeviceRecord& record) {
  std::uint32_t other = record.twinAddress != address ? record.twinAddress : 0;
  for (std::int32_t row = 0; other == 0 && row < g_deviceCount && row < kMaxDevices; ++row) {
    if (std::memcmp(g_devices[row].mac, record.mac, kMacLength) == 0 &&
        g_devices[row].address != address) {
      other = g_devices[row].address;
    }
  }
  if (other == 0) {
    return {};
  }
  return TwoAddressesRefusal(record.mac, address, other);
}

const char* TypedDeviceRefusal(WindowOps& window, std::uint32_t address) {
  if (!ReadTypedDevice(window, address)) {
    return kNotAVq7310Text;
  }
  // Refused before the question: the upload could not be made, so nothing is sent.
  if (!UpgradeImageCarried(g_manualDevice)) {
    return kUpgradeModeRefusalText;
  }
  return nullptr;
}

std::string ConfirmationQuestion(const DeviceRecord& record, const char* label) {
  char question[512] = {};
  std::snprintf(question, sizeof question, Translate(ConfirmationFormat(record.versionStatus)),
                label);
  return question;
}

// Only when no device answered any search is the computer's own firewall the likely cause.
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

std::string OtherDeviceRefusal(std::uint32_t address, const DeviceRecord& listed) {
  char version[kStatusVersionCapacity] = {};
  unsigned char mac[kMacLength] = {};
  int password = 0;
  int dynamic = 0;
  if (QueryDeviceStatus(HostToNet32(address), version, sizeof version, mac, &password,
                        &dynamic) == 0 &&
      std::memcmp(mac, listed.mac, sizeof mac) == 0) {
    return {};
  }
  char dotted[kDottedAddressCapacity] = {};
  FormatDottedAddress(address, dotted, sizeof dotted);
  char listedMac[kMacTextCapacity] = {};
  FormatMac(listed.mac, listedMac, sizeof listedMac);
  char message[512] = {};
  std::snprintf(message, sizeof message, Translate(kNotTheListedDeviceFormat), dotted, listedMac);
  return message;
}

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

void SetUpgradeTarget(std::uint32_t address, DeviceRecord* record) {
  g_upgradeAddress = address;
  g_upgradeDevice = record;
}

#include "upgrade/preflight.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/device_probe.h"
#include "discovery/device_record.h"
#include "discovery/device_search.h"
#include "discovery/discovery_protocol.h"
#include "link/device_requests.h"
#include "link/firmware_images.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "platform/adapters.h"
#include "platform/firewall.h"
#include "platform/socket.h"
#include "platform/translation.h"
#include "upgrade/upgrade_sequence.h"
#include "upgrade/upgrade_texts.h"

namespace {

// A text shorter than the prefix does not match: "RVQ" against "RVQN" already differs at the
// terminator.
bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Each of the three formats takes one %s, the device's label; an unknown version gets the plain
// upgrade question.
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

// What one reading of the status page at an address showed.
struct PageReading {
  int result = -1;  // the model check
  char version[kStatusVersionCapacity] = {};
  unsigned char mac[kMacLength] = {};
  int password = 0;
  int dynamic = 0;
  StatusPageReport report;
};

PageReading ReadPage(const DeviceLink& link, std::uint32_t address) {
  PageReading page;
  page.result = QueryDeviceStatus(link, HostToNet32(address), page.version, sizeof page.version,
                                  page.mac, &page.password, &page.dynamic, &page.report);
  return page;
}

std::string MacText(const unsigned char mac[kMacLength]) {
  char text[kMacTextCapacity] = {};
  FormatMac(mac, text, sizeof text);
  return text;
}

// A cause text with its one value (or none) filled in, in the user's language.
std::string Cause(const char* format, const std::string& value = {}) {
  char text[256] = {};
  std::snprintf(text, sizeof text, Translate(format), value.c_str());
  return text;
}

// Why the page at the address shows no VQ7310; none when it does.
CheckRefusal PageRefusal(const PageReading& page) {
  switch (page.report.end) {
    case StatusPageEnd::kNoAnswer:
    case StatusPageEnd::kNotAsked:
      return {RefusalReason::kNoAnswer, Cause(kCauseNoAnswerText)};
    case StatusPageEnd::kRefused:
      return {RefusalReason::kConnectionRefused, Cause(kCauseRefusedText)};
    case StatusPageEnd::kPageTimedOut:
      return {RefusalReason::kPageTimedOut, Cause(kCausePageTimedOutText)};
    case StatusPageEnd::kPageBroken:
      return {RefusalReason::kPageBroken, Cause(kCausePageBrokenText)};
    case StatusPageEnd::kRead:
      break;
  }
  if (page.result != 0) {
    // The page's model cell names the model (a page that names a VQ7310 anywhere passed the
    // model check); without one nothing tells which device it is.
    if (page.report.model[0] != '\0') {
      return {RefusalReason::kOtherModel, Cause(kCauseOtherModelFormat, page.report.model)};
    }
    return {RefusalReason::kOtherModel, Cause(kCauseUnnamedModelText)};
  }
  return {};
}

std::string AddressText(std::uint32_t address) {
  char dotted[kDottedAddressCapacity] = {};
  FormatDottedAddress(address, dotted, sizeof dotted);
  return dotted;
}

CheckRefusal CannotUpgradeAt(std::uint32_t address, CheckRefusal cause) {
  char message[1024] = {};
  std::snprintf(message, sizeof message, Translate(kCannotUpgradeAtFormat),
                AddressText(address).c_str(), cause.message.c_str());
  cause.message = message;
  return cause;
}

}  // namespace

const char* ListedDeviceRefusal(const DeviceRecord& record) {
  // The search heard it, but nothing of its page: neither what it is nor what it runs.
  if (record.pageNotRead != 0) {
    return kPageNotReadRefusalText;
  }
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

CheckRefusal SameMacRefusal(std::uint32_t address, const DeviceRecord& record,
                            const std::vector<DeviceRecord>& searched) {
  std::uint32_t other = record.twinAddress != address ? record.twinAddress : 0;
  for (std::size_t row = 0; other == 0 && row < searched.size(); ++row) {
    if (std::memcmp(searched[row].mac, record.mac, kMacLength) == 0 &&
        searched[row].address != address) {
      other = searched[row].address;
    }
  }
  if (other == 0) {
    return {};
  }
  return {RefusalReason::kTwoAddresses, TwoAddressesRefusal(record.mac, address, other)};
}

const char* RefusalReasonName(RefusalReason reason) {
  switch (reason) {
    case RefusalReason::kNone:
      return "none";
    case RefusalReason::kNoAnswer:
      return "no_answer";
    case RefusalReason::kConnectionRefused:
      return "connection_refused";
    case RefusalReason::kPageTimedOut:
      return "page_timed_out";
    case RefusalReason::kPageBroken:
      return "page_broken";
    case RefusalReason::kOtherModel:
      return "other_model";
    case RefusalReason::kForeignMac:
      return "foreign_mac";
    case RefusalReason::kVersionUnread:
      return "version_unread";
    case RefusalReason::kUpgradeModeImage:
      return "upgrade_mode_image_missing";
    case RefusalReason::kNotTheDeviceChecked:
      return "not_the_device_checked";
    case RefusalReason::kTwoAddresses:
      return "two_addresses";
    case RefusalReason::kPageNotRead:
      return "page_not_read";
  }
  return "?";
}

CheckRefusal TypedDeviceRefusal(const DeviceLink& link, std::uint32_t address,
                                DeviceRecord* record) {
  std::memset(record, 0, sizeof *record);
  const PageReading page = ReadPage(link, address);
  if (CheckRefusal refusal = PageRefusal(page)) {
    return CannotUpgradeAt(address, std::move(refusal));
  }
  if (HasKnownMacPrefix(page.mac) == 0) {
    return CannotUpgradeAt(
        address, {RefusalReason::kForeignMac, Cause(kCauseForeignMacFormat, MacText(page.mac))});
  }
  record->addressIsDynamic = page.dynamic;
  record->passwordRequired = page.password;
  record->address = address;
  std::memcpy(record->mac, page.mac, sizeof page.mac);
  if (!StartsWith(page.version, kBannerModelPrefix) &&
      !StartsWith(page.version, kUnknownVersionText)) {
    // A VQ7310 all the same: the record keeps what its page showed, without a version.
    ClassifyVersion(record);
    return CannotUpgradeAt(address,
                           {RefusalReason::kVersionUnread, Cause(kCauseVersionUnreadText)});
  }
  (void)ExtractBannerVersion(page.version, record->versionText);
  ClassifyVersion(record);
  // Refused before the question: the upload could not be made, so nothing is sent.
  if (!UpgradeImageCarried(*record)) {
    return {RefusalReason::kUpgradeModeImage, Translate(kUpgradeModeRefusalText)};
  }
  return {};
}

std::string ConfirmationQuestion(const DeviceRecord& record, const char* label,
                                 const char* adapter) {
  char question[512] = {};
  std::snprintf(question, sizeof question, Translate(ConfirmationFormat(record.versionStatus)),
                label);
  if (adapter == nullptr) {
    return question;
  }
  char through[128] = {};
  std::snprintf(through, sizeof through, Translate(kThroughAdapterFormat), adapter);
  return std::string(question) + "\n\n" + through;
}

MessageButtons ConfirmationButtons(const DeviceRecord& record) {
  return record.versionStatus == VersionSame || record.versionStatus == VersionDeviceNewer
             ? MessageButtons::kOkCancelDefaultCancel
             : MessageButtons::kOkCancel;
}

// Only when no device answered any search is the computer's own firewall the likely cause. With
// searches from several adapters, what every one of them heard counts, and the note names them.
void TellWhenSearchesDoNotReach(UpgradeRun& run) {
  const DeviceRecord& record = run.device;
  const std::uint32_t address = run.address;
  std::vector<const DiscoveryChannel*> channels = run.searchedOn;
  if (channels.empty() && run.channel != nullptr) {
    channels.push_back(run.channel);
  }
  // Only the adapters a search was made from since their channels were opened there count.
  std::erase_if(channels, [](const DiscoveryChannel* channel) {
    return channel == nullptr || channel->SearchRuns() == 0;
  });
  const auto heard = [&](auto&& answered) {
    return std::any_of(channels.begin(), channels.end(), answered);
  };
  if (channels.empty() || run.sink == nullptr ||
      heard([&](const DiscoveryChannel* c) { return c->AnsweredASearch(record.mac); })) {
    return;
  }
  char dotted[kDottedAddressCapacity] = {};
  FormatDottedAddress(address, dotted, sizeof dotted);
  const bool others =
      heard([](const DiscoveryChannel* c) { return c->AnyDeviceAnsweredASearch(); });
  const int searched = static_cast<int>(channels.size());
  std::string adapters;
  if (searched > 1) {
    std::vector<AdapterInfo> listed;
    (void)EnumerateAdapters(&listed);
    for (const DiscoveryChannel* channel : channels) {
      adapters +=
          (adapters.empty() ? "" : ", ") + SearchedAdapterLabel(listed, channel->LocalAddress());
    }
  }
  char message[2048] = {};
  if (others) {
    if (searched > 1) {
      std::snprintf(message, sizeof message, Translate(kOnlyThisDeviceUnheardAdaptersFormat),
                    dotted, adapters.c_str());
    } else {
      std::snprintf(message, sizeof message, Translate(kOnlyThisDeviceUnheardFormat), dotted);
    }
  } else {
    const char* cause = FirewallCauseText(ActiveFirewallService(UfwConfigurationPath()), searched);
    const char* likely = Translate(cause != nullptr ? cause : kSearchesBlockedLikely);
    if (searched > 1) {
      std::snprintf(message, sizeof message, Translate(kSearchesDoNotReachAdaptersFormat), dotted,
                    adapters.c_str(), likely);
    } else {
      std::snprintf(message, sizeof message, Translate(kSearchesDoNotReachFormat), dotted, likely);
    }
  }
  run.sink->Message(message);
}

CheckRefusal OtherDeviceRefusal(const DeviceLink& link, std::uint32_t address,
                                const DeviceRecord& checked) {
  const PageReading page = ReadPage(link, address);
  CheckRefusal refusal = PageRefusal(page);
  if (!refusal) {
    if (std::memcmp(page.mac, checked.mac, sizeof page.mac) == 0) {
      return {};
    }
    refusal = {RefusalReason::kNotTheDeviceChecked, Cause(kCauseOtherMacFormat, MacText(page.mac))};
  }
  char message[1024] = {};
  std::snprintf(message, sizeof message, Translate(kNotTheDeviceCheckedFormat),
                AddressText(address).c_str(), MacText(checked.mac).c_str(),
                refusal.message.c_str());
  return {RefusalReason::kNotTheDeviceChecked, message};
}

void JournalDevice(UpgradeRun& run) {
  char local[kDottedAddressCapacity] = {};
  char device[kDottedAddressCapacity] = {};
  char mac[kMacTextCapacity] = {};
  FormatDottedAddress(run.Link().localAddress, local, sizeof local);
  FormatDottedAddress(run.address, device, sizeof device);
  FormatMac(run.device.mac, mac, sizeof mac);
  run.journal.Note("%s device at %s, MAC %s, from the adapter at %s",
                   run.listed ? "listed" : "typed", device, mac, local);
  run.journal.Note("its version \"%s\", the carried version \"%s\"", run.device.versionText,
                   g_carriedImage.primaryVersion);
}

CheckRefusal CheckChosenDevice(UpgradeRun& run, const std::vector<DeviceRecord>& searched,
                               const char* waiting) {
  if (run.listed) {
    if (CheckRefusal twins = SameMacRefusal(run.address, run.device, searched)) {
      return twins;
    }
    if (const char* refusal = ListedDeviceRefusal(run.device)) {
      RefusalReason reason = RefusalReason::kUpgradeModeImage;
      if (run.device.pageNotRead != 0) {
        reason = RefusalReason::kPageNotRead;
      } else if (run.device.versionStatus == VersionUnknown) {
        reason = RefusalReason::kVersionUnread;
      }
      return {reason, Translate(refusal)};
    }
    return {};
  }
  if (run.sink != nullptr && waiting != nullptr) {
    run.sink->Status(waiting);
  }
  if (CheckRefusal refusal = TypedDeviceRefusal(run.Link(), run.address, &run.device)) {
    return refusal;
  }
  return SameMacRefusal(run.address, run.device, searched);
}

ChainOutcome ConnectAndLogIn(UpgradeRun& run, const char* waiting, const char* login) {
  // The password given for the run, or typed at its prompt, lives no longer than this.
  struct WipeOnExit {
    RunPassword& password;
    ~WipeOnExit() { password.Wipe(); }
  } wipe{run.password};
  SilentUpgradeSink nobody;
  UpgradeSink& sink = run.sink != nullptr ? *run.sink : nobody;
  sink.Step(UpgradeStep::kConnect);
  run.journal.Note("step %s", UpgradeStepName(UpgradeStep::kConnect));
  if (waiting != nullptr) sink.Status(waiting);
  if (CheckRefusal refusal = OtherDeviceRefusal(run.Link(), run.address, run.device)) {
    sink.Message(refusal.message.c_str());
    return {ChainEnd::kRefused, std::move(refusal)};
  }
  if (run.device.passwordRequired == 0) {
    return {};
  }
  sink.Step(UpgradeStep::kLogin);
  run.journal.Note("step %s", UpgradeStepName(UpgradeStep::kLogin));
  if (login != nullptr) sink.Status(login);
  if (run.password.Empty() &&
      sink.RequestPassword(run.password.data(), RunPassword::capacity()) != MessageChoice::kOk) {
    return {ChainEnd::kCancelled, {}};
  }
  if (SendDevicePassword(run.Link(), HostToNet32(run.address), run.password.c_str()) != 0) {
    return {ChainEnd::kFailed, {}};
  }
  return {};
}

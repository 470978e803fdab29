#include "wizard/upgrade_start.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
#include "link/http_connection.h"
#include "platform/socket.h"
#include "platform/thread.h"
#include "platform/translation.h"
#include "upgrade/preflight.h"
#include "upgrade/upgrade_sequence.h"
#include "upgrade/upgrade_texts.h"
#include "wizard/device_list.h"
#include "wizard/window_sink.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_workers.h"

namespace {

constexpr int kMaxAddressByte = 255;

int Refuse(WindowOps& window, const char* message) {
  window.MessageBox(message, MessageButtons::kOk);
  window.RepaintNow();
  return -1;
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
    // Reading stops at the first character that is not a digit, so "12a" counts as 12 and a text
    // without leading digits as 0. Three characters give at most 999, so the int cannot overflow.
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

// What the upgrade worker is handed: the run and what it tells the window through.
struct UpgradeWork {
  WindowOps* window;
  std::unique_ptr<UpgradeRun> run;
  std::unique_ptr<WindowSink> sink;
};

// The run's channel, chosen on the window's thread for the device `record` (the window's
// adapters change there): 0, or -1 when no channel is open (or the checks were abandoned
// meanwhile). When the window searches several adapters, `through` names the channel's adapter
// ("eth0 (10.0.0.2)") for the question, else it is left empty, and the run's searchedOn holds
// every channel searched.
int TakeChannel(WindowOps& window, const DeviceRecord& record, UpgradeRun* run,
                char (&through)[kAdapterTextCapacity]) {
  const DiscoveryChannel* channel = nullptr;
  through[0] = '\0';
  std::vector<const DiscoveryChannel*> searchedOn;
  auto choose = [&] {
    channel = ChannelForDevice(record);
    const std::vector<DiscoveryChannel*> open = SearchChannels();
    if (channel != nullptr && open.size() > 1) {
      FormatAdapter(channel->LocalAddress(), through, kAdapterTextCapacity);
      // Every adapter searched counts: a typed device may have answered on another one.
      searchedOn.assign(open.begin(), open.end());
    }
  };
  window.OnWindowThread(choose);
  run->channel = channel;
  run->searchedOn = std::move(searchedOn);
  return channel != nullptr ? 0 : -1;
}

void UpgradeThread(void* parameter) {
  std::unique_ptr<UpgradeWork> work(static_cast<UpgradeWork*>(parameter));
  RunUpgradeWorker(*work->window, *work->run);
}

}  // namespace

UpgradeRequest ChosenDevice() {
  UpgradeRequest request;
  request.listed = g_selectedDevice >= 0 && g_selectedDevice < g_deviceCount;
  if (request.listed) {
    request.row = g_selectedDevice;
    request.record = g_devices[g_selectedDevice];
  }
  for (std::int32_t row = 0; row < g_deviceCount && row < kMaxDevices; ++row) {
    request.searched.push_back(g_devices[row]);
  }
  return request;
}

int CheckUpgrade(WindowOps& window, const UpgradeRequest& request, UpgradeTarget* target) {
  auto run = std::make_unique<UpgradeRun>();
  WindowSink sink(window, &run->journal);
  run->journal.Start("Upgrade of a VQ7310");
  run->listed = request.listed;
  run->device = request.record;
  run->address = request.record.address;
  run->sink = &sink;
  const bool listed = request.listed;
  char through[kAdapterTextCapacity] = {};
  if (listed && TakeChannel(window, request.record, run.get(), through) != 0) {
    window.RepaintNow();
    return -1;
  }
  if (listed) {
    if (const CheckRefusal refusal = CheckChosenDevice(*run, request.searched, nullptr)) {
      return Refuse(window, refusal.message.c_str());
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
  run->address = address;
  if (!listed) {
    // A typed address goes out through the adapter whose network holds it.
    DeviceRecord typed = {};
    typed.address = address;
    if (TakeChannel(window, typed, run.get(), through) != 0) {
      window.RepaintNow();
      return -1;
    }
  }
  char dotted[kDottedAddressCapacity] = {};
  FormatDottedAddress(address, dotted, sizeof dotted);
  char waiting[256] = {};
  std::snprintf(waiting, sizeof waiting, Translate(kWaitingForStatusPageFormat), dotted);

  char label[kDeviceLabelCapacity] = {};
  if (listed) {
    (void)window.ListGetCellText(Control::DeviceList, request.row, 0, label, sizeof label);
  } else {
    const CheckRefusal refusal = CheckChosenDevice(*run, request.searched, waiting);
    // What the check read stays behind, also when the user then cancels.
    const DeviceRecord checked = run->device;
    auto keep = [&] { g_manualDevice = checked; };
    window.OnWindowThread(keep);
    if (refusal) {
      return Refuse(window, refusal.message.c_str());
    }
    FormatDottedAddress(address, label, sizeof label);
  }

  JournalDevice(*run);
  // With several adapters searched, the question says which one the device is reached through.
  const std::string question =
      ConfirmationQuestion(run->device, label, through[0] != '\0' ? through : nullptr);
  if (window.MessageBox(question.c_str(), ConfirmationButtons(run->device)) != MessageChoice::kOk) {
    run->journal.Note("the user cancelled the question");
    return -1;
  }
  if (!listed) {
    TellWhenSearchesDoNotReach(*run);
  }

  // Before the password or the firmware goes to the address, the device there must be the one
  // its check read, listed or typed: the question may have stood open for minutes.
  char login[256] = {};
  std::snprintf(login, sizeof login, Translate(kWaitingForLoginFormat), dotted);
  const ChainOutcome chain = ConnectAndLogIn(*run, waiting, login);
  if (chain.end != ChainEnd::kGoOn) {
    window.RepaintNow();
    return -1;
  }
  run->sink = nullptr;
  target->row = listed ? request.row : -1;
  target->run = std::move(run);
  return 0;
}

int StartUpgrade(WindowOps& window, UpgradeTarget target) {
  auto work = std::make_unique<UpgradeWork>();
  work->window = &window;
  work->sink = std::make_unique<WindowSink>(window, &target.run->journal);
  work->sink->ShowDeviceIn(target.row >= 0 ? &g_devices[target.row] : &g_manualDevice, target.row);
  work->run = std::move(target.run);
  work->run->sink = work->sink.get();
  g_upgradeRunning = 1;
  UpgradeWork* handed = work.release();
  if (StartWorkerThread(UpgradeThread, handed) != 0) {
    delete handed;
    g_upgradeRunning = 0;
    window.MessageBox(kWorkerStartFailedText, MessageButtons::kOk);
    window.RepaintNow();
    return -1;
  }
  window.RepaintNow();
  return 0;
}

int PrepareUpgrade(WindowOps& window) {
  UpgradeTarget target;
  if (CheckUpgrade(window, ChosenDevice(), &target) != 0) {
    return -1;
  }
  return StartUpgrade(window, std::move(target));
}

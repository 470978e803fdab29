#include "wizard/upgrade_start.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "platform/socket.h"
#include "platform/thread.h"
#include "platform/translation.h"
#include "upgrade/password_login.h"
#include "upgrade/preflight.h"
#include "upgrade/upgrade_sequence.h"
#include "upgrade/upgrade_texts.h"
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

// The refusal of a device whose MAC address answered from two addresses, judged on the window's
// thread, where the search's rows are written.
CheckRefusal SameMacRefusal(WindowOps& window, std::uint32_t address, const DeviceRecord& record) {
  CheckRefusal refusal;
  auto judge = [&] { refusal = SameMacRefusal(address, record); };
  window.OnWindowThread(judge);
  return refusal;
}

}  // namespace

UpgradeRequest ChosenDevice() {
  UpgradeRequest request;
  request.listed = g_selectedDevice >= 0 && g_selectedDevice < g_deviceCount;
  if (request.listed) {
    request.row = g_selectedDevice;
    request.record = g_devices[g_selectedDevice];
  }
  return request;
}

int CheckUpgrade(WindowOps& window, const UpgradeRequest& request, UpgradeTarget* target) {
  JournalStart("Upgrade of a VQ7310");
  const bool listed = request.listed;
  DeviceRecord checked = request.record;
  if (listed) {
    if (const CheckRefusal twins = SameMacRefusal(window, checked.address, checked)) {
      return Refuse(window, twins.message.c_str());
    }
    if (const char* refusal = ListedDeviceRefusal(checked)) {
      return Refuse(window, refusal);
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
  char dotted[kDottedAddressCapacity] = {};
  FormatDottedAddress(address, dotted, sizeof dotted);
  char waiting[256] = {};
  std::snprintf(waiting, sizeof waiting, Translate(kWaitingForStatusPageFormat), dotted);

  char label[kDeviceLabelCapacity] = {};
  if (listed) {
    (void)window.ListGetCellText(Control::DeviceList, request.row, 0, label, sizeof label);
  } else {
    window.SetText(Control::StatusLine, waiting);
    const CheckRefusal refusal = TypedDeviceRefusal(window, address, &checked);
    // What the check read stays behind, also when the user then cancels.
    auto keep = [&] { g_manualDevice = checked; };
    window.OnWindowThread(keep);
    if (refusal) {
      return Refuse(window, refusal.message.c_str());
    }
    if (const CheckRefusal twins = SameMacRefusal(window, address, checked)) {
      return Refuse(window, twins.message.c_str());
    }
    FormatDottedAddress(address, label, sizeof label);
  }

  JournalDevice(listed ? "listed" : "typed", address, checked);
  const std::string question = ConfirmationQuestion(checked, label);
  if (window.MessageBox(question.c_str(), MessageButtons::kOkCancel) != MessageChoice::kOk) {
    JournalNote("the user cancelled the question");
    return -1;
  }
  if (!listed) {
    TellWhenSearchesDoNotReach(window, address, checked);
  }

  // The connecting view stays, its Back able to end the waits that follow.
  window.SetText(Control::StatusLine, kConnectingStatusText);
  window.Show(Control::StatusLine, true);
  window.RepaintNow();
  // Before the password or the firmware goes to the address, the device there must be the one
  // its check read, listed or typed: the question may have stood open for minutes.
  window.SetText(Control::StatusLine, waiting);
  if (const CheckRefusal refusal = OtherDeviceRefusal(address, checked)) {
    return Refuse(window, refusal.message.c_str());
  }
  if (checked.passwordRequired != 0) {
    char login[256] = {};
    std::snprintf(login, sizeof login, Translate(kWaitingForLoginFormat), dotted);
    window.SetText(Control::StatusLine, login);
    if (ConnectToDevice(HostToNet32(address)) != 0) {
      window.RepaintNow();
      return -1;
    }
  }
  target->address = address;
  target->record = listed ? &g_devices[request.row] : &g_manualDevice;
  return 0;
}

int StartUpgrade(WindowOps& window, const UpgradeTarget& target) {
  SetUpgradeTarget(target.address, target.record);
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

int PrepareUpgrade(WindowOps& window) {
  UpgradeTarget target;
  if (CheckUpgrade(window, ChosenDevice(), &target) != 0) {
    return -1;
  }
  return StartUpgrade(window, target);
}

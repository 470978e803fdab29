#include "wizard/upgrade_start.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "platform/socket.h"
#include "platform/thread.h"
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

}  // namespace

int PrepareUpgrade(WindowOps& window) {
  JournalStart("Upgrade of a VQ7310");
  DeviceRecord* chosen = nullptr;
  const bool listed = g_selectedDevice >= 0 && g_selectedDevice < g_deviceCount;
  if (listed) {
    chosen = &g_devices[g_selectedDevice];
    if (const std::string twins = SameMacRefusal(chosen->address, *chosen); !twins.empty()) {
      return Refuse(window, twins.c_str());
    }
    if (const char* refusal = ListedDeviceRefusal(*chosen)) {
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

  char label[kDeviceLabelCapacity] = {};
  if (listed) {
    (void)window.ListGetCellText(Control::DeviceList, g_selectedDevice, 0, label, sizeof label);
  } else {
    if (const char* refusal = TypedDeviceRefusal(window, address)) {
      return Refuse(window, refusal);
    }
    if (const std::string twins = SameMacRefusal(address, g_manualDevice); !twins.empty()) {
      return Refuse(window, twins.c_str());
    }
    chosen = &g_manualDevice;
    FormatDottedAddress(address, label, sizeof label);
  }
  const int passwordRequired = chosen->passwordRequired;

  JournalDevice(listed ? "listed" : "typed", address, *chosen);
  const std::string question = ConfirmationQuestion(*chosen, label);
  if (window.MessageBox(question.c_str(), MessageButtons::kOkCancel) != MessageChoice::kOk) {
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
  if (listed) {
    const std::string refusal = OtherDeviceRefusal(address, *chosen);
    if (!refusal.empty()) {
      return Refuse(window, refusal.c_str());
    }
  }
  if (passwordRequired != 0 && ConnectToDevice(HostToNet32(address)) != 0) {
    window.RepaintNow();
    return -1;
  }

  SetUpgradeTarget(address, chosen);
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

// What a search or an upgrade run tells, shown in the main window: the status line, the bar,
// message boxes, the password prompt, and the device's list row once the run has read it again.
// The run calls it on its worker; each call goes to the window through the window operations.
#pragma once

#include <cstdint>

#include "discovery/device_record.h"
#include "upgrade/upgrade_sequence.h"
#include "wizard/window_ops.h"

class WindowSink : public UpgradeSink {
 public:
  // A message offers `journal` (the telling run's, when given) as its details.
  explicit WindowSink(WindowOps& window, const RunJournal* journal = nullptr)
      : window_(window), journal_(journal) {}

  // The record a run's DeviceRead updates: a row of the device list (row >= 0) or the typed
  // device's record (row -1), written on the window's thread.
  void ShowDeviceIn(DeviceRecord* record, std::int32_t row) {
    record_ = record;
    row_ = row;
  }

  void Status(const char* text) override;
  void Progress(int position) override;
  MessageChoice Ask(const char* text, MessageButtons buttons) override;
  MessageChoice RequestPassword(char* password, int capacity) override;
  void Step(UpgradeStep step) override;
  void DeviceRead(const DeviceRecord& record) override;

 private:
  WindowOps& window_;
  const RunJournal* journal_;
  DeviceRecord* record_ = nullptr;
  std::int32_t row_ = -1;
};

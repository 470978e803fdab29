#include "wizard/window_sink.h"

#include "upgrade/upgrade_texts.h"
#include "wizard/device_list.h"

void WindowSink::Status(const char* text) {
  window_.SetText(Control::StatusLine, text);
  window_.RepaintNow();
}

void WindowSink::Progress(int position) {
  window_.SetProgress(Control::ProgressBar, position);
  window_.RepaintNow();
}

MessageChoice WindowSink::Ask(const char* text, MessageButtons buttons) {
  if (journal_ == nullptr || buttons != MessageButtons::kOk) {
    return window_.MessageBox(text, buttons);
  }
  return window_.MessageBoxWithDetails(text, buttons, journal_->Text());
}

MessageChoice WindowSink::RequestPassword(char* password, int capacity) {
  return window_.PromptPassword(password, capacity);
}

void WindowSink::Step(UpgradeStep step) {
  // The connecting view: the status line stays, its Back able to end the waits that follow.
  if (step == UpgradeStep::kConnect) {
    window_.SetText(Control::StatusLine, kConnectingStatusText);
    window_.Show(Control::StatusLine, true);
    window_.RepaintNow();
  }
}

void WindowSink::DeviceRead(const DeviceRecord& record) {
  DeviceRecord* target = record_;
  const std::int32_t row = row_;
  WindowOps& window = window_;
  // The record and its row are the window's: both change on its thread, together.
  auto show = [&] {
    if (target != nullptr) *target = record;
    if (row >= 0) ShowDeviceRow(window, record, row);
    window.RepaintNow();
  };
  window_.OnWindowThread(show);
}

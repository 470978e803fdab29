// The window operations as the command-line tool takes them: no window, only what the core
// reports (the status line, the bar, the messages) handed to listeners, and the password prompt
// answered with the password the tool was given.
#pragma once

#include <functional>
#include <string>

#include "link/device_requests.h"
#include "wizard/window_ops.h"

class ToolWindow final : public WindowOps {
 public:
  ToolWindow() = default;
  ToolWindow(const ToolWindow&) = delete;
  ToolWindow& operator=(const ToolWindow&) = delete;
  ~ToolWindow() override;

  std::function<void(const std::string& text)> onStatus;
  std::function<void(int position)> onProgress;
  std::function<void(const std::string& text)> onMessage;
  // The one message that waits for a person: the device must be power-cycled by hand. True once
  // it has been; false when nobody can (the run then ends there). Without it, the message is
  // reported as any other and the run goes on.
  std::function<bool()> onPowerCycle;

  // The password the next prompt answers with; wiped from here once the prompt has passed it
  // on. Without one, the prompt is cancelled.
  void HoldPassword(const char* password);

  void SetText(Control control, const char* text) override;
  void Show(Control, bool) override {}
  void Enable(Control, bool) override {}
  void RepaintNow() override {}
  void SetProgress(Control control, int position) override;
  void ListDeleteAllRows(Control) override {}
  void ListInsertRow(Control, int, const char*, int) override {}
  void ListSetCellText(Control, int, int, const char*) override {}
  int ListGetCellText(Control, int, int, char* buffer, int capacity) override;
  void ListSetRowPicture(Control, int, int) override {}
  void ListSetRowState(Control, int, unsigned, unsigned) override {}
  int EditGetLine(Control, char* buffer, int maxChars) override;
  void EditReplaceAll(Control, const char*) override {}
  void SetLabelBold(Control, bool) override {}
  void SetCheck(Control, bool) override {}
  void SetWaitCursor(bool) override {}
  // A message is reported; a question is answered Cancel, since the tool asks its own.
  MessageChoice MessageBox(const char* text, MessageButtons buttons) override;
  MessageChoice PromptPassword() override;

 private:
  void WipePassword();

  char password_[kPasswordMaxBytes + 1] = {};
  bool holdsPassword_ = false;
};

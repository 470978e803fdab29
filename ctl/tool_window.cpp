#include "ctl/tool_window.h"

#include <cstring>

#include "link/device_requests.h"
#include "link/http_connection.h"
#include "upgrade/upgrade_texts.h"

ToolWindow::~ToolWindow() {
  WipePassword();
}

void ToolWindow::HoldPassword(const char* password) {
  WipePassword();
  std::strncpy(password_, password, kPasswordMaxBytes);
  holdsPassword_ = true;
}

void ToolWindow::WipePassword() {
  WipeBytes(password_, sizeof password_);
  holdsPassword_ = false;
}

void ToolWindow::SetText(Control control, const char* text) {
  if (control == Control::StatusLine && onStatus) {
    onStatus(text);
  }
}

void ToolWindow::SetProgress(Control control, int position) {
  if (control == Control::ProgressBar && onProgress) {
    onProgress(position);
  }
}

int ToolWindow::ListGetCellText(Control, int, int, char* buffer, int capacity) {
  if (capacity > 0) {
    buffer[0] = '\0';
  }
  return 0;
}

int ToolWindow::EditGetLine(Control, char* buffer, int) {
  buffer[0] = '\0';
  return 0;
}

MessageChoice ToolWindow::MessageBox(const char* text, MessageButtons buttons) {
  if (onPowerCycle && std::strcmp(text, kNormalRebootFailedMessage) == 0) {
    return onPowerCycle() ? MessageChoice::kOk : MessageChoice::kCancel;
  }
  if (onMessage) {
    onMessage(text);
  }
  return buttons == MessageButtons::kOk ? MessageChoice::kOk : MessageChoice::kCancel;
}

MessageChoice ToolWindow::PromptPassword() {
  if (!holdsPassword_) {
    return MessageChoice::kCancel;
  }
  // As the prompt's field does, the text is copied into the password the login sends.
  std::memcpy(g_password, password_,
              sizeof g_password < sizeof password_ ? sizeof g_password : sizeof password_);
  g_password[sizeof g_password - 1] = '\0';
  // One held password answers one prompt; a second prompt is cancelled unless HoldPassword was
  // called in between.
  WipePassword();
  return MessageChoice::kOk;
}

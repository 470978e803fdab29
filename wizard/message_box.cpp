#include "wizard/message_box.h"

#include <atomic>

namespace {
std::atomic<WindowOps*> g_messageBoxOwner{nullptr};
}  // namespace

void SetMessageBoxOwner(WindowOps* owner) {
  g_messageBoxOwner.store(owner);
}

WindowOps* MessageBoxOwner() {
  return g_messageBoxOwner.load();
}

MessageChoice ShowMessageBox(const char* text, MessageButtons buttons) {
  WindowOps* owner = MessageBoxOwner();
  if (owner == nullptr) {
    return MessageChoice::kOk;
  }
  return owner->MessageBox(text, buttons);
}

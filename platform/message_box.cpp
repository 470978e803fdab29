#include "platform/message_box.h"

#include <atomic>

namespace {
std::atomic<WindowOps*> g_messageBoxOwner{nullptr};
thread_local WindowOps* t_threadOwner = nullptr;
}  // namespace

void SetMessageBoxOwner(WindowOps* owner) { g_messageBoxOwner.store(owner); }

WindowOps* MessageBoxOwner() {
  return t_threadOwner != nullptr ? t_threadOwner : g_messageBoxOwner.load();
}

ThreadMessageBoxOwner::ThreadMessageBoxOwner(WindowOps* owner) : previous_(t_threadOwner) {
  t_threadOwner = owner;
}

ThreadMessageBoxOwner::~ThreadMessageBoxOwner() { t_threadOwner = previous_; }

MessageChoice ShowMessageBox(const char* text, MessageButtons buttons) {
  WindowOps* owner = MessageBoxOwner();
  if (owner == nullptr) {
    return MessageChoice::kOk;
  }
  return owner->MessageBox(text, buttons);
}

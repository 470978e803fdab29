#include "platform/message_box.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<WindowOps*> g_messageBoxOwner{nullptr};
thread_local WindowOps* t_threadOwner = nullptr;
thread_local HeldMessageBoxes* t_held = nullptr;
}  // namespace

void SetMessageBoxOwner(WindowOps* owner) {
  g_messageBoxOwner.store(owner);
}

WindowOps* MessageBoxOwner() {
  return t_threadOwner != nullptr ? t_threadOwner : g_messageBoxOwner.load();
}

ThreadMessageBoxOwner::ThreadMessageBoxOwner(WindowOps* owner) : previous_(t_threadOwner) {
  t_threadOwner = owner;
}

ThreadMessageBoxOwner::~ThreadMessageBoxOwner() {
  t_threadOwner = previous_;
}

void HeldMessageBoxes::Add(const char* text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (std::find(texts_.begin(), texts_.end(), text) == texts_.end()) {
    texts_.emplace_back(text);
  }
}

std::vector<std::string> HeldMessageBoxes::Texts() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return texts_;
}

ThreadMessageBoxHold::ThreadMessageBoxHold(HeldMessageBoxes* held) : previous_(t_held) {
  t_held = held;
}

ThreadMessageBoxHold::~ThreadMessageBoxHold() {
  t_held = previous_;
}

MessageChoice ShowMessageBox(const char* text, MessageButtons buttons) {
  if (t_held != nullptr) {
    t_held->Add(text != nullptr ? text : "");
    return buttons == MessageButtons::kOk ? MessageChoice::kOk : MessageChoice::kCancel;
  }
  WindowOps* owner = MessageBoxOwner();
  if (owner == nullptr) {
    return MessageChoice::kOk;
  }
  return owner->MessageBox(text, buttons);
}

#include "link/run_sink.h"

#include <algorithm>

MessageChoice HeldMessages::Ask(const char* text, MessageButtons buttons) {
  {
    std::lock_guard lock(mutex_);
    const std::string message = text != nullptr ? text : "";
    if (std::find(texts_.begin(), texts_.end(), message) == texts_.end()) {
      texts_.push_back(message);
    }
  }
  return buttons == MessageButtons::kOk ? MessageChoice::kOk : MessageChoice::kCancel;
}

std::vector<std::string> HeldMessages::Texts() const {
  std::lock_guard lock(mutex_);
  return texts_;
}

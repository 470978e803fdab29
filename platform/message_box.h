// Message boxes from code that has no window at hand (the HTTP connection, the image loader).
// They go to the window registered here: the main window in the program, a recording fake in
// the tests.
#pragma once

#include "platform/window_ops.h"

void SetMessageBoxOwner(WindowOps* owner);
// The owner for the calling thread: the one a ThreadMessageBoxOwner set on it, else the one
// set for every thread.
[[nodiscard]] WindowOps* MessageBoxOwner();

// While it lives, the message boxes and password prompts of its thread go to `owner` instead
// (a worker whose window calls pass through a gate of its own).
class ThreadMessageBoxOwner {
 public:
  explicit ThreadMessageBoxOwner(WindowOps* owner);
  ~ThreadMessageBoxOwner();
  ThreadMessageBoxOwner(const ThreadMessageBoxOwner&) = delete;
  ThreadMessageBoxOwner& operator=(const ThreadMessageBoxOwner&) = delete;

 private:
  WindowOps* previous_;
};

// Shows the box on the owner; with no owner, the answer is OK and nothing is shown.
MessageChoice ShowMessageBox(const char* text, MessageButtons buttons = MessageButtons::kOk);

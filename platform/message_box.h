// Message boxes from code that has no window at hand (the HTTP connection, the image loader).
// They go to the window registered here: the main window in the program, a recording fake in
// the tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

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

// The messages that threads under a ThreadMessageBoxHold were to show, each text once, in the
// order they first came. Safe to fill from several threads at once.
class HeldMessageBoxes {
 public:
  void Add(const char* text);
  [[nodiscard]] std::vector<std::string> Texts() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

// While it lives, the message boxes of its thread are not shown but kept in `held`, answered
// OK (a question is answered Cancel: nobody was asked). Work spread over many threads at once,
// such as the probes of a search, would otherwise put the same message before the user once
// per thread; whoever made the threads shows each kept text once when they have ended.
class ThreadMessageBoxHold {
 public:
  explicit ThreadMessageBoxHold(HeldMessageBoxes* held);
  ~ThreadMessageBoxHold();
  ThreadMessageBoxHold(const ThreadMessageBoxHold&) = delete;
  ThreadMessageBoxHold& operator=(const ThreadMessageBoxHold&) = delete;

 private:
  HeldMessageBoxes* previous_;
};

// Shows the box on the owner; with no owner, the answer is OK and nothing is shown.
MessageChoice ShowMessageBox(const char* text, MessageButtons buttons = MessageButtons::kOk);

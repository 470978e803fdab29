// What one run, or one search, tells whoever watches it: the wizard's window, or vq7310ctl's
// terminal and JSON. A run calls its sink on its own thread; whoever implements it carries the
// calls where they belong (the window's thread, a device's line of output). The run keeps no
// state of the watcher's and the watcher none of the run's.
#pragma once

#include <mutex>
#include <string>
#include <vector>

// kOkCancel has OK as its default button; kOkCancelDefaultCancel has Cancel.
enum class MessageButtons { kOk, kOkCancel, kOkCancelDefaultCancel };
enum class MessageChoice { kOk = 1, kCancel = 2 };

class RunSink {
 public:
  virtual ~RunSink() = default;

  // What the run does now, shown at once (the status line).
  virtual void Status(const char* text) = 0;
  // How far the current part has come, 0 to 100, shown at once; never waits.
  virtual void Progress(int position) = 0;
  // A message or a question the user answers, in the program's words. A message (kOk) is
  // acknowledged; closing a question counts as Cancel.
  virtual MessageChoice Ask(const char* text, MessageButtons buttons) = 0;
  // The password for the device: written into `password` (NUL-terminated, at most `capacity`
  // bytes with the NUL) as the user types it; OK or Cancel. The run owns the buffer and wipes
  // it on every path.
  virtual MessageChoice RequestPassword(char* password, int capacity) = 0;

  void Message(const char* text) { (void)Ask(text, MessageButtons::kOk); }
};

// A sink that tells nobody: messages are answered OK, questions and the password Cancel.
class SilentSink : public RunSink {
 public:
  void Status(const char*) override {}
  void Progress(int) override {}
  MessageChoice Ask(const char*, MessageButtons buttons) override {
    return buttons == MessageButtons::kOk ? MessageChoice::kOk : MessageChoice::kCancel;
  }
  MessageChoice RequestPassword(char*, int) override { return MessageChoice::kCancel; }
};

// A sink for work spread over many threads at once, such as the probes of a search, which would
// otherwise put the same message before the user once per thread: it shows nothing, keeps each
// message's text once, in the order they first came, and answers OK (a question Cancel: nobody
// was asked). Whoever made the threads shows the kept texts when they have ended. Safe to call
// from several threads at once.
class HeldMessages : public RunSink {
 public:
  void Status(const char*) override {}
  void Progress(int) override {}
  MessageChoice Ask(const char* text, MessageButtons buttons) override;
  MessageChoice RequestPassword(char*, int) override { return MessageChoice::kCancel; }
  [[nodiscard]] std::vector<std::string> Texts() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

#include "app/gui_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace {

enum class EntryKind { kCall, kProgress, kRepaint };

// A worker waiting for its call: woken alone when the call has run (with many runs at once,
// waking every waiting worker for each call cost the GUI thread most of its time), or when
// the window goes. Lives on the worker's stack; touched only with the mutex held.
struct Waiter {
  std::condition_variable wake;
  bool done = false;
};

struct Entry {
  EntryKind kind = EntryKind::kCall;
  // kCall: what to run, and the waiting worker, told once it has run; null for a posted call,
  // which nobody waits for.
  void (*run)(void*) = nullptr;
  void* context = nullptr;
  Waiter* waiter = nullptr;
  // kProgress.
  Control control = Control::ProgressBar;
  int position = 0;
};

}  // namespace

// What the workers and the GUI thread share. A waiting worker holds its own reference, so the
// condition variable it waits on outlives the window.
struct GuiCalls::Shared {
  std::mutex mutex;
  std::deque<Entry> queue;
  // Every worker waiting for a call, queued or running.
  std::vector<Waiter*> waiters;
  bool wakePending = false;
  bool closed = false;
  int wakeRead = -1;
  int wakeWrite = -1;

  Shared() {
    int ends[2] = {-1, -1};
    if (pipe(ends) != 0) {
      // Without the pipe no call can reach the GUI thread: workers' calls do nothing.
      closed = true;
      return;
    }
    for (int end : ends) {
      fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
      fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    wakeRead = ends[0];
    wakeWrite = ends[1];
  }
  ~Shared() {
    if (wakeRead >= 0) {
      close(wakeRead);
      close(wakeWrite);
    }
  }
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  // With the mutex held: one wake-up stands for everything queued until the GUI thread takes it.
  void Wake() {
    if (wakePending) {
      return;
    }
    wakePending = true;
    const char byte = 1;
    // The pipe holds at most one byte at a time, so it never fills.
    [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
  }
};

GuiCalls::GuiCalls(ProgressSink applyProgress, RepaintSink repaint)
    : shared_(std::make_shared<Shared>()),
      guiThread_(std::this_thread::get_id()),
      applyProgress_(std::move(applyProgress)),
      repaint_(std::move(repaint)),
      frameTimer_(std::make_unique<QTimer>()) {
  frameTimer_->setSingleShot(true);
  frameTimer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(frameTimer_.get(), &QTimer::timeout, [this] { RepaintFrame(); });
  if (shared_->wakeRead >= 0) {
    wakeNotifier_ = std::make_unique<QSocketNotifier>(shared_->wakeRead, QSocketNotifier::Read);
    QObject::connect(wakeNotifier_.get(), &QSocketNotifier::activated, [this] { RunQueued(); });
  }
}

GuiCalls::~GuiCalls() {
  const std::lock_guard lock(shared_->mutex);
  shared_->closed = true;
  shared_->queue.clear();
  for (Waiter* waiter : shared_->waiters) {
    waiter->wake.notify_one();
  }
}

void GuiCalls::Call(void (*run)(void*), void* context) {
  // Held until the wait is over, also if the window goes away meanwhile.
  const std::shared_ptr<Shared> shared = shared_;
  Waiter waiter;
  std::unique_lock lock(shared->mutex);
  if (shared->closed) {
    return;
  }
  Entry entry;
  entry.kind = EntryKind::kCall;
  entry.run = run;
  entry.context = context;
  entry.waiter = &waiter;
  shared->queue.push_back(entry);
  shared->waiters.push_back(&waiter);
  shared->Wake();
  waiter.wake.wait(lock, [&] { return waiter.done || shared->closed; });
  std::erase(shared->waiters, &waiter);
}

void GuiCalls::Post(void (*run)(void*), void* context) {
  const std::lock_guard lock(shared_->mutex);
  if (shared_->closed) {
    return;
  }
  Entry entry;
  entry.kind = EntryKind::kCall;
  entry.run = run;
  entry.context = context;
  shared_->queue.push_back(entry);
  shared_->Wake();
}

void GuiCalls::PostProgress(Control control, int position) {
  const std::lock_guard lock(shared_->mutex);
  if (shared_->closed) {
    return;
  }
  // A position still queued for the control since the last call, waiting or posted, is
  // replaced; one queued before a call stays before it.
  for (auto it = shared_->queue.rbegin();
       it != shared_->queue.rend() && it->kind != EntryKind::kCall; ++it) {
    if (it->kind == EntryKind::kProgress && it->control == control) {
      it->position = position;
      return;
    }
  }
  Entry entry;
  entry.kind = EntryKind::kProgress;
  entry.control = control;
  entry.position = position;
  shared_->queue.push_back(entry);
  shared_->Wake();
}

void GuiCalls::PostRepaint() {
  const std::lock_guard lock(shared_->mutex);
  if (shared_->closed) {
    return;
  }
  // One queued repaint shows everything queued before it and after it alike.
  for (auto it = shared_->queue.rbegin();
       it != shared_->queue.rend() && it->kind != EntryKind::kCall; ++it) {
    if (it->kind == EntryKind::kRepaint) {
      return;
    }
  }
  Entry entry;
  entry.kind = EntryKind::kRepaint;
  shared_->queue.push_back(entry);
  shared_->Wake();
}

void GuiCalls::RunQueued() {
  char bytes[16];
  while (read(shared_->wakeRead, bytes, sizeof bytes) > 0) {
  }
  // A turn runs what was queued when it began. Workers that make their next call as soon as
  // the last one has run (many runs at once) keep the queue from ever being empty; what they
  // queue meanwhile has woken the loop again and waits for the next turn, so that the window's
  // timers, input and paints get theirs in between.
  std::size_t turn = 0;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->wakePending = false;
    turn = shared_->queue.size();
  }
  // One entry at a time, so that a nested event loop inside a call (a message box) goes on
  // with the entries queued after it.
  for (; turn > 0; --turn) {
    Entry entry;
    {
      const std::lock_guard lock(shared_->mutex);
      if (shared_->queue.empty()) {
        return;
      }
      entry = shared_->queue.front();
      shared_->queue.pop_front();
    }
    switch (entry.kind) {
      case EntryKind::kCall:
        entry.run(entry.context);
        if (entry.waiter != nullptr) {
          // With the mutex held: once it is released the worker may return, and its waiter
          // is gone.
          const std::lock_guard lock(shared_->mutex);
          entry.waiter->done = true;
          entry.waiter->wake.notify_one();
        }
        break;
      case EntryKind::kProgress:
        applyProgress_(entry.control, entry.position);
        break;
      case EntryKind::kRepaint:
        RequestRepaint();
        break;
    }
  }
  // What is left comes in the next turn.
  const std::lock_guard lock(shared_->mutex);
  if (!shared_->queue.empty()) {
    shared_->Wake();
  }
}

void GuiCalls::RequestRepaint() {
  if (frameTimer_->isActive()) {
    return;  // the next frame repaints anyway
  }
  const auto now = std::chrono::steady_clock::now();
  const auto interval = std::chrono::milliseconds(kRepaintIntervalMs);
  const auto since = now - lastRepaint_;
  if (lastRepaint_ == std::chrono::steady_clock::time_point{} || since >= interval) {
    RepaintFrame();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(interval - since);
  frameTimer_->start(static_cast<int>(wait.count()));
}

void GuiCalls::RepaintFrame() {
  lastRepaint_ = std::chrono::steady_clock::now();
  repaint_();
}

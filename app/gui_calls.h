// GuiCalls: how a worker thread's window calls reach the GUI thread.
//
// A worker puts its call into a queue of ours, guarded by a standard mutex, and posts only a
// wake-up to the GUI thread: one byte on a pipe whose read end the GUI thread's event loop
// watches. A call that returns something, or that must have run before the worker goes on,
// waits on a standard condition variable of its own until the GUI thread has run it, which
// wakes that worker alone. A posted call, progress positions and repaints do not wait: while
// one is still queued, a newer position for the same control replaces it (the latest position
// wins), a second repaint is dropped, and the GUI thread repaints at most once per frame
// (kRepaintIntervalMs), later repaints being held until the next frame. Everything queued runs in
// the order it was queued, so a call that waits finds the progress posted before it already
// applied.
//
// The hand-off goes through nothing but the mutex, the condition variable and the pipe, so a
// race detector sees each call pass from the worker to the GUI thread and back; the worker
// never touches a Qt object.
//
// Deadlock rule: the GUI thread never waits for a worker. It runs what is queued from its event
// loop, and from any nested loop too (a modal message box), so a worker's call always finds the
// GUI thread free to run it, also while the GUI thread itself, or another worker's call, shows a
// message box. A call made on the GUI thread itself runs directly and never enters the queue.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "wizard/controls.h"

class QSocketNotifier;
class QTimer;

// One frame: at most one repaint a worker asks for is carried out in this time.
inline constexpr int kRepaintIntervalMs = 16;

class GuiCalls {
 public:
  using ProgressSink = std::function<void(Control control, int position)>;
  using RepaintSink = std::function<void()>;

  // Made on the GUI thread, which is then the thread that runs the calls.
  GuiCalls(ProgressSink applyProgress, RepaintSink repaint);
  // Releases every worker still waiting for a call; calls still queued do not run, and later
  // calls from workers do nothing.
  ~GuiCalls();
  GuiCalls(const GuiCalls&) = delete;
  GuiCalls& operator=(const GuiCalls&) = delete;

  [[nodiscard]] bool OnGuiThread() const { return std::this_thread::get_id() == guiThread_; }

  // From a worker: runs body on the GUI thread and returns when it has run.
  template <typename Body>
  void Call(Body& body) {
    Call(&Invoke<Body>, &body);
  }
  void Call(void (*run)(void* context), void* context);

  // From a worker: returns at once; run runs later on the GUI thread, in its place among the
  // worker's calls, unless the window has gone first. context must live as long as the window.
  void Post(void (*run)(void* context), void* context);
  // From a worker: returns at once.
  void PostProgress(Control control, int position);
  void PostRepaint();

 private:
  struct Shared;

  template <typename Body>
  static void Invoke(void* context) {
    (*static_cast<Body*>(context))();
  }

  // On the GUI thread.
  void RunQueued();
  void RequestRepaint();
  void RepaintFrame();

  std::shared_ptr<Shared> shared_;
  const std::thread::id guiThread_;
  ProgressSink applyProgress_;
  RepaintSink repaint_;
  std::unique_ptr<QSocketNotifier> wakeNotifier_;
  std::unique_ptr<QTimer> frameTimer_;
  std::chrono::steady_clock::time_point lastRepaint_{};
};

// The operations the system's logic performs on the main window.
//
// The window implements this interface. A call made on the GUI thread runs directly. A call
// made from a worker thread is carried over to the GUI thread, in the order the worker made
// it; the worker waits until it has run, except for SetProgress and RepaintNow, which return
// at once: the window shows the latest position and repaints at most once per frame, and a
// call that waits finds every position posted before it applied. This cannot deadlock because
// the GUI thread never waits for a worker: it starts workers and goes back to its event loop,
// and its event loops, nested ones (a modal message box) included, run the workers' calls.
#pragma once

#include <string>
#include <vector>

#include "link/run_sink.h"
#include "wizard/controls.h"

class WindowOps {
 public:
  virtual ~WindowOps() = default;

  // Any control.
  virtual void SetText(Control control, const char* text) = 0;
  virtual void Show(Control control, bool show) = 0;
  virtual void Enable(Control control, bool enable) = 0;
  // Repaint the main window at once.
  virtual void RepaintNow() = 0;

  // Progress bar: position 0 to 100.
  virtual void SetProgress(Control control, int position) = 0;

  // List view.
  virtual void ListDeleteAllRows(Control control) = 0;
  virtual void ListInsertRow(Control control, int row, const char* text, int picture) = 0;
  virtual void ListSetCellText(Control control, int row, int column, const char* text) = 0;
  // Copies at most capacity - 1 characters and a NUL; returns the count copied.
  virtual int ListGetCellText(Control control, int row, int column, char* buffer, int capacity) = 0;
  virtual void ListSetRowPicture(Control control, int row, int picture) = 0;
  virtual void ListSetRowState(Control control, int row, unsigned state, unsigned mask) = 0;
  // The rows that are selected now (the user may choose several), in row order.
  virtual std::vector<int> ListSelectedRows(Control control) = 0;

  // Edit box: the first line, at most maxChars characters (not NUL-terminated past them;
  // the buffer holds maxChars + 1); returns the count read.
  virtual int EditGetLine(Control control, char* buffer, int maxChars) = 0;
  // Select all text and replace the selection.
  virtual void EditReplaceAll(Control control, const char* text) = 0;

  // Label: bold (weight 700) or normal (400) text, redrawn at once.
  virtual void SetLabelBold(Control control, bool bold) = 0;

  // Radio button.
  virtual void SetCheck(Control control, bool checked) = 0;

  // The wait cursor over the whole window, or the arrow.
  virtual void SetWaitCursor(bool on) = 0;

  // Modal message box over the window, titled with the program's name as the desktop shows
  // it, with the exclamation icon.
  // Closing a question counts as Cancel.
  virtual MessageChoice MessageBox(const char* text, MessageButtons buttons) = 0;
  // The same, offering what the run that tells it did (its journal, kept in memory only) in the
  // box's details area, for a helpdesk.
  virtual MessageChoice MessageBoxWithDetails(const char* text, MessageButtons buttons,
                                              const std::string& details) {
    (void)details;
    return MessageBox(text, buttons);
  }

  // Runs run(context) on the window's thread and returns once it has run: directly on that
  // thread, a blocking queued call from a worker (the GUI thread never waits for a worker, so
  // it is always free to run it). Once the window has gone, a worker's call does not run.
  // Several window calls that must happen together, or none, go into one such call. A window
  // without a thread of its own runs it directly.
  virtual void RunOnWindowThread(void (*run)(void* context), void* context) { run(context); }
  template <typename Body>
  void OnWindowThread(Body& body) {
    RunOnWindowThread([](void* context) { (*static_cast<Body*>(context))(); }, &body);
  }

  // The password prompt, modal: OK or Cancel (Escape and the close box count as Cancel). Every
  // prompt opens empty; while it is up, each change of its field is copied into `password`
  // (UTF-8, NUL-terminated, at most `capacity` bytes with the NUL), the run's own, which the
  // login sends. Without a prompt, the answer is Cancel.
  virtual MessageChoice PromptPassword(char* password, int capacity) {
    (void)password;
    (void)capacity;
    return MessageChoice::kCancel;
  }

  // The end of an upgrade run: when the window is not the active one, it asks for the user's
  // attention the desktop's usual way (its task bar entry flashes). Posted; never waits.
  virtual void RequestAttention() {}
};

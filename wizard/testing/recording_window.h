// A main window for tests: keeps every call in order, and the state those calls leave
// (texts, visibility, enabled state, list rows), and answers message boxes from a queue.
// Safe to call from any thread.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "wizard/window_ops.h"

struct WindowCall {
  std::string op;  // "SetText", "Show", "Enable", "Repaint", "Progress", "ListDeleteAll",
                   // "ListInsert", "ListSetCell", "ListSetPicture", "ListSetState",
                   // "EditReplaceAll", "SetBold", "SetCheck", "WaitCursor",
                   // "MessageBox", "Attention"
  Control control{};
  int row = -1;
  int column = -1;
  // shown / enabled / position / picture / state / checked / buttons (0 OK, 1 OK and Cancel,
  // 2 OK and Cancel with Cancel the default)
  int value = 0;
  std::string text;
};

[[nodiscard]] const char* ControlName(Control control);

class RecordingWindow : public WindowOps {
 public:
  void SetText(Control control, const char* text) override;
  void Show(Control control, bool show) override;
  void Enable(Control control, bool enable) override;
  void RepaintNow() override;
  void SetProgress(Control control, int position) override;
  void ListDeleteAllRows(Control control) override;
  void ListInsertRow(Control control, int row, const char* text, int picture) override;
  void ListSetCellText(Control control, int row, int column, const char* text) override;
  int ListGetCellText(Control control, int row, int column, char* buffer, int capacity) override;
  void ListSetRowPicture(Control control, int row, int picture) override;
  void ListSetRowState(Control control, int row, unsigned state, unsigned mask) override;
  // The rows whose state holds kRowSelected.
  std::vector<int> ListSelectedRows(Control control) override;
  int EditGetLine(Control control, char* buffer, int maxChars) override;
  void EditReplaceAll(Control control, const char* text) override;
  void SetLabelBold(Control control, bool bold) override;
  void SetCheck(Control control, bool checked) override;
  void SetWaitCursor(bool on) override;
  MessageChoice MessageBox(const char* text, MessageButtons buttons) override;
  // Recorded as MessageBox, its details kept in MessageDetails.
  MessageChoice MessageBoxWithDetails(const char* text, MessageButtons buttons,
                                      const std::string& details) override;
  // Recorded as "Attention".
  void RequestAttention() override;
  // Recorded as "PasswordPrompt"; answered by the function the test gives (it may fill the
  // run's password, `password` of `capacity` bytes, as a user's typing would), else Cancel.
  MessageChoice PromptPassword(char* password, int capacity) override;
  using PasswordPrompt = std::function<MessageChoice(char* password, int capacity)>;
  void SetPasswordPrompt(PasswordPrompt prompt);

  // Called after each cell is written, on the writer's thread and with no lock held, so that a
  // test can hold the writer there (a run at one of its steps) and look at the window.
  using CellWritten = std::function<void(int row, int column, const std::string& text)>;
  void OnCellWritten(CellWritten written);

  // The answers the next message boxes get, in order; OK once the queue is empty.
  void QueueAnswers(std::vector<MessageChoice> answers);

  [[nodiscard]] std::vector<WindowCall> Calls() const;
  // One line per call, e.g. "SetText StatusLine Uploading ...", "Progress ProgressBar 34".
  [[nodiscard]] std::vector<std::string> Log() const;
  [[nodiscard]] std::vector<int> ProgressPositions() const;
  [[nodiscard]] std::vector<std::string> Messages() const;
  // The details of each message shown with details, in order.
  [[nodiscard]] std::vector<std::string> MessageDetails() const;
  void Clear();

  // The state the calls left.
  [[nodiscard]] std::string Text(Control control) const;
  [[nodiscard]] bool Visible(Control control) const;
  [[nodiscard]] bool Enabled(Control control) const;
  [[nodiscard]] int Progress(Control control) const;
  [[nodiscard]] int RowCount(Control control) const;
  [[nodiscard]] std::string Cell(Control control, int row, int column) const;
  [[nodiscard]] int RowPicture(Control control, int row) const;
  [[nodiscard]] unsigned RowState(Control control, int row) const;
  [[nodiscard]] bool Bold(Control control) const;
  [[nodiscard]] bool Checked(Control control) const;

 private:
  struct Row {
    std::map<int, std::string> cells;
    int picture = 0;
    unsigned state = 0;
  };
  void Record(WindowCall call);

  mutable std::mutex mutex_;
  std::vector<WindowCall> calls_;
  std::deque<MessageChoice> answers_;
  std::vector<std::string> details_;
  PasswordPrompt passwordPrompt_;
  CellWritten cellWritten_;
  std::map<Control, std::string> texts_;
  std::map<Control, bool> visible_;
  std::map<Control, bool> enabled_;
  std::map<Control, int> progress_;
  std::map<Control, std::vector<Row>> rows_;
  std::map<Control, bool> checked_;
  std::map<Control, bool> bold_;
};

#include "wizard/testing/recording_window.h"

#include <algorithm>
#include <cstring>

const char* ControlName(Control control) {
  // clang-format off
  switch (control) {
    case Control::SearchButton: return "SearchButton";
    case Control::NextButton: return "NextButton";
    case Control::BackButton: return "BackButton";
    case Control::AddressDot1: return "AddressDot1";
    case Control::ProgressBar: return "ProgressBar";
    case Control::AddressBox1: return "AddressBox1";
    case Control::AddressBox2: return "AddressBox2";
    case Control::AddressBox3: return "AddressBox3";
    case Control::AddressBox4: return "AddressBox4";
    case Control::DeviceList: return "DeviceList";
    case Control::HelpButton: return "HelpButton";
    case Control::AdapterList: return "AdapterList";
    case Control::AddressDot2: return "AddressDot2";
    case Control::AddressDot3: return "AddressDot3";
    case Control::WelcomeText: return "WelcomeText";
    case Control::StatusLine: return "StatusLine";
    case Control::PageTitle: return "PageTitle";
    case Control::AdapterPrompt: return "AdapterPrompt";
    case Control::ImageVersionLine: return "ImageVersionLine";
    case Control::LocalAddressLine: return "LocalAddressLine";
    case Control::AutoSearchOption: return "AutoSearchOption";
    case Control::ManualAddressOption: return "ManualAddressOption";
    case Control::SelectOutdatedButton: return "SelectOutdatedButton";
  }
  // clang-format on
  return "?";
}

void RecordingWindow::Record(WindowCall call) {
  calls_.push_back(std::move(call));
}

void RecordingWindow::SetText(Control control, const char* text) {
  std::lock_guard lock(mutex_);
  texts_[control] = text;
  Record({"SetText", control, -1, -1, 0, text});
}

void RecordingWindow::Show(Control control, bool show) {
  std::lock_guard lock(mutex_);
  visible_[control] = show;
  Record({"Show", control, -1, -1, show ? 1 : 0, {}});
}

void RecordingWindow::Enable(Control control, bool enable) {
  std::lock_guard lock(mutex_);
  enabled_[control] = enable;
  Record({"Enable", control, -1, -1, enable ? 1 : 0, {}});
}

void RecordingWindow::RepaintNow() {
  std::lock_guard lock(mutex_);
  Record({"Repaint", Control{}, -1, -1, 0, {}});
}

void RecordingWindow::SetProgress(Control control, int position) {
  std::lock_guard lock(mutex_);
  progress_[control] = position;
  Record({"Progress", control, -1, -1, position, {}});
}

void RecordingWindow::ListDeleteAllRows(Control control) {
  std::lock_guard lock(mutex_);
  rows_[control].clear();
  Record({"ListDeleteAll", control, -1, -1, 0, {}});
}

void RecordingWindow::ListInsertRow(Control control, int row, const char* text, int picture) {
  std::lock_guard lock(mutex_);
  auto& rows = rows_[control];
  const auto at = static_cast<std::size_t>(std::clamp(row, 0, static_cast<int>(rows.size())));
  Row inserted;
  inserted.cells[0] = text;
  inserted.picture = picture;
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), inserted);
  Record({"ListInsert", control, row, -1, picture, text});
}

void RecordingWindow::ListSetCellText(Control control, int row, int column, const char* text) {
  CellWritten written;
  {
    std::lock_guard lock(mutex_);
    auto& rows = rows_[control];
    if (row >= 0 && row < static_cast<int>(rows.size())) {
      rows[static_cast<std::size_t>(row)].cells[column] = text;
    }
    Record({"ListSetCell", control, row, column, 0, text});
    written = cellWritten_;
  }
  if (written) {
    written(row, column, text);
  }
}

void RecordingWindow::OnCellWritten(CellWritten written) {
  std::lock_guard lock(mutex_);
  cellWritten_ = std::move(written);
}

int RecordingWindow::ListGetCellText(Control control, int row, int column, char* buffer,
                                     int capacity) {
  std::lock_guard lock(mutex_);
  if (capacity <= 0) {
    return 0;
  }
  std::string text;
  const auto& rows = rows_[control];
  if (row >= 0 && row < static_cast<int>(rows.size())) {
    const auto& cells = rows[static_cast<std::size_t>(row)].cells;
    if (auto found = cells.find(column); found != cells.end()) {
      text = found->second;
    }
  }
  const int count = std::min(static_cast<int>(text.size()), capacity - 1);
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(count));
  buffer[count] = '\0';
  return count;
}

void RecordingWindow::ListSetRowPicture(Control control, int row, int picture) {
  std::lock_guard lock(mutex_);
  auto& rows = rows_[control];
  if (row >= 0 && row < static_cast<int>(rows.size())) {
    rows[static_cast<std::size_t>(row)].picture = picture;
  }
  Record({"ListSetPicture", control, row, -1, picture, {}});
}

void RecordingWindow::ListSetRowState(Control control, int row, unsigned state, unsigned mask) {
  std::lock_guard lock(mutex_);
  auto& rows = rows_[control];
  if (row >= 0 && row < static_cast<int>(rows.size())) {
    auto& current = rows[static_cast<std::size_t>(row)].state;
    current = (current & ~mask) | (state & mask);
  }
  Record({"ListSetState", control, row, static_cast<int>(mask), static_cast<int>(state), {}});
}

std::vector<int> RecordingWindow::ListSelectedRows(Control control) {
  std::lock_guard lock(mutex_);
  std::vector<int> selected;
  const auto& rows = rows_[control];
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if ((rows[row].state & kRowSelected) != 0) selected.push_back(static_cast<int>(row));
  }
  return selected;
}

int RecordingWindow::EditGetLine(Control control, char* buffer, int maxChars) {
  std::lock_guard lock(mutex_);
  const std::string& text = texts_[control];
  const std::string line = text.substr(0, text.find('\n'));
  const int count = std::min(static_cast<int>(line.size()), std::max(maxChars, 0));
  std::memcpy(buffer, line.data(), static_cast<std::size_t>(count));
  buffer[count] = '\0';
  return count;
}

void RecordingWindow::EditReplaceAll(Control control, const char* text) {
  std::lock_guard lock(mutex_);
  texts_[control] = text;
  Record({"EditReplaceAll", control, -1, -1, 0, text});
}

void RecordingWindow::SetLabelBold(Control control, bool bold) {
  std::lock_guard lock(mutex_);
  bold_[control] = bold;
  Record({"SetBold", control, -1, -1, bold ? 1 : 0, {}});
}

void RecordingWindow::SetCheck(Control control, bool checked) {
  std::lock_guard lock(mutex_);
  checked_[control] = checked;
  Record({"SetCheck", control, -1, -1, checked ? 1 : 0, {}});
}

void RecordingWindow::SetWaitCursor(bool on) {
  std::lock_guard lock(mutex_);
  Record({"WaitCursor", Control{}, -1, -1, on ? 1 : 0, {}});
}

MessageChoice RecordingWindow::MessageBox(const char* text, MessageButtons buttons) {
  std::lock_guard lock(mutex_);
  Record({"MessageBox", Control{}, -1, -1, static_cast<int>(buttons), text});
  if (answers_.empty()) {
    return MessageChoice::kOk;
  }
  const MessageChoice answer = answers_.front();
  answers_.pop_front();
  return answer;
}

MessageChoice RecordingWindow::MessageBoxWithDetails(const char* text, MessageButtons buttons,
                                                     const std::string& details) {
  {
    std::lock_guard lock(mutex_);
    details_.push_back(details);
  }
  return MessageBox(text, buttons);
}

std::vector<std::string> RecordingWindow::MessageDetails() const {
  std::lock_guard lock(mutex_);
  return details_;
}

void RecordingWindow::QueueAnswers(std::vector<MessageChoice> answers) {
  std::lock_guard lock(mutex_);
  answers_.insert(answers_.end(), answers.begin(), answers.end());
}

std::vector<WindowCall> RecordingWindow::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> RecordingWindow::Log() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  for (const WindowCall& call : calls_) {
    std::string line = call.op;
    if (call.op != "Repaint" && call.op != "WaitCursor" && call.op != "MessageBox") {
      line += std::string(" ") + ControlName(call.control);
    }
    if (call.row >= 0) line += " row " + std::to_string(call.row);
    if (call.column >= 0 && call.op == "ListSetCell") line += " col " + std::to_string(call.column);
    if (call.op == "Show" || call.op == "Enable" || call.op == "Progress" ||
        call.op == "ListSetPicture" || call.op == "SetCheck" || call.op == "WaitCursor" ||
        call.op == "ListSetState" || call.op == "SetBold") {
      line.append(" ").append(std::to_string(call.value));
    }
    if (!call.text.empty()) line += " " + call.text;
    lines.push_back(line);
  }
  return lines;
}

std::vector<int> RecordingWindow::ProgressPositions() const {
  std::lock_guard lock(mutex_);
  std::vector<int> positions;
  for (const WindowCall& call : calls_) {
    if (call.op == "Progress") positions.push_back(call.value);
  }
  return positions;
}

std::vector<std::string> RecordingWindow::Messages() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> messages;
  for (const WindowCall& call : calls_) {
    if (call.op == "MessageBox") messages.push_back(call.text);
  }
  return messages;
}

void RecordingWindow::Clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
  details_.clear();
}

std::string RecordingWindow::Text(Control control) const {
  std::lock_guard lock(mutex_);
  auto found = texts_.find(control);
  return found == texts_.end() ? std::string() : found->second;
}

bool RecordingWindow::Visible(Control control) const {
  std::lock_guard lock(mutex_);
  auto found = visible_.find(control);
  return found != visible_.end() && found->second;
}

bool RecordingWindow::Enabled(Control control) const {
  std::lock_guard lock(mutex_);
  auto found = enabled_.find(control);
  return found == enabled_.end() || found->second;
}

int RecordingWindow::Progress(Control control) const {
  std::lock_guard lock(mutex_);
  auto found = progress_.find(control);
  return found == progress_.end() ? 0 : found->second;
}

int RecordingWindow::RowCount(Control control) const {
  std::lock_guard lock(mutex_);
  auto found = rows_.find(control);
  return found == rows_.end() ? 0 : static_cast<int>(found->second.size());
}

std::string RecordingWindow::Cell(Control control, int row, int column) const {
  std::lock_guard lock(mutex_);
  auto found = rows_.find(control);
  if (found == rows_.end() || row < 0 || row >= static_cast<int>(found->second.size())) {
    return {};
  }
  const auto& cells = found->second[static_cast<std::size_t>(row)].cells;
  auto cell = cells.find(column);
  return cell == cells.end() ? std::string() : cell->second;
}

int RecordingWindow::RowPicture(Control control, int row) const {
  std::lock_guard lock(mutex_);
  auto found = rows_.find(control);
  if (found == rows_.end() || row < 0 || row >= static_cast<int>(found->second.size())) {
    return -1;
  }
  return found->second[static_cast<std::size_t>(row)].picture;
}

unsigned RecordingWindow::RowState(Control control, int row) const {
  std::lock_guard lock(mutex_);
  auto found = rows_.find(control);
  if (found == rows_.end() || row < 0 || row >= static_cast<int>(found->second.size())) {
    return 0;
  }
  return found->second[static_cast<std::size_t>(row)].state;
}

bool RecordingWindow::Bold(Control control) const {
  std::lock_guard lock(mutex_);
  auto found = bold_.find(control);
  return found != bold_.end() && found->second;
}

bool RecordingWindow::Checked(Control control) const {
  std::lock_guard lock(mutex_);
  auto found = checked_.find(control);
  return found != checked_.end() && found->second;
}

void RecordingWindow::RequestAttention() {
  std::lock_guard lock(mutex_);
  Record({"Attention", Control{}, -1, -1, 0, {}});
}

MessageChoice RecordingWindow::PromptPassword(char* password, int capacity) {
  PasswordPrompt prompt;
  {
    std::lock_guard lock(mutex_);
    prompt = passwordPrompt_;
    Record({"PasswordPrompt", Control{}, -1, -1, 0, ""});
  }
  return prompt ? prompt(password, capacity) : MessageChoice::kCancel;
}

void RecordingWindow::SetPasswordPrompt(PasswordPrompt prompt) {
  std::lock_guard lock(mutex_);
  passwordPrompt_ = std::move(prompt);
}

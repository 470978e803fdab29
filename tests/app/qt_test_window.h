// The Qt side of the window tests: one QApplication per test program on the offscreen
// platform, and the main window with its message boxes answered from a queue.
#pragma once

#include <QThread>
#include <deque>
#include <string>
#include <vector>

#include "app/tovian_dlg.h"
#include "qt_test_application.h"

// The main window whose message boxes are answered without showing them; it records each
// text and whether the box ran on the GUI thread.
class AnsweringWindow : public CTovianDlg {
 public:
  AnsweringWindow() = default;

  std::vector<std::string> messages;
  std::vector<bool> onGuiThread;
  std::deque<MessageChoice> answers;

 protected:
  MessageChoice RunMessageBox(const char* text, MessageButtons) override {
    messages.emplace_back(text);
    onGuiThread.push_back(QThread::currentThread() == TestApplication().thread());
    if (answers.empty()) {
      return MessageChoice::kOk;
    }
    const MessageChoice answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

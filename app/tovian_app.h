// CTovianApp: starts the program, runs the main window modally, and ends the process as soon
// as the window closes.
#pragma once

#include <QApplication>
#include <QString>

class CTovianApp {
 public:
  // The application takes the executable's base file name as its name. Without a display to
  // open, the program says so in one line and ends with exit code 1; in a Wayland session
  // without an X display, that line says what is missing.
  CTovianApp(int& argc, char** argv);

  // Runs the main window until it closes, then ends the process at once, worker threads
  // included: nothing waits for a worker that may be blocked in a call into the window. When
  // the user's wizard already runs, brings its window to the front instead and ends with 0.
  [[noreturn]] void InitInstance();

 private:
  // Set before the application object starts (it is the first member), cleared after.
  bool startingUp_;
  QApplication application_;
  // The user's instance socket, found while Qt's start-up messages are still held.
  QString instanceSocketPath_;
};

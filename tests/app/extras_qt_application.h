// One QApplication per test program, on the offscreen platform unless a platform is set.
// Include it in one source file of the program only.
#pragma once

#include <QApplication>

inline QApplication& ExtrasTestApplication() {
  static int argc = 1;
  static char name[] = "vq7310-upgrade";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

// fontconfig keeps its configuration for the life of the process, which LeakSanitizer reports
// at exit; the leak is the library's, not ours.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

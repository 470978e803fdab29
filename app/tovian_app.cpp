#include "app/tovian_app.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_texts.h"
#include "app/single_instance.h"
#include "app/tovian_dlg.h"
#include "app/translations.h"
#include "platform/program_info.h"
#include "platform/translation.h"
#include "wizard/message_box.h"

namespace {

// Qt's own messages while the application object starts are held back: when no display can
// be opened, Qt ends the program with a fatal message, and the user gets one line of ours
// instead. Otherwise the held messages are printed as Qt would have printed them.
std::vector<std::string> g_heldMessages;
QtMessageHandler g_previousHandler = nullptr;

// Whether a Wayland platform plugin lies where Qt looks for platform plugins.
bool WaylandPluginInstalled() {
  QStringList directories;
  const QString pluginPath = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!pluginPath.isEmpty()) {
    directories << pluginPath;
  }
  for (const QString& libraryPath : QCoreApplication::libraryPaths()) {
    directories << libraryPath + QStringLiteral("/platforms");
  }
  for (const QString& directory : directories) {
    if (!QDir(directory).entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) {
      return true;
    }
  }
  return false;
}

// What to say when no display could be opened. In a Wayland session without an X display,
// the plain message would send the user looking for a display they have: it says what is
// missing instead.
const char* NoDisplayFormat() {
  const bool waylandOnly =
      !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY");
  if (!waylandOnly) {
    return Translate(kNoDisplayFormat);
  }
  return Translate(WaylandPluginInstalled() ? kWaylandNotOpenedFormat
                                            : kWaylandSupportMissingFormat);
}

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, NoDisplayFormat(), ProgramName());
    std::fflush(nullptr);
    std::_Exit(1);
  }
  g_heldMessages.push_back(qFormatLogMessage(type, context, message).toStdString());
}

bool HoldStartupMessages() {
  g_previousHandler = qInstallMessageHandler(StartupMessageHandler);
  return true;
}

void ReleaseStartupMessages() {
  qInstallMessageHandler(g_previousHandler);
  // Qt says some things each time it is asked (that the runtime directory falls back to one
  // under the temporary directory, asked by the platform and again for the instance socket):
  // each line is printed once.
  std::vector<std::string> printed;
  for (const std::string& line : g_heldMessages) {
    if (std::find(printed.begin(), printed.end(), line) != printed.end()) {
      continue;
    }
    printed.push_back(line);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  g_heldMessages.clear();
}

}  // namespace

CTovianApp::CTovianApp(int& argc, char** argv)
    : startingUp_(HoldStartupMessages()),
      application_(argc, argv),
      instanceSocketPath_(InstanceSocketPath()) {
  ReleaseStartupMessages();
  startingUp_ = false;
  // Qt's own texts (the message boxes' buttons) in the language the program already speaks.
  InstallQtCatalog();
}

void CTovianApp::InitInstance() {
  // The socket layer needs no start-up on this system, so there is no failure to report here.
  // One wizard per user: a second start brings the running wizard's window to the front and
  // ends without a window of its own.
  CSingleInstance instance(instanceSocketPath_);
  if (instance.AskRunningToRaise() == 0) {
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  }
  {
    CTovianDlg window;
    SetMessageBoxOwner(&window);
    QObject::connect(&instance, &CSingleInstance::RaiseRequested, &window,
                     [&window] { BringToFront(&window); });
    // Without its socket the wizard runs alone, as any start did before.
    (void)instance.Listen();
    window.DoModal();
    // Nothing runs destructors from here on: the socket file goes now.
    instance.Close();
    // The window has closed: the program ends now. A worker may still be blocked in a call
    // carried over to the window, so no destructor runs that could wait on it.
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
  }
}

#include "app/command_line.h"
#include "app/tovian_app.h"
#include "app/translations.h"

int main(int argc, char** argv) {
  // The user's language, for everything the program says from here on.
  (void)UseLanguage(EnvironmentLanguage());
  // Answered before the application object exists, so they work without a display. Qt's own
  // options are passed over here and taken by the application object below.
  const CommandLine commandLine = ParseCommandLine(argc, argv);
  if (commandLine.action != CommandLineAction::kRunWizard) {
    return AnswerCommandLine(commandLine);
  }
  CTovianApp application(argc, argv);
  application.InitInstance();
}

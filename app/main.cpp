#include "app/command_line.h"
#include "app/tovian_app.h"
#include "app/translations.h"

int main(int argc, char** argv) {
  // The user's language, for everything the program says from here on.
  (void)UseLanguage(EnvironmentLanguage());
  // Answered before the application object exists, so they work without a display.
  const CommandLineAction action = ParseCommandLine(argc, argv);
  if (action != CommandLineAction::kRunWizard) {
    return AnswerCommandLine(action);
  }
  CTovianApp application(argc, argv);
  application.InitInstance();
}

// The application object made after the program chose the user's language speaks it in Qt's
// own texts too: the buttons of message boxes and the edit boxes' menus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include "app/tovian_app.h"
#include "app/translations.h"

namespace {

TEST(StartLanguage, TheApplicationMadeAfterTheLanguageWasChosenTakesQtsOwnTextsInIt) {
  ASSERT_EQ(UseLanguage(QStringLiteral("de")), QStringLiteral("de"));
  int argc = 1;
  char name[] = "vq7310-upgrade";
  char* argv[] = {name, nullptr};
  CTovianApp application(argc, argv);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Abbrechen");
  EXPECT_EQ(ProgramLanguage(), QStringLiteral("de"));
}

}  // namespace

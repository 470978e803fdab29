// The program in the user's language (platform/user_language.h chooses it): the program's own
// catalog, carried in the program (:/i18n/vq7310-upgrade_<language>.qm), becomes the text
// lookup of platform/translation.h; Qt's catalog of its own texts (the buttons of message
// boxes, the edit boxes' menus), qtbase_<language>.qm from Qt's translations folder, is
// installed into the application; and the help pages come from :/help/<language>/ where the
// language has them. English needs no catalog: the texts are written in it.
//
// GUI thread only (the lookup it installs may be used from any thread).
#pragma once

#include <QString>
#include <QStringList>

// The languages the program carries catalogs for, besides English.
[[nodiscard]] QStringList ShippedLanguages();

// Puts the program into `language` ("en", or one of ShippedLanguages()): its own catalog as
// the text lookup and, once the application object exists, Qt's catalog too. Any other
// language is English. Needs no application object, so the command line and the message
// that no display could be opened speak it too. Returns the language the program now speaks.
QString UseLanguage(const QString& language);

// Qt's own texts in the program's language, where Qt has them, and none in English: for the
// application object made after UseLanguage. Does nothing while there is no application object.
void InstallQtCatalog();

// The language the environment asks for, as UseLanguage takes it.
[[nodiscard]] QString EnvironmentLanguage();

// The language the program speaks now: "en" until UseLanguage chose another.
[[nodiscard]] QString ProgramLanguage();

// The resource path of a help page in the program's language: the page of the same name
// under :/help/<language>/ when there is one, else the English page itself.
[[nodiscard]] QString LocalizedHelpPath(const char* englishPath);

// A text of ours as the window shows it: in the program's language (Translate), as a QString.
[[nodiscard]] QString UiText(const char* english);

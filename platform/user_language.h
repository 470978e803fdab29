// The language the user reads, as desktop programs on this system take it from the
// environment: LANGUAGE, a list of languages by preference separated by colons, and the locale
// of messages, the first set of LC_ALL, LC_MESSAGES and LANG. LANGUAGE names the languages when
// it is set; otherwise the locale does. In the C locale (C or POSIX, or none set) LANGUAGE is
// not looked at: the program speaks English, the language it is written in. An unknown
// language is English too.
#pragma once

#include <string>
#include <vector>

struct LocaleEnvironment {
  const char* language;  // LANGUAGE; null or "" when not set
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
};

// The process's own environment.
[[nodiscard]] LocaleEnvironment ProcessLocaleEnvironment();

// The languages asked for, most wanted first: each as the environment names it without its
// encoding and modifier ("de_DE.UTF-8@euro" gives "de_DE"), followed by its language alone
// ("de"). Empty in the C locale; C.UTF-8 alone gives "C", which no catalog has.
[[nodiscard]] std::vector<std::string> WantedLanguages(const LocaleEnvironment& environment);

// The language the program speaks: the first wanted one that is "en" or one of `shipped` (the
// languages it has catalogs for); "en" when none is.
[[nodiscard]] std::string ChooseLanguage(const std::vector<std::string>& wanted,
                                         const std::vector<std::string>& shipped);

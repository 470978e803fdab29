#include "platform/user_language.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr char kSourceLanguage[] = "en";

bool IsSet(const char* value) {
  return value != nullptr && value[0] != '\0';
}

// The locale of messages: the first of LC_ALL, LC_MESSAGES and LANG that is set.
std::string MessagesLocale(const LocaleEnvironment& environment) {
  for (const char* value : {environment.lcAll, environment.lcMessages, environment.lang}) {
    if (IsSet(value)) {
      return value;
    }
  }
  return {};
}

// The C locale proper, in which LANGUAGE is not looked at. C.UTF-8 is not: it only sets the
// encoding, and LANGUAGE still names the languages.
bool IsCLocale(const std::string& locale) {
  return locale.empty() || locale == "C" || locale == "POSIX";
}

// "de_DE.UTF-8@euro" as "de_DE", then "de"; nothing for an empty name.
void AddLanguage(std::string name, std::vector<std::string>& languages) {
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty()) {
    return;
  }
  auto add = [&languages](const std::string& language) {
    if (std::find(languages.begin(), languages.end(), language) == languages.end()) {
      languages.push_back(language);
    }
  };
  add(name);
  if (const std::size_t region = name.find('_'); region != std::string::npos && region > 0) {
    add(name.substr(0, region));
  }
}

}  // namespace

LocaleEnvironment ProcessLocaleEnvironment() {
  return {std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
          std::getenv("LANG")};
}

std::vector<std::string> WantedLanguages(const LocaleEnvironment& environment) {
  const std::string locale = MessagesLocale(environment);
  std::vector<std::string> languages;
  if (IsCLocale(locale)) {
    return languages;
  }
  if (!IsSet(environment.language)) {
    AddLanguage(locale, languages);
    return languages;
  }
  const std::string list = environment.language;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(':', start), list.size());
    AddLanguage(list.substr(start, end - start), languages);
    start = end + 1;
  }
  return languages;
}

std::string ChooseLanguage(const std::vector<std::string>& wanted,
                           const std::vector<std::string>& shipped) {
  for (const std::string& language : wanted) {
    if (language == kSourceLanguage ||
        std::find(shipped.begin(), shipped.end(), language) != shipped.end()) {
      return language;
    }
  }
  return kSourceLanguage;
}

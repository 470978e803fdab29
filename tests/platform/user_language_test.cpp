/*
 * Checks in one table how the program's language follows from four environment values.
 * WantedLanguages turns the values into an ordered list of candidates, and ChooseLanguage picks
 * one of them given the shipped catalogs. Each row states both results, so a failure shows which
 * of the two steps differs.
 */
#include "platform/user_language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LanguageCase {
  const char* name;
  // A null pointer is an unset variable, and an empty string counts the same. Of the last three
  // the first with a value decides: null, "", fr_FR.UTF-8, de_DE.UTF-8 gives fr_FR.
  LocaleEnvironment environment;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
  // Best first, without encoding or modifier, a regional form followed by its bare language:
  // de_DE.UTF-8 gives de_DE, then de.
  std::vector<std::string> wanted;
  // English needs no catalog: en_GB, en, de gives en although only German is offered. It is also
  // the result when nothing matches.
  std::string spoken;  // with a German catalog shipped
};
// GoogleTest finds this by argument lookup and shows the row's name in a failure instead of its
// raw bytes.
void PrintTo(const LanguageCase& c, std::ostream* out) {
  *out << c.name;
}

class UserLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(UserLanguage, IsTakenFromTheEnvironmentAsDesktopProgramsTakeIt) {
  const LanguageCase& c = GetParam();
  const std::vector<std::string> wanted = WantedLanguages(c.environment);
  EXPECT_EQ(wanted, c.wanted);
  EXPECT_EQ(ChooseLanguage(wanted, {"de"}), c.spoken);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, UserLanguage,
    ::testing::Values(
        LanguageCase{"NothingSetIsEnglish", {nullptr, nullptr, nullptr, nullptr}, {}, "en"},
        LanguageCase{
            "LangAlone", {nullptr, nullptr, nullptr, "de_DE.UTF-8"}, {"de_DE", "de"}, "de"},
        LanguageCase{
            "LanguageBeforeTheLocale", {"de", nullptr, nullptr, "en_US.UTF-8"}, {"de"}, "de"},
        LanguageCase{"LanguageListedInOrderAnUnknownOneSkipped",
                     {"fr_FR:de_AT", nullptr, nullptr, "en_US.UTF-8"},
                     {"fr_FR", "fr", "de_AT", "de"},
                     "de"},
        LanguageCase{"EnglishFirstInTheListWins",
                     {"en_GB:de", nullptr, nullptr, "de_DE.UTF-8"},
                     {"en_GB", "en", "de"},
                     "en"},
        LanguageCase{"EmptyEntriesOfTheListAreSkipped",
                     {":de::", nullptr, nullptr, "en_US.UTF-8"},
                     {"de"},
                     "de"},
        LanguageCase{"AnEmptyLanguageLeavesItToTheLocale",
                     {"", nullptr, nullptr, "de_DE.UTF-8"},
                     {"de_DE", "de"},
                     "de"},
        LanguageCase{"LcAllBeforeLcMessagesBeforeLang",
                     {nullptr, "de_CH.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8"},
                     {"de_CH", "de"},
                     "de"},
        LanguageCase{"LcMessagesBeforeLang",
                     {nullptr, "", "fr_FR.UTF-8", "de_DE.UTF-8"},
                     {"fr_FR", "fr"},
                     "en"},
        LanguageCase{"TheModifierIsDropped",
                     {nullptr, nullptr, nullptr, "de_DE.ISO-8859-15@euro"},
                     {"de_DE", "de"},
                     "de"},
        // In the C locale the program speaks as it is written, whatever LANGUAGE says.
        LanguageCase{"TheCLocaleIgnoresLanguage", {"de", "C", nullptr, "de_DE.UTF-8"}, {}, "en"},
        LanguageCase{"PosixIgnoresLanguage", {"de", nullptr, nullptr, "POSIX"}, {}, "en"},
        LanguageCase{"NoLocaleIgnoresLanguage", {"de", nullptr, nullptr, nullptr}, {}, "en"},
        // C.UTF-8 only names an encoding: LANGUAGE still counts, and alone it is English.
        LanguageCase{"CUtf8WithLanguage", {"de", nullptr, nullptr, "C.UTF-8"}, {"de"}, "de"},
        LanguageCase{"CUtf8Alone", {nullptr, "C.UTF-8", nullptr, nullptr}, {"C"}, "en"},
        LanguageCase{"AnUnknownLanguageIsEnglish",
                     {nullptr, nullptr, nullptr, "ja_JP.UTF-8"},
                     {"ja_JP", "ja"},
                     "en"}),
    [](const ::testing::TestParamInfo<LanguageCase>& param) {
      // This becomes part of the test's name, so a row's name must be unique and hold only
      // letters, digits or underscores.
      return std::string(param.param.name);
    });

}  // namespace

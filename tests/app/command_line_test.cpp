// The built program's command line: --help, --version, Qt's own options and anything else,
// answered without a display (the cases run with neither DISPLAY nor WAYLAND_DISPLAY, where the
// window would end with the no-display message).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/child_process.h"

namespace {

// Where the program writes its answer; the other stream stays empty.
enum class Stream { kOut, kErr };

// One command line with the exit code and the stream its answer must use. The parts are looked for
// one by one, so their order and the text between them are free.
struct ArgumentCase {
  const char* name;
  std::vector<std::string> arguments;
  int exitCode;
  Stream stream;
  std::vector<std::string> parts;  // each is in the answer
};

void PrintTo(const ArgumentCase& c, std::ostream* out) {
  *out << c.name;
}

const std::vector<std::string> kUsage = {"Usage: vq7310-upgrade [--help | --version]",
                                         "-platform NAME",
                                         "UDP 4444",
                                         "224.0.1.149",
                                         "UDP 5200",
                                         "TCP 80"};

const ArgumentCase kArgumentCases[] = {
    {"help_prints_the_usage_to_standard_output_and_exits_0", {"--help"}, 0, Stream::kOut, kUsage},
    {"version_prints_the_program_and_the_carried_firmware_and_exits_0",
     {"--version"},
     0,
     Stream::kOut,
     {"vq7310-upgrade " VQ7310_VERSION "\nFirmware Version: 0.3.19 for VQ7310\n"}},
    {"an_unknown_option_is_named_before_the_usage_and_exits_2",
     {"--frobnicate"},
     2,
     Stream::kErr,
     {"vq7310-upgrade: unknown option --frobnicate\nUsage: vq7310-upgrade"}},
    {"an_argument_that_is_no_option_is_named_the_same_way",
     {"192.168.1.20"},
     2,
     Stream::kErr,
     {"vq7310-upgrade: unexpected argument 192.168.1.20\nUsage: vq7310-upgrade"}},
    {"help_with_a_further_argument_is_refused",
     {"--help", "extra"},
     2,
     Stream::kErr,
     {"unexpected argument extra\n", "Usage: vq7310-upgrade"}},
    {"help_and_version_together_are_refused",
     {"--help", "--version"},
     2,
     Stream::kErr,
     {"vq7310-upgrade: --version cannot be given with another --help or --version\n"}},
    {"a_single_dash_option_qt_does_not_take_is_refused",
     {"-h"},
     2,
     Stream::kErr,
     {"unknown option -h\n"}},
    // Qt's own options are left for Qt, with their values, in either form.
    {"qt_platform_and_reverse_are_taken_with_version",
     {"-platform", "offscreen", "-reverse", "--version"},
     0,
     Stream::kOut,
     {"vq7310-upgrade " VQ7310_VERSION "\n"}},
    {"qt_options_with_two_dashes_and_an_equals_sign_are_taken_with_help",
     {"--platform", "xcb", "-style=Fusion", "--style", "Fusion", "-qwindowgeometry", "640x480",
      "--help"},
     0,
     Stream::kOut,
     kUsage},
    {"a_qt_option_that_lacks_its_value_is_named",
     {"--version", "-platform"},
     2,
     Stream::kErr,
     {"vq7310-upgrade: option -platform needs a value\n"}},
};

class CommandLineTest : public testing::TestWithParam<ArgumentCase> {};

TEST_P(CommandLineTest, TheProgramAnswersWithoutADisplay) {
  const ArgumentCase& c = GetParam();
  std::vector<std::string> arguments = {VQ7310_PROGRAM};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  // The first list is set, the second removed. Qt's xcb platform needs an X display, so a program
  // that went on to its window instead of answering could not open it. RunChild adds the C locale,
  // which keeps the expected texts English.
  const ChildResult result =
      RunChild(arguments, {{"QT_QPA_PLATFORM=xcb"}, {"DISPLAY", "WAYLAND_DISPLAY"}});

  // A child that could not be started, or was still running after 20 seconds and was ended, shows
  // here as -1.
  EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
  const std::string& answer = c.stream == Stream::kOut ? result.out : result.err;
  const std::string& other = c.stream == Stream::kOut ? result.err : result.out;
  for (const std::string& part : c.parts) {
    EXPECT_NE(answer.find(part), std::string::npos) << part << "\nin:\n" << answer;
  }
  EXPECT_EQ(other, "");
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest, testing::ValuesIn(kArgumentCases),
                         [](const testing::TestParamInfo<ArgumentCase>& param) {
                           return std::string(param.param.name);
                         });

// What the program says before it has a window, in the language the environment asks for.
struct LanguageCase {
  const char* name;
  // An entry replaces the child's default of the same name. "LC_ALL=" thus drops C.UTF-8 and lets
  // LANG decide, while LANGUAGE stays empty unless a case names it.
  std::vector<std::string> environment;
  std::vector<std::string> arguments;
  std::string start;  // how its answer begins
};

void PrintTo(const LanguageCase& c, std::ostream* out) {
  *out << c.name;
}

// With LANG=en_US.UTF-8 and LANGUAGE=fr:de the wanted languages are fr, then de: the locale only
// has to be other than C, and en_US is not a candidate. French is passed over for want of a
// catalog, and German is taken. With LC_ALL=C the list is empty before LANGUAGE is read, so
// English remains. The last case gives no argument, so the program gets as far as needing a
// display.
const LanguageCase kLanguageCases[] = {
    {"the_locale_asks_for_german",
     {"LC_ALL=", "LANG=de_DE.UTF-8"},
     {"--help"},
     "Aufruf: vq7310-upgrade [--help | --version]\n"},
    {"language_asks_for_german_before_the_locale",
     {"LC_ALL=", "LANG=en_US.UTF-8", "LANGUAGE=fr:de"},
     {"--help"},
     "Aufruf: vq7310-upgrade"},
    {"the_c_locale_stays_english_whatever_language_says",
     {"LC_ALL=C", "LANGUAGE=de"},
     {"--help"},
     "Usage: vq7310-upgrade [--help | --version]\n"},
    {"a_language_without_a_catalog_is_english",
     {"LC_ALL=", "LANG=ja_JP.UTF-8"},
     {"--help"},
     "Usage: vq7310-upgrade"},
    {"no_display_is_said_in_german_too",
     {"LC_ALL=de_DE.UTF-8"},
     {},
     "vq7310-upgrade: Dieses Programm braucht eine grafische Anzeige"},
};

class CommandLineLanguageTest : public testing::TestWithParam<LanguageCase> {};

TEST_P(CommandLineLanguageTest, TheProgramSpeaksTheLanguageOfTheEnvironment) {
  const LanguageCase& c = GetParam();
  std::vector<std::string> arguments = {VQ7310_PROGRAM};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  std::vector<std::string> environment = {"QT_QPA_PLATFORM=xcb"};
  environment.insert(environment.end(), c.environment.begin(), c.environment.end());
  const ChildResult result = RunChild(arguments, {environment, {"DISPLAY", "WAYLAND_DISPLAY"}});
  // The streams are joined because these cases are about the language only, not about where the
  // answer goes.
  const std::string answer = result.out + result.err;
  // Searching backwards from position 0 can match only at the very start, so the result is 0
  // exactly when the answer begins with the expected text.
  EXPECT_EQ(answer.rfind(c.start, 0), 0u) << answer;
}

INSTANTIATE_TEST_SUITE_P(Languages, CommandLineLanguageTest, testing::ValuesIn(kLanguageCases),
                         [](const testing::TestParamInfo<LanguageCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace

// The command line: the wizard takes --help and --version, answered without a display before
// the application object is made, and the options every Qt program takes, left for Qt.
#pragma once

enum class CommandLineAction { kRunWizard, kPrintHelp, kPrintVersion, kUsageError };

// What is wrong with a command line that is a usage error.
enum class UsageFault { kNone, kUnknownOption, kUnexpectedArgument, kMissingValue, kTwoRequests };

struct CommandLine {
  CommandLineAction action = CommandLineAction::kRunWizard;
  UsageFault fault = UsageFault::kNone;
  const char* badArgument = nullptr;  // the argument the fault is about, as it was given
};

// What the arguments ask for. Qt's own options (-platform NAME, -style NAME, -reverse, ...,
// also written with two dashes) are passed over with their values: Qt takes them when the
// application object is made. Of what is left, nothing runs the wizard; one --help or one
// --version prints; anything else is a usage error, with the argument it is about.
[[nodiscard]] CommandLine ParseCommandLine(int argc, char** argv);

// Prints what the command line asks for (help and version to standard output; after an error
// the fault and the usage to standard error) and returns the exit code: 0, or 2 after a usage
// error.
[[nodiscard]] int AnswerCommandLine(const CommandLine& commandLine);

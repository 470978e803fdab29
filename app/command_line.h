// The command line: the wizard takes no arguments but --help and --version, and answers them
// without a display, before the application object is made.
#pragma once

enum class CommandLineAction { kRunWizard, kPrintHelp, kPrintVersion, kUsageError };

// What the arguments ask for: nothing but the program's name runs the wizard; one --help or
// one --version prints; anything else is a usage error.
[[nodiscard]] CommandLineAction ParseCommandLine(int argc, char** argv);

// Prints what the action asks for (help and version to standard output, the usage after an
// error to standard error) and returns the exit code: 0, or 2 after a usage error.
[[nodiscard]] int AnswerCommandLine(CommandLineAction action);

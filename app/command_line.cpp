/*
 * Sorts the arguments into one action, then answers it in text. AnswerCommandLine takes what
 * ParseCommandLine returned, prints, flushes and gives the exit code. Running the wizard prints
 * nothing and also gives 0, so a caller must tell it from help and version by the action, not by
 * the code.
 */
#include "app/command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/app_texts.h"
#include "platform/program_info.h"
#include "platform/translation.h"

namespace {
constexpr int kUsageErrorExitCode = 2;
}  // namespace

CommandLineAction ParseCommandLine(int argc, char** argv) {
  if (argc <= 1) {
    return CommandLineAction::kRunWizard;
  }
  // The count must be exactly 2, so "--help --version" is a usage error, as is "--help" given
  // twice.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    return CommandLineAction::kPrintHelp;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    return CommandLineAction::kPrintVersion;
  }
  return CommandLineAction::kUsageError;
}

int AnswerCommandLine(CommandLineAction action) {
  switch (action) {
    case CommandLineAction::kRunWizard:
      return 0;
    case CommandLineAction::kPrintHelp:
      std::fprintf(stdout, Translate(kUsageFormat), ProgramName());
      break;
    case CommandLineAction::kPrintVersion: {
      std::uint16_t parts[4] = {};
      // Zero means the version was found; the parts are printed only then.
      if (ProgramVersion(parts) == 0) {
        std::fprintf(stdout, kVersionFormat, ProgramName(), static_cast<unsigned>(parts[0]),
                     static_cast<unsigned>(parts[1]), static_cast<unsigned>(parts[2]),
                     static_cast<unsigned>(parts[3]));
      } else {
        std::fprintf(stdout, Translate(kVersionUnknownFormat), ProgramName());
      }
      break;
    }
    case CommandLineAction::kUsageError:
      std::fprintf(stderr, Translate(kUsageFormat), ProgramName());
      std::fflush(nullptr);
      return kUsageErrorExitCode;
  }
  std::fflush(nullptr);
  return 0;
}

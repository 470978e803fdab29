#include "app/command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/app_texts.h"
#include "link/firmware_images.h"
#include "platform/program_info.h"
#include "platform/translation.h"

namespace {

constexpr int kUsageErrorExitCode = 2;

// The options QGuiApplication and QApplication take from every program's command line, each
// with one dash (Qt also takes them with two). Those that take a value take the next argument;
// -style and -stylesheet also take it after an equals sign, -qmljsdebugger only so.
constexpr const char* kQtValueOptions[] = {
    "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",
    "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-session",
    "-display",         "-geometry",           "-title",         "-icon",
    "-style",           "-stylesheet",
};
constexpr const char* kQtFlagOptions[] = {"-reverse", "-widgetcount", "-nograb", "-dograb",
                                          "-testability"};
constexpr const char* kQtJoinedValueOptions[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

bool IsOneOf(const char* option, const char* const* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (std::strcmp(option, names[i]) == 0) return true;
  }
  return false;
}

bool StartsWithOneOf(const char* option, const char* const* prefixes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (std::strncmp(option, prefixes[i], std::strlen(prefixes[i])) == 0) return true;
  }
  return false;
}

CommandLine UsageError(UsageFault fault, const char* argument) {
  return CommandLine{CommandLineAction::kUsageError, fault, argument};
}

int PrintVersion() {
  std::uint16_t parts[4] = {};
  if (ProgramVersion(parts) == 0) {
    std::fprintf(stdout, kVersionFormat, ProgramName(), static_cast<unsigned>(parts[0]),
                 static_cast<unsigned>(parts[1]), static_cast<unsigned>(parts[2]),
                 static_cast<unsigned>(parts[3]));
  } else {
    std::fprintf(stdout, Translate(kVersionUnknownFormat), ProgramName());
  }
  // The carried firmware, worded as the About box words it; a program that carries none (which
  // a built one always does) prints the one line.
  if (LoadFirmwareImages(nullptr) == 0 && g_carriedImage.versionText[0] != '\0') {
    std::fprintf(stdout, Translate(kAboutFirmwareVersionFormat), g_carriedImage.versionText);
    std::fputc('\n', stdout);
  }
  return 0;
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine result;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "--version") == 0) {
      if (result.action != CommandLineAction::kRunWizard) {
        return UsageError(UsageFault::kTwoRequests, argument);
      }
      result.action = std::strcmp(argument, "--help") == 0 ? CommandLineAction::kPrintHelp
                                                           : CommandLineAction::kPrintVersion;
      continue;
    }
    if (argument[0] != '-' || argument[1] == '\0') {
      return UsageError(UsageFault::kUnexpectedArgument, argument);
    }
    // Qt reads "--platform" as "-platform".
    const char* option = argument[1] == '-' ? argument + 1 : argument;
    if (IsOneOf(option, kQtFlagOptions, std::size(kQtFlagOptions)) ||
        StartsWithOneOf(option, kQtJoinedValueOptions, std::size(kQtJoinedValueOptions))) {
      continue;
    }
    if (IsOneOf(option, kQtValueOptions, std::size(kQtValueOptions))) {
      if (i + 1 >= argc) {
        return UsageError(UsageFault::kMissingValue, argument);
      }
      ++i;
      continue;
    }
    return UsageError(UsageFault::kUnknownOption, argument);
  }
  return result;
}

int AnswerCommandLine(const CommandLine& commandLine) {
  switch (commandLine.action) {
    case CommandLineAction::kRunWizard:
      return 0;
    case CommandLineAction::kPrintHelp:
      std::fprintf(stdout, Translate(kUsageFormat), ProgramName());
      break;
    case CommandLineAction::kPrintVersion:
      (void)PrintVersion();
      break;
    case CommandLineAction::kUsageError: {
      const char* faultFormat = nullptr;
      switch (commandLine.fault) {
        case UsageFault::kUnknownOption:
          faultFormat = kUnknownOptionFormat;
          break;
        case UsageFault::kUnexpectedArgument:
          faultFormat = kUnexpectedArgumentFormat;
          break;
        case UsageFault::kMissingValue:
          faultFormat = kMissingValueFormat;
          break;
        case UsageFault::kTwoRequests:
          faultFormat = kTwoRequestsFormat;
          break;
        case UsageFault::kNone:
          break;
      }
      if (faultFormat != nullptr && commandLine.badArgument != nullptr) {
        std::fprintf(stderr, Translate(faultFormat), ProgramName(), commandLine.badArgument);
      }
      std::fprintf(stderr, Translate(kUsageFormat), ProgramName());
      std::fflush(nullptr);
      return kUsageErrorExitCode;
    }
  }
  std::fflush(nullptr);
  return 0;
}

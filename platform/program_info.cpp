/*
 * Supplies the program's name, taken from its executable's path, and its version, taken from
 * constants.
 */
#include "platform/program_info.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "platform/program_version.h"

const char* ProgramName() {
  // Worked out on the first call only; the result points to static storage, so callers may keep
  // it.
  static const char* const name = [] {
    static char buffer[PATH_MAX] = {};
    // readlink adds no terminator, so one byte is held back for it.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
      return "vq7310-upgrade";
    }
    buffer[length] = '\0';
    // An executable replaced or removed while the program runs reads back with this behind
    // its path.
    constexpr char kDeletedSuffix[] = " (deleted)";
    // Ten characters without the terminator: "/opt/tool (deleted)" is cut back to "/opt/tool".
    constexpr ssize_t kSuffixLength = sizeof kDeletedSuffix - 1;
    if (length > kSuffixLength &&
        std::strcmp(buffer + length - kSuffixLength, kDeletedSuffix) == 0) {
      buffer[length - kSuffixLength] = '\0';
    }
    const char* slash = std::strrchr(buffer, '/');
    return slash != nullptr ? slash + 1 : static_cast<const char*>(buffer);
  }();
  return name;
}

int ProgramVersion(std::uint16_t parts[4]) {
  parts[0] = kProgramVersionMajor;
  parts[1] = kProgramVersionMinor;
  parts[2] = kProgramVersionPatch;
  parts[3] = kProgramVersionTweak;
  return 0;
}

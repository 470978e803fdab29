// The program's own name and version.
#pragma once

#include <cstdint>

// The executable's base file name (the command's name in what it prints on a terminal).
[[nodiscard]] const char* ProgramName();

// The program's four-part version (from the project version). 0, or -1 when unknown.
[[nodiscard]] int ProgramVersion(std::uint16_t parts[4]);

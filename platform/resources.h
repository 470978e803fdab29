// Resources carried inside the executable (the firmware images), found by type name and number
// as a resource look-up does. The bytes are read-only and stay valid for the whole run.
#pragma once

#include <cstdint>

struct ProgramResource {
  const char* type;  // type name, matched without regard to letter case
  int number;
  const unsigned char* data;  // null when the resource cannot be loaded
  std::int32_t size;
};

// The resource of that type and number, or null when the program has none.
[[nodiscard]] const ProgramResource* FindProgramResource(const char* type, int number);

// For tests: replace the program's resource table (null restores the built-in one).
void SetProgramResourcesForTesting(const ProgramResource* table, int count);

/*
 * Looks up data built into the executable by type name and number. The image's length is the
 * distance between two symbols, so BuiltInImage fills it into a copy of the table's first row, and
 * FindProgramResource serves that copy. A table set for tests replaces the built-in entries
 * entirely, even when it has no match.
 */
#include "platform/resources.h"

#include <strings.h>

#include <atomic>

// The carried image, placed in the executable by embedded_image.S.
extern "C" const unsigned char vq7310_image_start[];
extern "C" const unsigned char vq7310_image_end[];

namespace {

// Two blanks, as the two firmware resources the program carries but never loads.
constexpr unsigned char kTwoBlanks[] = {' ', ' '};

const ProgramResource kBuiltInResources[] = {
    {"K9RFIRMWARE", 182, vq7310_image_start, 0},  // size filled in below
    {"K9RFIRMWAREM", 183, kTwoBlanks, 2},
    {"K9RFIRMWAREH", 184, kTwoBlanks, 2},
};

ProgramResource BuiltInImage() {
  ProgramResource image = kBuiltInResources[0];
  image.size = static_cast<std::int32_t>(vq7310_image_end - vq7310_image_start);
  return image;
}

std::atomic<const ProgramResource*> g_testTable{nullptr};
std::atomic<int> g_testCount{0};

}  // namespace

const ProgramResource* FindProgramResource(const char* type, int number) {
  if (type == nullptr) {
    return nullptr;
  }
  if (const ProgramResource* table = g_testTable.load(); table != nullptr) {
    const int count = g_testCount.load();
    for (int i = 0; i < count; ++i) {
      if (table[i].number == number && strcasecmp(table[i].type, type) == 0) {
        return &table[i];
      }
    }
    return nullptr;
  }
  // Static, so that the pointer handed out outlives the call.
  static const ProgramResource image = BuiltInImage();
  if (image.number == number && strcasecmp(image.type, type) == 0) {
    return &image;
  }
  for (const ProgramResource& entry : kBuiltInResources) {
    // The first row still has size 0 and was already compared through its completed copy.
    if (&entry != &kBuiltInResources[0] && entry.number == number &&
        strcasecmp(entry.type, type) == 0) {
      return &entry;
    }
  }
  return nullptr;
}

void SetProgramResourcesForTesting(const ProgramResource* table, int count) {
  // The count goes in first, so a look-up that sees the new table also sees its count. The table
  // is not copied and must outlive its use.
  g_testCount.store(table == nullptr ? 0 : count);
  g_testTable.store(table);
}

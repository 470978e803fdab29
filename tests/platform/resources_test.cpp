/*
 * Pins down the resources built into the program and what the program reports about itself.
 * Lookups go by type and number against a process-wide table that a test can swap, and the
 * fixtures reset it before and after a test. The last test needs a second process, since it
 * deletes the executable while that is running.
 */
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/program_info.h"
#include "tests/platform/platform_test_support.h"

namespace {

class ProgramResources : public PlatformTest {};
class ProgramInfo : public PlatformTest {};

}  // namespace

TEST_F(ProgramResources, TheCarriedImageIsFoundByItsTypeInAnyLetterCase) {
  const ProgramResource* image = FindProgramResource("K9rFirmware", 182);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size, 465352);
  ASSERT_NE(image->data, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(image->data) + 36, "0.3.19");
  // The text takes bytes 36 to 41, and the rest of its field, bytes 42 to 51, must be zero.
  for (int offset = 36 + 6; offset < 52; ++offset) {
    EXPECT_EQ(image->data[offset], 0) << "offset " << offset;
  }
  // Comparing pointers shows that both spellings reach the same entry, not just equal contents.
  EXPECT_EQ(FindProgramResource("k9rfirmware", 182), image);
}

TEST_F(ProgramResources, TheOtherFirmwareResourcesHoldTwoBlanksAndUnknownOnesAreMissing) {
  const ProgramResource* second = FindProgramResource("K9RFIRMWAREM", 183);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->size, 2);
  EXPECT_EQ(std::memcmp(second->data, "  ", 2), 0);
  // Type and number must match the same entry: this type exists with 182, and 183 exists under
  // another type.
  EXPECT_EQ(FindProgramResource("K9rFirmware", 183), nullptr);
  EXPECT_EQ(FindProgramResource("HELP1", 140), nullptr);
}

TEST_F(ProgramResources, ATestTableReplacesTheBuiltInOneUntilRestored) {
  static const unsigned char bytes[] = {1, 2, 3};
  const ProgramResource table[] = {{"K9RFIRMWARE", 182, bytes, 3}};
  SetProgramResourcesForTesting(table, 1);
  ASSERT_NE(FindProgramResource("K9rFirmware", 182), nullptr);
  EXPECT_EQ(FindProgramResource("K9rFirmware", 182)->size, 3);
  SetProgramResourcesForTesting(nullptr, 0);
  EXPECT_EQ(FindProgramResource("K9rFirmware", 182)->size, 465352);
}

TEST_F(ProgramInfo, TheNameIsTheExecutablesBaseNameAndTheVersionHasFourParts) {
  EXPECT_STREQ(ProgramName(), "platform_test");
  std::uint16_t parts[4] = {};
  EXPECT_EQ(ProgramVersion(parts), 0);
  EXPECT_EQ(parts[0], 1);
}

TEST_F(ProgramInfo, TheNameStaysTheBaseNameWhenTheExecutableIsRemovedWhileItRuns) {
  char folder[] = "/tmp/vq7310-name-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string copy = std::string(folder) + "/vq7310-upgrade";
  std::filesystem::copy_file(VQ7310_PROGRAM_NAME_PROBE, copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);

  // The probe's standard output is the handshake: its "ready" line shows that it is running, so
  // the file can go. It polls for the removal up to 500 times, 10 ms apart, and then prints its
  // name. On Linux the link /proc/self/exe gains " (deleted)" at that point, which must not show
  // up in the name.
  std::FILE* probe = popen(copy.c_str(), "r");
  ASSERT_NE(probe, nullptr);
  char line[256] = {};
  const bool ready = std::fgets(line, sizeof line, probe) != nullptr;
  std::filesystem::remove(copy);
  const bool named = ready && std::fgets(line, sizeof line, probe) != nullptr;
  // The probe is reaped and the folder removed before the ASSERT below, which would otherwise
  // leave both behind on a failure.
  EXPECT_EQ(pclose(probe), 0);
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(named);
  EXPECT_STREQ(line, "vq7310-upgrade\n");
}

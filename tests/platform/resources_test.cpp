#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/program_info.h"

TEST(ProgramResources, TheCarriedImageIsFoundByItsTypeInAnyLetterCase) {
  const ProgramResource* image = FindProgramResource("K9rFirmware", 182);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size, 465352);
  ASSERT_NE(image->data, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(image->data) + 36, "0.3.19");
  for (int offset = 36 + 6; offset < 52; ++offset) {
    EXPECT_EQ(image->data[offset], 0) << "offset " << offset;
  }
  EXPECT_EQ(FindProgramResource("k9rfirmware", 182), image);
}

TEST(ProgramResources, TheOtherFirmwareResourcesHoldTwoBlanksAndUnknownOnesAreMissing) {
  const ProgramResource* second = FindProgramResource("K9RFIRMWAREM", 183);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->size, 2);
  EXPECT_EQ(std::memcmp(second->data, "  ", 2), 0);
  EXPECT_EQ(FindProgramResource("K9rFirmware", 183), nullptr);
  EXPECT_EQ(FindProgramResource("HELP1", 140), nullptr);
}

TEST(ProgramResources, ATestTableReplacesTheBuiltInOneUntilRestored) {
  static const unsigned char bytes[] = {1, 2, 3};
  const ProgramResource table[] = {{"K9RFIRMWARE", 182, bytes, 3}};
  SetProgramResourcesForTesting(table, 1);
  ASSERT_NE(FindProgramResource("K9rFirmware", 182), nullptr);
  EXPECT_EQ(FindProgramResource("K9rFirmware", 182)->size, 3);
  SetProgramResourcesForTesting(nullptr, 0);
  EXPECT_EQ(FindProgramResource("K9rFirmware", 182)->size, 465352);
}

TEST(ProgramInfo, TheNameIsTheExecutablesBaseNameAndTheVersionHasFourParts) {
  EXPECT_STREQ(ProgramName(), "platform_test");
  std::uint16_t parts[4] = {};
  EXPECT_EQ(ProgramVersion(parts), 0);
  EXPECT_EQ(parts[0], 1);
}

/*
 * Checks text translation through SetTextLookup, which installs a catalog function, and Translate,
 * which consults it. One of the two catalogs here counts its calls, so a test can tell a kept
 * translation from a fresh lookup. The installed lookup is shared by the whole process, so the
 * fixture takes it out again after each test.
 */
#include "platform/translation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_lookups{0};

// A catalog of two texts.
bool SmallCatalog(const char* english, std::string& translated) {
  ++g_lookups;
  if (std::strcmp(english, "Next >") == 0) {
    translated = "Weiter >";
    return true;
  }
  if (std::strcmp(english, "Version") == 0) {
    translated = "Version";
    return true;
  }
  return false;
}

bool OtherCatalog(const char* english, std::string& translated) {
  translated = std::string("other ") + english;
  return true;
}

class Translation : public ::testing::Test {
 protected:
  void TearDown() override { SetTextLookup(nullptr); }
};

TEST_F(Translation, WithoutALookupEveryTextIsItsEnglishSelf) {
  SetTextLookup(nullptr);
  const char* english = USER_TEXT("VQ7310", "Next >");
  EXPECT_EQ(Translate(english), english);
  EXPECT_STREQ(Translate(nullptr), "");
}

TEST_F(Translation, ATranslationIsFoundOnceAndStaysWhereItIsAfterAnotherLookup) {
  SetTextLookup(SmallCatalog);
  g_lookups = 0;
  const char* first = Translate("Next >");
  EXPECT_STREQ(first, "Weiter >");
  // Compares addresses, not text. Together with the count of 1 it shows that the second call was
  // answered without the catalog.
  EXPECT_EQ(Translate("Next >"), first);
  EXPECT_EQ(g_lookups, 1);

  SetTextLookup(OtherCatalog);
  EXPECT_STREQ(Translate("Next >"), "other Next >");
  // Whoever still holds the earlier translation reads it unchanged.
  EXPECT_STREQ(first, "Weiter >");
}

TEST_F(Translation, ATextTheCatalogLacksOrKeepsAsItIsIsGivenBackItselfAndNotKept) {
  SetTextLookup(SmallCatalog);
  g_lookups = 0;
  // A filled-in format, as the window receives it.
  const std::string filled = "Your computer's IP Address: 10.0.0.1";
  // The string is not changed in between, so c_str() gives the same address each time and the
  // caller's own pointer must come back.
  EXPECT_EQ(Translate(filled.c_str()), filled.c_str());
  EXPECT_EQ(Translate(filled.c_str()), filled.c_str());
  const char* same = "Version";
  EXPECT_EQ(Translate(same), same);
  // Two calls for the filled text and one for the unchanged text: neither result is remembered, so
  // the catalog is asked again.
  EXPECT_EQ(g_lookups, 3);
  EXPECT_EQ(Translate(""), std::string(""));
}

TEST_F(Translation, WorkersTranslateAtTheSameTime) {
  SetTextLookup(SmallCatalog);
  std::vector<std::thread> workers;
  std::atomic<int> wrong{0};
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&wrong] {
      for (int n = 0; n < 1000; ++n) {
        // One text the catalog has and one it lacks, so both paths run in four threads at once.
        if (std::strcmp(Translate("Next >"), "Weiter >") != 0 ||
            std::strcmp(Translate("Searching network ..."), "Searching network ...") != 0) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace

#include "link/firmware_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/link_texts.h"
#include "platform/resources.h"
#include "tests/link/link_test_support.h"
#include "wizard/testing/recording_window.h"
#include "wizard/window_sink.h"

namespace {

class ImageLoading : public ::testing::Test {
 protected:
  void SetUp() override { linktest::ResetLinkState(); }
  void TearDown() override { linktest::ResetLinkState(); }
  // What the load tells goes to the window, as at the program's start.
  RecordingWindow window_;
  WindowSink sink_{window_};
};

TEST_F(ImageLoading, TheCarriedImageAndItsVersionAreTaken) {
  EXPECT_EQ(LoadFirmwareImages(&sink_), 0);
  EXPECT_EQ(g_carriedImage.primary.size, 465352);
  EXPECT_EQ(g_carriedImage.primary.data, FindProgramResource("K9RFIRMWARE", 182)->data)
      << "not copied";
  EXPECT_STREQ(g_carriedImage.primaryVersion, "0.3.19");
  EXPECT_STREQ(g_carriedImage.versionText, "0.3.19");
  EXPECT_TRUE(SlotHoldsImage(g_carriedImage.primary));
  EXPECT_FALSE(SlotHoldsImage(g_carriedImage.alternate));
  EXPECT_FALSE(SlotHoldsImage(g_carriedImage.secondary));
  EXPECT_TRUE(window_.Messages().empty());
}

// An image of `size` bytes with `version` written at offset 36 (no NUL added).
std::vector<unsigned char> Image(std::size_t size, const std::string& version) {
  std::vector<unsigned char> bytes(size, 0xEE);
  for (std::size_t i = 0; i < version.size() && 36 + i < size; ++i) {
    bytes[36 + i] = static_cast<unsigned char>(version[i]);
  }
  // A zero ends the text where there is room; the filler 0xEE would otherwise read on as part of
  // the version. The 40-byte image gets none, so its reader has to stop at the image's end.
  if (36 + version.size() < size) bytes[36 + version.size()] = 0;
  return bytes;
}

struct LoadCase {
  const char* name;
  std::vector<unsigned char> bytes;
  bool missing;       // the program has no such resource
  bool withoutBytes;  // the resource is there but cannot be loaded
  std::int32_t size;  // the size the resource declares
  int result;
  std::vector<std::string> messages;
  const char* version;  // both texts; null: they keep "????" and empty
};
void PrintTo(const LoadCase& row, std::ostream* out) {
  *out << row.name;
}

class ImageResources : public ImageLoading, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ImageResources, AreLoadedOrReported) {
  const LoadCase& row = GetParam();
  const ProgramResource table[] = {{row.missing ? "K9RFIRMWAREM" : "K9RFIRMWARE",
                                    row.missing ? 183 : 182,
                                    row.withoutBytes ? nullptr : row.bytes.data(), row.size}};
  SetProgramResourcesForTesting(table, 1);
  EXPECT_EQ(LoadFirmwareImages(&sink_), row.result);
  EXPECT_EQ(window_.Messages(), row.messages);
  if (row.version != nullptr) {
    EXPECT_STREQ(g_carriedImage.primaryVersion, row.version);
    EXPECT_STREQ(g_carriedImage.versionText, row.version);
    EXPECT_EQ(g_carriedImage.primary.data, row.bytes.data());
    EXPECT_EQ(g_carriedImage.primary.size, row.size);
  } else {
    EXPECT_STREQ(g_carriedImage.primaryVersion, "");
    EXPECT_STREQ(g_carriedImage.versionText, "????");
    EXPECT_FALSE(SlotHoldsImage(g_carriedImage.primary));
  }
}

// A version that is empty or lies beyond the image is no error: the load returns 0 with empty
// texts. The 17 characters of "1.22.333.4444-rc5" are cut to 15. A null version marks the failing
// rows, where both texts keep their initial values.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageResources,
    ::testing::Values(
        LoadCase{"EmptyVersionText", Image(100, ""), false, false, 100, 0, {}, ""},
        LoadCase{"VersionTextLongerThanFifteenCharactersIsCut",
                 Image(100, "1.22.333.4444-rc5"),
                 false,
                 false,
                 100,
                 0,
                 {},
                 "1.22.333.4444-r"},
        LoadCase{"ImageShorterThanItsHeaderIsReadAsFarAsItGoes",
                 Image(40, "1.2.3.4"),
                 false,
                 false,
                 40,
                 0,
                 {},
                 "1.2."},
        LoadCase{"ImageThatEndsBeforeTheVersion", Image(20, ""), false, false, 20, 0, {}, ""},
        LoadCase{
            "NoImageResource", Image(100, "1.0"), true, false, 100, -1, {kNoImageText}, nullptr},
        LoadCase{
            "SizeZero", Image(100, "1.0"), false, false, 0, -1, {kImageSizeInvalidText}, nullptr},
        LoadCase{"ResourceThatCannotBeLoaded",
                 Image(100, "1.0"),
                 false,
                 true,
                 100,
                 -1,
                 {kImageLoadFailedText},
                 nullptr}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ImageLoading, AFailedLoadLeavesTheSizeWithoutData) {
  const ProgramResource table[] = {{"K9RFIRMWARE", 182, nullptr, 100}};
  SetProgramResourcesForTesting(table, 1);
  EXPECT_EQ(LoadFirmwareImages(&sink_), -1);
  EXPECT_EQ(g_carriedImage.primary.size, 100);
  EXPECT_EQ(g_carriedImage.primary.data, nullptr);
}

}  // namespace

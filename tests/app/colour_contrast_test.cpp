// Contrast ratios, and colours made readable on light and dark backgrounds.
#include "app/colour_contrast.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

TEST(ColourContrast, RatiosRunFromOneToTwentyOneWhicheverColourComesFirst) {
  // 21 is the ratio of white to black luminance with 0.05 added to each: (1 + 0.05) / (0 + 0.05).
  EXPECT_DOUBLE_EQ(ContrastRatio(Qt::black, Qt::white), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(Qt::white, Qt::black), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(QColor(80, 90, 100), QColor(80, 90, 100)), 1.0);
  // The grey that just misses reading on white, and the one that just reads.
  EXPECT_LT(ContrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), kReadableContrastRatio);
  // By the WCAG formula the two greys give about 4.48 and 4.54 on white, so one step of grey pins
  // the limit from both sides.
  EXPECT_GE(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), kReadableContrastRatio);
}

struct ReadableCase {
  const char* name;
  QColor colour;
  QColor background;
  bool kept;  // the colour reads already and comes back as it is
};

void PrintTo(const ReadableCase& c, std::ostream* out) {
  *out << c.name;
}

class ReadableOnTest : public testing::TestWithParam<ReadableCase> {};

TEST_P(ReadableOnTest, the_colour_reads_on_the_background_with_its_hue_kept) {
  const ReadableCase& c = GetParam();
  const QColor readable = ReadableOn(c.colour, c.background);
  EXPECT_GE(ContrastRatio(readable, c.background), kReadableContrastRatio)
      << readable.name().toStdString();
  if (c.kept) {
    // QColor's == compares the colour model too, so the colour must come back in the model it was
    // given in, not merely look the same.
    EXPECT_EQ(readable, c.colour);
  } else if (c.colour.hslSaturation() > 0 && readable != Qt::white && readable != Qt::black) {
    // Greys, white and black have no hue to compare, hence the condition above. The 2 degrees
    // leave room for rounding to whole colour values.
    EXPECT_NEAR(readable.toHsl().hslHue(), c.colour.toHsl().hslHue(), 2);
  }
}

// The mid grey leaves one way out: on 128 white reaches only about 3.9 and black about 5.3, so the
// colour has to get darker although it starts close to the background.
INSTANTIATE_TEST_SUITE_P(
    Colours, ReadableOnTest,
    testing::Values(
        ReadableCase{"dark_red_on_white", QColor(0xc0, 0, 0), Qt::white, true},
        ReadableCase{"dark_red_on_dark_grey", QColor(0xc0, 0, 0), QColor(30, 30, 32), false},
        ReadableCase{"green_on_dark_grey", QColor(0, 0x80, 0), QColor(30, 30, 32), false},
        ReadableCase{"blue_on_black", QColor(0, 0x30, 0xc0), Qt::black, false},
        ReadableCase{"yellow_on_white", QColor(0xff, 0xee, 0x00), Qt::white, false},
        ReadableCase{"grey_on_mid_grey", QColor(120, 120, 120), QColor(128, 128, 128), false}),
    [](const testing::TestParamInfo<ReadableCase>& param) { return param.param.name; });

}  // namespace

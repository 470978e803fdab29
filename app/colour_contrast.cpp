/*
 * Measures the contrast of two colours from their luminance and, where it is too low, walks one
 * colour's lightness towards white or black until it suffices.
 */
#include "app/colour_contrast.h"

#include <cmath>

namespace {

// Lightness steps between the colour and white or black.
constexpr int kLightnessSteps = 100;

double LinearChannel(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * LinearChannel(rgb.redF()) + 0.7152 * LinearChannel(rgb.greenF()) +
         0.0722 * LinearChannel(rgb.blueF());
}

double ContrastRatio(const QColor& first, const QColor& second) {
  const double a = RelativeLuminance(first);
  const double b = RelativeLuminance(second);
  return (std::fmax(a, b) + 0.05) / (std::fmin(a, b) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& background) {
  if (ContrastRatio(colour, background) >= kReadableContrastRatio) {
    return colour;
  }
  // Away from the background: towards white where white stands out more than black.
  const bool lighten = ContrastRatio(Qt::white, background) > ContrastRatio(Qt::black, background);
  const QColor hsl = colour.toHsl();
  // A grey has no hue and reports a negative one; 0 stands in for it, and at saturation 0 the hue
  // does not show.
  const float from = hsl.hslHueF() < 0 ? 0.0F : hsl.hslHueF();
  const float lightness = hsl.lightnessF();
  // White and black tie at a background luminance of about 0.179, where both reach about 4.58, so
  // the better end always passes 4.5.
  const float target = lighten ? 1.0F : 0.0F;
  for (int step = 1; step <= kLightnessSteps; ++step) {
    // From 0.4 towards white, step 50 gives 0.7. The first step that passes wins, which keeps the
    // change small.
    const float l = lightness + (target - lightness) * static_cast<float>(step) / kLightnessSteps;
    const QColor candidate = QColor::fromHslF(from, hsl.hslSaturationF(), l, hsl.alphaF()).toRgb();
    if (ContrastRatio(candidate, background) >= kReadableContrastRatio) {
      return candidate;
    }
  }
  return lighten ? QColor(Qt::white) : QColor(Qt::black);
}

// Colour contrast as readers see it: the relative luminance of a colour and the contrast ratio
// of two (from 1:1 to 21:1), and a colour made readable on a given background by changing its
// lightness only, so red stays red on a dark background as on a light one.
#pragma once

#include <QColor>

// Text reads at this ratio or above against its background.
inline constexpr double kReadableContrastRatio = 4.5;

// 0 for black to 1 for white, from the sRGB channels.
[[nodiscard]] double RelativeLuminance(const QColor& colour);
// (lighter + 0.05) / (darker + 0.05).
[[nodiscard]] double ContrastRatio(const QColor& first, const QColor& second);
// The colour itself when it reads on the background; else the same hue and saturation made
// lighter (on a dark background) or darker (on a light one) until it reads, white or black at
// the far end.
[[nodiscard]] QColor ReadableOn(const QColor& colour, const QColor& background);

// Dialog units, the one conversion for every window of the program (the main window, the help
// window, the About box, the password prompt): a horizontal unit is a quarter of the font's
// average character width, a vertical unit an eighth of its height, each rounded to the
// nearest pixel. And the room a window has on its screen: no window is larger than the
// screen's available area.
#pragma once

#include <QRect>
#include <QSize>

class QFont;
class QWidget;

struct DialogBaseUnits {
  int averageWidth;  // the width of "A".."Z" and "a".."z" over 52, rounded
  int height;
};

// The dialog units of a font, or of a window's font.
[[nodiscard]] DialogBaseUnits MeasureDialogUnits(const QFont& font);
[[nodiscard]] DialogBaseUnits DialogUnitsOf(const QWidget& window);

// value * numerator / denominator, rounded half away from zero.
[[nodiscard]] inline int RoundedMulDiv(int value, int numerator, int denominator) {
  const long long product = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : -((-product + half) / denominator));
}
[[nodiscard]] inline int DuToPixelsX(const DialogBaseUnits& units, int x) {
  return RoundedMulDiv(x, units.averageWidth, 4);
}
[[nodiscard]] inline int DuToPixelsY(const DialogBaseUnits& units, int y) {
  return RoundedMulDiv(y, units.height, 8);
}
[[nodiscard]] inline QRect DuToPixels(const DialogBaseUnits& units, int x, int y, int width,
                                      int height) {
  return {DuToPixelsX(units, x), DuToPixelsY(units, y), DuToPixelsX(units, width),
          DuToPixelsY(units, height)};
}

// A control's place in a window's design, in dialog units.
struct DuRect {
  int x, y, width, height;
};
[[nodiscard]] inline QRect DuToPixels(const DialogBaseUnits& units, const DuRect& du) {
  return DuToPixels(units, du.x, du.y, du.width, du.height);
}

// Pixel widths chosen for the 8-point dialog font the windows were designed with (an average
// character width of 6 pixels), scaled to these units.
inline constexpr int kDesignAverageWidth = 6;
[[nodiscard]] inline int ScaleDesignPixels(const DialogBaseUnits& units, int pixels) {
  return RoundedMulDiv(pixels, units.averageWidth, kDesignAverageWidth);
}

// Room for the frame and title bar that the window manager adds around a window.
inline constexpr int kWindowFrameWidthPx = 16;
inline constexpr int kWindowFrameHeightPx = 40;
// The largest size of a window: the available area (task bars and panels left out) of the
// screen it opens on, its owner's screen when it has an owner, less its frame.
[[nodiscard]] QSize ScreenRoom(const QWidget& window);
// The size, each side no larger than the window's room on its screen.
[[nodiscard]] QSize FitOnScreen(const QWidget& window, const QSize& wanted);

/*
 * Derives dialog units from a font's measurements and caps window sizes by the screen they open
 * on.
 */
#include "app/dialog_units.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QWidget>

DialogBaseUnits MeasureDialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Adding 1 before halving rounds to nearest: 312 pixels give 12, then 6; 338 give 13, then 7.
  return {(width / 26 + 1) / 2, metrics.height()};
}

DialogBaseUnits DialogUnitsOf(const QWidget& window) {
  return MeasureDialogUnits(window.font());
}

QSize ScreenRoom(const QWidget& window) {
  const QWidget* owner =
      window.parentWidget() != nullptr ? window.parentWidget()->window() : nullptr;
  QScreen* screen = owner != nullptr ? owner->screen() : window.screen();
  if (screen == nullptr) {
    screen = QGuiApplication::primaryScreen();
  }
  if (screen == nullptr) {
    // With no screen at all, Qt's largest widget size stands for no practical limit.
    return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  }
  const QSize available = screen->availableGeometry().size();
  // At least 1 pixel each way, even where the frame would use up the whole area.
  return {qMax(1, available.width() - kWindowFrameWidthPx),
          qMax(1, available.height() - kWindowFrameHeightPx)};
}

QSize FitOnScreen(const QWidget& window, const QSize& wanted) {
  return wanted.boundedTo(ScreenRoom(window));
}

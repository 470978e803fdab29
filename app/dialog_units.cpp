#include "app/dialog_units.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QWidget>

DialogBaseUnits MeasureDialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(width / 26 + 1) / 2, metrics.height()};
}

DialogBaseUnits DialogUnitsOf(const QWidget& window) {
  return MeasureDialogUnits(window.font());
}

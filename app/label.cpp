#include "app/label.h"

#include <QFontDatabase>
#include <QPalette>

CLabel::CLabel(QWidget* parent)
    : QLabel(parent),
      textColor_(palette().color(QPalette::WindowText)),
      fontDescription_(QFontDatabase::systemFont(QFontDatabase::GeneralFont)) {
  // The label's text colour, fixed now; no fill of its own, so the window's background
  // shows through around the text.
  QPalette colours = palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    colours.setColor(group, QPalette::WindowText, textColor_);
  }
  setPalette(colours);
  setAutoFillBackground(false);
  setTextFormat(Qt::PlainText);
  ApplyFont();
}

CLabel& CLabel::SetBold(bool bold) {
  fontDescription_.setWeight(bold ? QFont::Bold : QFont::Normal);
  ApplyFont();
  repaint();
  return *this;
}

void CLabel::ApplyFont() {
  QFont font(fontDescription_);
  setFont(font);
}

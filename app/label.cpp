#include "app/label.h"

#include <QFontDatabase>
#include <QPalette>

CLabel::CLabel(QWidget* parent)
    : QLabel(parent),
      textColor_(palette().color(QPalette::WindowText)),
      backgroundColor_(palette().color(QPalette::Button)),
      fontDescription_(QFontDatabase::systemFont(QFontDatabase::GeneralFont)) {
  // The label's own colours, fixed now: text in the window-text colour, the background
  // filled with the button-face colour, the text itself drawn without a fill behind it.
  QPalette colours = palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    colours.setColor(group, QPalette::WindowText, textColor_);
    colours.setColor(group, QPalette::Window, backgroundColor_);
  }
  setPalette(colours);
  setAutoFillBackground(true);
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

// CLabel: a static text drawn with a font of its own (the system's default GUI font, normal
// or bold), in the window-text colour, straight on the window's own background: the label
// fills nothing behind its text, so under a dark theme it shows the window's colour, not a
// box of another. The text colour and the font are taken once, when the label is made, from
// the palette and the system font then in force, so a dark theme is honoured; later changes
// of the theme do not reach an existing label's text colour.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

class CLabel : public QLabel {
  Q_OBJECT

 public:
  explicit CLabel(QWidget* parent = nullptr);

  // Weight 700 when bold, 400 otherwise; the font is made again from the label's font
  // description and the label redrawn at once. Returns the label, so calls can be chained.
  CLabel& SetBold(bool bold);

  [[nodiscard]] QColor TextColor() const { return textColor_; }

 private:
  void ApplyFont();

  QColor textColor_;
  QFont fontDescription_;
};

// Typing any text with real key events, as a keyboard of its script does: QTest::keyClicks
// takes ASCII alone, so every other character goes as a key press and release that carry it as
// their text.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar character : text) {
    if (character.unicode() < 0x80) {
      QTest::keyClick(widget, static_cast<char>(character.unicode()));
    } else {
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character),
                          Qt::NoModifier);
    }
  }
}

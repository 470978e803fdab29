// The looks the tests and the screenshots draw the windows in: Qt's Fusion style with its own
// light palette, or with a dark palette of the kind a desktop's dark theme gives.
#pragma once

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QStyle>
#include <QStyleFactory>

// A dark palette in which the button face differs from the window's background, so a control
// that fills with the button colour shows it.
inline QPalette DarkFusionPalette() {
  QPalette dark;
  const QColor window(45, 45, 48);
  const QColor text(232, 232, 232);
  const QColor disabledText(128, 128, 128);
  dark.setColor(QPalette::Window, window);
  dark.setColor(QPalette::WindowText, text);
  dark.setColor(QPalette::Base, QColor(30, 30, 32));
  dark.setColor(QPalette::AlternateBase, QColor(50, 50, 54));
  dark.setColor(QPalette::ToolTipBase, window);
  dark.setColor(QPalette::ToolTipText, text);
  dark.setColor(QPalette::PlaceholderText, disabledText);
  dark.setColor(QPalette::Text, text);
  dark.setColor(QPalette::Button, QColor(70, 70, 78));
  dark.setColor(QPalette::ButtonText, text);
  dark.setColor(QPalette::BrightText, Qt::red);
  dark.setColor(QPalette::Light, QColor(90, 90, 96));
  dark.setColor(QPalette::Midlight, QColor(70, 70, 74));
  dark.setColor(QPalette::Mid, QColor(40, 40, 42));
  dark.setColor(QPalette::Dark, QColor(25, 25, 26));
  dark.setColor(QPalette::Shadow, Qt::black);
  dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  dark.setColor(QPalette::Link, QColor(110, 170, 255));
  dark.setColor(QPalette::LinkVisited, QColor(190, 140, 255));
  for (QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
    dark.setColor(QPalette::Disabled, role, disabledText);
  }
  return dark;
}

// The Fusion style's own light palette.
inline QPalette LightFusionPalette() {
  QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
  const QPalette light = fusion->standardPalette();
  delete fusion;
  return light;
}

// Fusion with the dark palette for "dark", the light one for anything else.
inline void UseLook(const QString& look) {
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication::setPalette(look == QLatin1String("dark") ? DarkFusionPalette()
                                                         : LightFusionPalette());
}

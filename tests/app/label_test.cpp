// The label control: its font and weight, its text colour taken from the palette, and no
// background of its own.
#include "app/label.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QPalette>

#include "tests/app/looks.h"
#include "tests/app/qt_test_window.h"

namespace {

TEST(Label, BoldAndBackGivesTheNormalWeightOfTheSystemFont) {
  TestApplication();
  CLabel label;
  const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  EXPECT_EQ(label.font().family(), system.family());
  EXPECT_EQ(&label.SetBold(true), &label);
  EXPECT_EQ(label.font().weight(), 700);
  EXPECT_EQ(label.SetBold(true).font().weight(), 700);
  EXPECT_EQ(label.SetBold(false).font().weight(), 400);
  EXPECT_EQ(label.font().family(), system.family());
  EXPECT_EQ(label.font().pointSizeF(), system.pointSizeF());
}

TEST(Label, TheTextColourComesFromThePaletteWhenTheLabelIsMadeAndStays) {
  TestApplication();
  const QPalette original = QApplication::palette();
  QPalette dark = original;
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  QApplication::setPalette(dark);
  CLabel label;
  QApplication::setPalette(original);

  EXPECT_EQ(label.TextColor(), QColor(230, 230, 230));
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(230, 230, 230));

  // A label's text set while hidden shows with its font and colours.
  label.hide();
  label.SetBold(true);
  label.setText("later");
  label.show();
  EXPECT_EQ(label.font().weight(), 700);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(230, 230, 230));
}

// Under a dark theme the label's text sits on the window's own background: beside and below
// the text there is the window colour, never a box in the button colour.
TEST(Label, UnderADarkPaletteTheWindowColourShowsAroundTheText) {
  TestApplication();
  const QPalette original = QApplication::palette();
  UseLook(QStringLiteral("dark"));
  const QPalette dark = DarkFusionPalette();
  ASSERT_NE(dark.color(QPalette::Window), dark.color(QPalette::Button));
  {
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(300, 60);
    CLabel label(&window);
    label.setText(QStringLiteral("Searching network ..."));
    label.setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label.setGeometry(10, 10, 280, 40);
    const QImage picture = window.grab().toImage();

    bool textDrawn = false;
    for (int x = 10; x < 290 && !textDrawn; ++x) {
      for (int y = 10; y < 30 && !textDrawn; ++y) {
        textDrawn = picture.pixelColor(x, y).lightness() > 150;
      }
    }
    EXPECT_TRUE(textDrawn);
    for (const QPoint away : {QPoint(280, 45), QPoint(12, 45), QPoint(285, 12)}) {
      EXPECT_EQ(picture.pixelColor(away), dark.color(QPalette::Window))
          << away.x() << "," << away.y();
    }
  }
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication::setPalette(original);
}

}  // namespace

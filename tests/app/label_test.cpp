// The label control: its font and weight, and its colours taken from the palette.
#include "app/label.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPalette>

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

TEST(Label, ColoursComeFromThePaletteWhenTheLabelIsMadeAndStay) {
  TestApplication();
  const QPalette original = QApplication::palette();
  QPalette dark = original;
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Button, QColor(40, 40, 48));
  QApplication::setPalette(dark);
  CLabel label;
  QApplication::setPalette(original);

  EXPECT_EQ(label.TextColor(), QColor(230, 230, 230));
  EXPECT_EQ(label.BackgroundColor(), QColor(40, 40, 48));
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(230, 230, 230));
  EXPECT_EQ(label.palette().color(QPalette::Window), QColor(40, 40, 48));
  EXPECT_TRUE(label.autoFillBackground());

  // A label's text set while hidden shows with its font and colours.
  label.hide();
  label.SetBold(true);
  label.setText("later");
  label.show();
  EXPECT_EQ(label.font().weight(), 700);
  EXPECT_EQ(label.palette().color(QPalette::Window), QColor(40, 40, 48));
}

}  // namespace

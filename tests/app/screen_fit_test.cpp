// The windows on the screen the test program is given (Qt's offscreen platform with a screen
// of a given size and density, see tests/app/screens): each window fits the screen's
// available area, the help's text scrolls inside it, and the About box's icon is drawn for
// the screen's density.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <string>

#include "app/about_dialog.h"
#include "app/help_window.h"
#include "app/password_prompt.h"
#include "tests/app/qt_test_window.h"
#include "upgrade/upgrade_sequence.h"
#include "wizard/message_box.h"
#include "wizard/testing/recording_window.h"

namespace {

class ScreenFitTest : public testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    SetMessageBoxOwner(&messages_);
  }
  void TearDown() override {
    if (g_helpWindow != nullptr) {
      g_helpWindow->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetMessageBoxOwner(nullptr);
  }

  // The window, shown, is no larger than its screen's available area, frame included.
  static void ExpectFits(QWidget& window, const char* name) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << name;
    const QSize available = window.screen()->availableGeometry().size();
    const QSize framed = window.frameGeometry().size();
    EXPECT_LE(framed.width(), available.width()) << name;
    EXPECT_LE(framed.height(), available.height()) << name;
  }

  // Runs the modal window that open() starts, and checks it while it shows.
  static void WhileModal(const std::function<void()>& open,
                         const std::function<void(QWidget&)>& check) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      QWidget* window = QApplication::activeModalWidget();
      ASSERT_NE(window, nullptr);
      seen = true;
      check(*window);
      QMetaObject::invokeMethod(window, "reject", Qt::QueuedConnection);
    });
    open();
    EXPECT_TRUE(seen);
  }

  RecordingWindow messages_;
};

TEST_F(ScreenFitTest, every_window_of_the_wizard_fits_the_available_area_of_its_screen) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ExpectFits(window, "main window");

  OpenHelp(140);
  ASSERT_NE(g_helpWindow, nullptr);
  ExpectFits(*g_helpWindow, "help");
  // The text fills the window and scrolls inside it.
  QTextEdit* text = g_helpWindow->TextControl();
  EXPECT_TRUE(g_helpWindow->rect().contains(text->geometry())) << "help text";
  EXPECT_TRUE(text->verticalScrollBar()->isVisible());
  EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
  g_helpWindow->close();

  WhileModal([&] { OpenAboutBox(&window); }, [](QWidget& box) { ExpectFits(box, "About box"); });
  RunPassword password;
  WhileModal([&] { (void)RunPasswordPrompt(&window, password.data(), RunPassword::capacity()); },
             [](QWidget& prompt) { ExpectFits(prompt, "password prompt"); });
}

TEST_F(ScreenFitTest, the_about_icon_is_drawn_for_the_density_of_its_screen) {
  AnsweringWindow window;
  window.show();
  WhileModal([&] { OpenAboutBox(&window); },
             [](QWidget& box) {
               const auto* icon = box.findChild<QLabel*>(QStringLiteral("Icon"));
               ASSERT_NE(icon, nullptr);
               const QPixmap picture = icon->pixmap();
               const qreal ratio = box.devicePixelRatioF();
               EXPECT_EQ(picture.devicePixelRatio(), ratio);
               EXPECT_EQ(picture.width(), qRound(picture.deviceIndependentSize().width() * ratio));
               EXPECT_LE(picture.deviceIndependentSize().width(), icon->width());
               EXPECT_GE(picture.deviceIndependentSize().width(), icon->width() * 0.8);
             });
}

}  // namespace

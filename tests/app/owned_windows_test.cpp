// Every box and prompt the main window opens is its transient child, so a compositor places it
// over the window (also a box opened before the window first shows), and message boxes carry
// the program's name as the desktop entry shows it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <fstream>
#include <functional>
#include <string>

#include "app/app_texts.h"
#include "app/help_window.h"
#include "app/tovian_dlg.h"
#include "tests/app/qt_test_application.h"
#include "upgrade/upgrade_sequence.h"
#include "wizard/message_box.h"

namespace {

struct OwnedBoxCase {
  const char* name;
  bool windowShown;                       // the main window shows before the box opens
  std::function<void(CTovianDlg&)> open;  // opens the box modally; returns once it closed
  const char* title;
};

// Makes GoogleTest print the case name instead of the bytes of the struct, which holds a
// std::function.
void PrintTo(const OwnedBoxCase& c, std::ostream* out) {
  *out << c.name;
}

const OwnedBoxCase kOwnedBoxCases[] = {
    {"a_message_box_over_the_shown_window", true,
     [](CTovianDlg& window) { (void)window.MessageBox("failed", MessageButtons::kOk); },
     kProgramDisplayName},
    {"a_question_over_the_shown_window", true,
     [](CTovianDlg& window) {
       (void)window.MessageBox("sure?", MessageButtons::kOkCancelDefaultCancel);
     },
     kProgramDisplayName},
    {"a_message_box_before_the_window_first_shows", false,
     [](CTovianDlg& window) { (void)window.MessageBox("no image", MessageButtons::kOk); },
     kProgramDisplayName},
    {"a_box_from_a_lower_layer_through_the_message_box_owner", true,
     [](CTovianDlg& window) {
       SetMessageBoxOwner(&window);
       (void)ShowMessageBox("cannot connect");
       // The window is a local of the test, so the global owner must be cleared before it is
       // destroyed.
       SetMessageBoxOwner(nullptr);
     },
     kProgramDisplayName},
    {"the_password_prompt", true,
     [](CTovianDlg& window) {
       RunPassword password;
       (void)window.PromptPassword(password.data(), RunPassword::capacity());
     },
     kPasswordCaption},
    {"the_about_box", true, [](CTovianDlg& window) { window.SystemCommand(kAboutCommand); },
     kAboutCaption},
};

class OwnedBoxTest : public testing::TestWithParam<OwnedBoxCase> {
 protected:
  void SetUp() override { TestApplication(); }
};

TEST_P(OwnedBoxTest, TheBoxIsATransientChildOfTheMainWindowAndCarriesItsTitle) {
  const OwnedBoxCase& c = GetParam();
  CTovianDlg window;
  if (c.windowShown) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  bool seen = false;
  QWindow* transientParent = nullptr;
  QString title;
  QTimer watcher;
  watcher.setInterval(5);
  // c.open() does not return while the box is up, so the box can only be examined from this timer,
  // which fires inside the modal loop.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Until the box is up this finds nothing and tries again 5 ms later; once seen is set, further
    // ticks change nothing.
    if (box == nullptr || box == &window || seen) {
      return;
    }
    seen = true;
    transientParent =
        box->windowHandle() != nullptr ? box->windowHandle()->transientParent() : nullptr;
    title = box->windowTitle();
    // Comes last because it ends the modal loop and lets c.open() return, after which the box may
    // be gone.
    box->reject();
  });
  watcher.start();
  c.open(window);
  watcher.stop();

  ASSERT_TRUE(seen);
  // Matters most for the case that never shows the window: without a native window, a null
  // transient parent would equal a null handle and the next check would pass for nothing.
  ASSERT_NE(window.windowHandle(), nullptr);
  EXPECT_EQ(transientParent, window.windowHandle());
  EXPECT_EQ(title.toStdString(), c.title);
}

INSTANTIATE_TEST_SUITE_P(Boxes, OwnedBoxTest, testing::ValuesIn(kOwnedBoxCases),
                         [](const testing::TestParamInfo<OwnedBoxCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(OwnedWindows, TheHelpWindowIsATransientChildOfTheMainWindow) {
  TestApplication();
  CTovianDlg window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // OpenHelp is given no parent, so the link to the main window has to be made by the help code
  // itself.
  OpenHelp(kGeneralHelpTopic);
  ASSERT_NE(g_helpWindow, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(g_helpWindow));
  EXPECT_EQ(g_helpWindow->windowHandle()->transientParent(), window.windowHandle());
  g_helpWindow->close();
  // Delivers the deferred deletion while the main window still exists, since it is destroyed when
  // the test returns.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(OwnedWindows, TheDesktopEntryNamesTheProgramAsItsMessageBoxesDo) {
  std::ifstream entry(VQ7310_SOURCE_DIR "/resources/vq7310-upgrade.desktop");
  ASSERT_TRUE(entry.is_open());
  std::string line;
  std::string name;
  while (std::getline(entry, line)) {
    // rfind with position 0 matches only at the start of the line, so "GenericName=" and
    // translated keys such as "Name[de]=" are passed over.
    if (line.rfind("Name=", 0) == 0) {
      // Drops the five characters of "Name="; should the key occur again, the last value is the
      // one compared.
      name = line.substr(5);
    }
  }
  EXPECT_EQ(name, kProgramDisplayName);
}

}  // namespace

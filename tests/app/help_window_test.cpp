#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <ostream>
#include <string>

#include "app/colour_contrast.h"
#include "app/help_window.h"
#include "qt_test_application.h"
#include "tests/app/looks.h"
#include "wizard/message_box.h"
#include "wizard/testing/recording_window.h"

namespace {

class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    SetMessageBoxOwner(&messages_);
  }
  void TearDown() override {
    // Closing resets the global, so it is null here when a test has already closed the window
    // itself.
    if (g_helpWindow != nullptr) {
      g_helpWindow->close();
    }
    // No event loop runs between tests, so the deferred deletion has to be delivered by hand;
    // otherwise the closed window would stay among the top-level widgets and OpenHelpWindows()
    // would count it later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The recorder is a member of the fixture and dies with it, so the global owner must stop
    // pointing at it first.
    SetMessageBoxOwner(nullptr);
  }

  // Dereferences the global window, so a test asserts that it is not null before calling this.
  static std::string ShownText() {
    return g_helpWindow->TextControl()->toPlainText().toStdString();
  }
  // Searches the application's widgets rather than trusting g_helpWindow, so a second window that
  // the global does not name is found too.
  static int OpenHelpWindows() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<CHelp*>(widget) != nullptr) {
        ++count;
      }
    }
    return count;
  }

  RecordingWindow messages_;
};

// firstLine must equal the whole first block of the text, while alsoShown may stand anywhere in
// it.
struct TopicCase {
  int topic;
  const char* firstLine;
  const char* alsoShown;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TopicCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const TopicCase& c, std::ostream* out) {
  *out << "topic " << c.topic;
}

class HelpTopicTest : public HelpWindowTest, public ::testing::WithParamInterface<TopicCase> {};

TEST_P(HelpTopicTest, help_shows_the_topic_from_its_first_line_with_every_placeholder_replaced) {
  const TopicCase& c = GetParam();
  OpenHelp(c.topic);

  ASSERT_NE(g_helpWindow, nullptr);
  EXPECT_EQ(g_helpLoaded, 1);
  EXPECT_EQ(g_helpTopic, c.topic);
  EXPECT_TRUE(g_helpWindow->isVisible());
  EXPECT_FALSE(g_helpWindow->isModal());
  EXPECT_EQ(g_helpWindow->windowTitle().toStdString(), kHelpCaption);

  QTextEdit* control = g_helpWindow->TextControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->accessibleName().toStdString(), kHelpTextAccessibleName);
  EXPECT_TRUE(control->isReadOnly());
  EXPECT_TRUE(control->isVisible());

  const std::string text = ShownText();
  // Placeholders are delimited by $$, so a single pair left in the text means that one was not
  // replaced.
  EXPECT_EQ(text.find("$$"), std::string::npos) << text;
  EXPECT_EQ(control->document()->firstBlock().text().toStdString(), c.firstLine);
  EXPECT_NE(text.find(c.alsoShown), std::string::npos) << text;
  EXPECT_NE(text.find("0016E3 or 0011F5 or 009096 or 001B9E"), std::string::npos);
  // Replacing placeholders edits the document, so this checks that the cursor and the view still
  // end up at the top.
  EXPECT_EQ(control->textCursor().position(), 0);
  EXPECT_EQ(control->verticalScrollBar()->value(), control->verticalScrollBar()->minimum());
  EXPECT_TRUE(messages_.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Topics, HelpTopicTest,
                         ::testing::Values(TopicCase{140, "Meridel VQ7310 Firmware Upgrade Tovian",
                                                     "Step 4: Upgrade"},
                                           TopicCase{171, "MAC Address:", "Version:"}),
                         [](const ::testing::TestParamInfo<TopicCase>& param) {
                           // Test names may hold only letters, digits and underscores; topic 140
                           // becomes topic_140.
                           return "topic_" + std::to_string(param.param.topic);
                         });

TEST_F(HelpWindowTest, the_general_help_title_is_bold_underlined_and_centred) {
  OpenHelp(140);
  ASSERT_NE(g_helpWindow, nullptr);
  const QTextBlock title = g_helpWindow->TextControl()->document()->firstBlock();
  EXPECT_TRUE(title.blockFormat().alignment() & Qt::AlignHCenter);
  // charFormat() describes the character before the cursor, so one step right from the start of
  // the block reads the format of the title's first letter.
  QTextCursor inTitle(title);
  inTitle.movePosition(QTextCursor::Right);  // "Meridel " replaced a placeholder: its format
  EXPECT_TRUE(inTitle.charFormat().fontUnderline());
  EXPECT_EQ(inTitle.charFormat().fontWeight(), QFont::Bold);
}

// The end of a run as the window shows it: a success only once the device reports the new
// version, and no message on success.
TEST_F(HelpWindowTest, the_general_help_says_how_the_window_shows_the_end_of_an_upgrade) {
  OpenHelp(140);
  ASSERT_NE(g_helpWindow, nullptr);
  const std::string text = ShownText();
  for (const char* said :
       {"When the upgrade ends, the status line says how it ended.",
        "If the upgrade failed, or the new firmware version could not be confirmed, a message "
        "also explains what happened.",
        "only when the device reports the new firmware version",
        "If the tovian is not the active window at that moment, its entry in the task bar "
        "flashes."}) {
    EXPECT_NE(text.find(said), std::string::npos) << said;
  }
  EXPECT_EQ(text.find("tells you when the upgrade has succeeded"), std::string::npos);
}

// The firewall: which port to open, and how for each firewall, instead of switching it off.
TEST_F(HelpWindowTest, the_general_help_says_which_port_to_open_and_how) {
  OpenHelp(140);
  ASSERT_NE(g_helpWindow, nullptr);
  const std::string text = ShownText();
  for (const char* said :
       {"UDP port 5200", "sudo firewall-cmd --add-port=5200/udp", "sudo ufw allow 5200/udp",
        "there is no need to switch the firewall off"}) {
    EXPECT_NE(text.find(said), std::string::npos) << said;
  }
  EXPECT_EQ(text.find("Turn off your firewall"), std::string::npos);
  EXPECT_EQ(text.find("Switch such programs off"), std::string::npos);
}

// Every word of both texts, the red warning and the colours' names included, reads on the
// text's background under a light and under a dark palette; the warning stays red.
TEST_F(HelpWindowTest, every_coloured_word_reads_on_the_background_of_a_light_and_a_dark_look) {
  // The application palette is shared by the whole process, so it is saved here and put back after
  // the loops.
  const QPalette original = QApplication::palette();
  for (const char* look : {"light", "dark"}) {
    // Set before the window is opened, so the window is created under the look being checked.
    UseLook(QString::fromLatin1(look));
    for (const int topic : {140, 171}) {
      OpenHelp(topic);
      ASSERT_NE(g_helpWindow, nullptr);
      QTextEdit* control = g_helpWindow->TextControl();
      const QColor background = control->palette().color(QPalette::Base);
      const QColor plain = control->palette().color(QPalette::Text);
      int coloured = 0;
      for (QTextBlock block = control->document()->begin(); block.isValid(); block = block.next()) {
        // A fragment is a run of characters with one format, so one contrast check covers all of
        // its words.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
          const QTextFragment piece = it.fragment();
          const QTextCharFormat format = piece.charFormat();
          // Text without a foreground of its own is drawn in the palette's text colour; its format
          // would only give an empty brush, not the colour on the screen.
          const bool own = format.hasProperty(QTextFormat::ForegroundBrush);
          coloured += own ? 1 : 0;
          const QColor colour = own ? format.foreground().color() : plain;
          EXPECT_GE(ContrastRatio(colour, background), kReadableContrastRatio)
              << look << " topic " << topic << ": \"" << piece.text().toStdString() << "\" in "
              << colour.name().toStdString() << " on " << background.name().toStdString();
          if (piece.text().startsWith(QStringLiteral("Important"))) {
            // Hue is an angle with red at 0, so the accepted band wraps around: 10 and 350 pass,
            // 120 (green) does not.
            const int hue = colour.toHsl().hslHue();
            EXPECT_TRUE(hue <= 15 || hue >= 345) << look << ": " << colour.name().toStdString();
          }
        }
      }
      // Keeps the test from passing on a text that lost its colours, where each fragment would
      // fall back to the plain colour.
      EXPECT_GT(coloured, 0) << look << " topic " << topic;
      // Closed and deleted in each round, so the next topic or look gets a new window instead of
      // reusing this one.
      g_helpWindow->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  QApplication::setPalette(original);
}

TEST_F(HelpWindowTest, a_second_request_keeps_one_window_brings_it_back_and_shows_the_topic) {
  OpenHelp(140);
  CHelp* first = g_helpWindow;
  ASSERT_NE(first, nullptr);
  // Minimized so that the next request has to restore the window as well as change its topic.
  first->showMinimized();

  OpenHelp(171);
  EXPECT_EQ(g_helpWindow, first);
  EXPECT_EQ(OpenHelpWindows(), 1);
  EXPECT_FALSE(first->isMinimized());
  EXPECT_EQ(g_helpLoaded, 1);
  EXPECT_EQ(first->TextControl()->document()->firstBlock().text().toStdString(), "MAC Address:");

  // The same topic again: the loaded text stays as it is, read position included.
  QTextCursor cursor = first->TextControl()->textCursor();
  // Any place other than the start will do: a reload would put the cursor back to 0, so finding 20
  // afterwards shows that the text was left alone.
  cursor.setPosition(20);
  first->TextControl()->setTextCursor(cursor);
  OpenHelp(171);
  EXPECT_EQ(OpenHelpWindows(), 1);
  EXPECT_EQ(first->TextControl()->textCursor().position(), 20);
}

TEST_F(HelpWindowTest, closing_the_window_forgets_it_and_the_next_request_loads_afresh) {
  for (const bool byEscape : {false, true}) {
    OpenHelp(140);
    ASSERT_NE(g_helpWindow, nullptr);
    if (byEscape) {
      // QDialog calls reject() for the Escape key, a different path from close(), and both must
      // reset the globals.
      g_helpWindow->reject();
    } else {
      g_helpWindow->close();
    }
    // Checked before the deferred deletion is delivered: the globals must be reset by the close
    // itself, not by the later destruction.
    EXPECT_EQ(g_helpWindow, nullptr);
    EXPECT_EQ(g_helpLoaded, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OpenHelpWindows(), 0);
  }

  OpenHelp(140);
  ASSERT_NE(g_helpWindow, nullptr);
  EXPECT_EQ(g_helpLoaded, 1);
  EXPECT_EQ(ShownText().find("$$"), std::string::npos);
}

TEST_F(HelpWindowTest,
       a_topic_without_a_text_reports_on_every_request_and_leaves_the_window_empty) {
  OpenHelp(999);
  ASSERT_NE(g_helpWindow, nullptr);
  EXPECT_EQ(g_helpLoaded, 0);
  EXPECT_TRUE(g_helpWindow->isVisible());
  EXPECT_EQ(ShownText(), "");
  // The loaded flag is still 0, so the same topic is looked up again and reported a second time,
  // unlike a repeated request for a loaded topic.
  OpenHelp(999);
  EXPECT_EQ(messages_.Messages(),
            (std::vector<std::string>{kHelpFindFailedText, kHelpFindFailedText}));

  // A good topic after the failures loads into the window and adds no message, so the count stays
  // at 2.
  OpenHelp(140);
  EXPECT_EQ(g_helpLoaded, 1);
  EXPECT_EQ(messages_.Messages().size(), 2U);
}

TEST_F(HelpWindowTest, replacement_keeps_the_format_and_leaves_other_letter_case_alone) {
  QTextDocument document;
  // Two placeholders stand back to back, and two others differ from known names only in letter
  // case. MACPREFIX also begins MACPREFIXES, but the closing $$ keeps the short name from matching
  // inside the long one.
  document.setHtml(
      QStringLiteral("<p><b>$$APPLICATION$$$$HARDWARE$$</b> $$hardware$$ <i>$$MACPREFIXES$$</i>"
                     " <font color=\"#ff0000\">$$MACPREFIX$$</font> $$Application$$</p>"));
  ReplaceHelpPlaceholders(&document);

  EXPECT_EQ(document.toPlainText().toStdString(),
            "Meridel VQ7310 $$hardware$$ 0016E3 or 0011F5 or 009096 or 001B9E 0016E3 "
            "$$Application$$");
  const auto formatOf = [&document](const char* text) {
    QTextCursor found =
        document.find(QString::fromLatin1(text), 0, QTextDocument::FindCaseSensitively);
    // A lambda that returns a value cannot use ASSERT, which needs a void function, so a missing
    // text is reported and the test goes on.
    EXPECT_FALSE(found.isNull()) << text;
    // The format of the found text's first character.
    QTextCursor first(&document);
    first.setPosition(found.selectionStart() + 1);
    return first.charFormat();
  };
  EXPECT_EQ(formatOf("Meridel VQ7310").fontWeight(), QFont::Bold);
  EXPECT_TRUE(formatOf("0016E3 or").fontItalic());
  // The trailing " $$" picks the red prefix: "0016E3" alone would first find the italic list,
  // where " or" follows it.
  EXPECT_EQ(formatOf("0016E3 $$").foreground().color(), QColor(0xff, 0, 0));
}

}  // namespace

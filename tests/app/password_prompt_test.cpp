// The password prompt on the offscreen platform: its template, the masked field that takes as
// long a password as there can be, the password that follows the field, and the keys and buttons
// that close it.
#include "app/password_prompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/dialog_units.h"
#include "link/device_requests.h"
#include "tests/app/qt_test_application.h"
#include "tests/app/typing.h"

namespace {

// Template 170, written out as the design has it.
struct TemplateItem {
  const char* objectName;
  const char* text;
  DuRect du;
};
constexpr TemplateItem kTemplate[] = {
    {"OkButton", "OK", {39, 69, 50, 14}},
    {"CancelButton", "Cancel", {97, 69, 50, 14}},
    {"ProtectedLine", "This device is password protected.", {37, 7, 112, 9}},
    {"RequestLine", "Please enter the correct password to access the device", {28, 23, 129, 20}},
    {"PasswordField", "", {43, 47, 99, 12}},
};

class PasswordPromptTest : public testing::Test {
 protected:
  void SetUp() override { TestApplication(); }

  // The run's password, which the prompt fills.
  char password_[kPasswordMaxBytes + 1] = {};

  static QLineEdit* Field(CPassword& prompt) { return prompt.Field(); }
  static QPushButton* Button(QWidget& prompt, const char* name) {
    return prompt.findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Shows the prompt as the program does and puts the keyboard in its field, as a click there
  // would.
  static void ShowAndFocusField(CPassword& prompt) {
    prompt.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt));
    Field(prompt)->setFocus();
  }
};

TEST_F(PasswordPromptTest, TheLayoutTextsAndMaskAreThoseOfTheTemplate) {
  CPassword prompt(password_, sizeof password_);
  const DialogBaseUnits units = DialogUnitsOf(prompt);
  EXPECT_EQ(prompt.windowTitle(), "Enter Password");
  EXPECT_TRUE(prompt.isModal());
  EXPECT_EQ(prompt.size(), QSize(DuToPixelsX(units, 186), DuToPixelsY(units, 90)));
  for (const TemplateItem& item : kTemplate) {
    auto* widget = prompt.findChild<QWidget*>(QString::fromLatin1(item.objectName));
    ASSERT_NE(widget, nullptr) << item.objectName;
    const QRect design = DuToPixels(units, item.du);
    auto* oneLine = qobject_cast<QLabel*>(widget);
    if (oneLine != nullptr && !oneLine->wordWrap()) {
      // A one-line text keeps its place and height and grows to the right until it fits.
      EXPECT_EQ(widget->geometry().topLeft(), design.topLeft()) << item.objectName;
      EXPECT_EQ(widget->height(), design.height()) << item.objectName;
      EXPECT_GE(widget->width(), design.width()) << item.objectName;
      EXPECT_GE(widget->width(), oneLine->fontMetrics().horizontalAdvance(oneLine->text()))
          << item.objectName;
      EXPECT_LE(widget->geometry().right(), prompt.width()) << item.objectName;
    } else {
      EXPECT_EQ(widget->geometry(), design) << item.objectName;
    }
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      text = label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      text = button->text();
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      text = edit->text();
    }
    EXPECT_EQ(text.toStdString(), item.text) << item.objectName;
  }
  EXPECT_EQ(Field(prompt)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Field(prompt)->property("controlId").toInt(), 1028);
  EXPECT_TRUE(Button(prompt, "OkButton")->isDefault());
  EXPECT_FALSE(Button(prompt, "CancelButton")->isDefault());
  // The keyboard starts in the field; Tab goes on as the prompt reads: OK, Cancel, the field.
  prompt.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt));
  EXPECT_EQ(prompt.focusWidget(), Field(prompt));
  for (const char* name : {"OkButton", "CancelButton", "PasswordField"}) {
    QTest::keyClick(prompt.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(prompt.focusWidget()->objectName().toStdString(), name);
  }
}

// Keys typed into the field, then what the field and the password hold.
struct EditCase {
  const char* name;
  std::function<void(QLineEdit*)> keys;
  const char* expected;
};

void PrintTo(const EditCase& c, std::ostream* out) {
  *out << c.name;
}

class PasswordFollowsTheFieldTest : public PasswordPromptTest,
                                    public testing::WithParamInterface<EditCase> {};

TEST_P(PasswordFollowsTheFieldTest, ThePasswordHoldsWhatTheFieldHoldsAfterEachChange) {
  CPassword prompt(password_, sizeof password_);
  ShowAndFocusField(prompt);
  GetParam().keys(Field(prompt));
  EXPECT_EQ(Field(prompt)->text().toStdString(), GetParam().expected);
  EXPECT_STREQ(password_, GetParam().expected);
  // Nothing is left behind the text, not even of characters since deleted.
  const std::size_t length = std::strlen(GetParam().expected);
  for (std::size_t i = length; i < sizeof password_; ++i) {
    ASSERT_EQ(password_[i], '\0') << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, PasswordFollowsTheFieldTest,
    testing::Values(EditCase{"TypingFourAndDeletingTheLastTwoLeavesTheFirstTwo",
                             [](QLineEdit* field) {
                               QTest::keyClicks(field, "wxyz");
                               QTest::keyClick(field, Qt::Key_Backspace);
                               QTest::keyClick(field, Qt::Key_Backspace);
                             },
                             "wx"},
                    EditCase{"ClearingTheFieldAfterTypingEmptiesThePassword",
                             [](QLineEdit* field) {
                               QTest::keyClicks(field, "demo7310");
                               QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                               QTest::keyClick(field, Qt::Key_Delete);
                             },
                             ""},
                    EditCase{"AnEditInTheMiddleIsCopiedWhole",
                             [](QLineEdit* field) {
                               QTest::keyClicks(field, "dem7310");
                               QTest::keyClick(field, Qt::Key_Home);
                               for (int i = 0; i < 3; ++i) {
                                 QTest::keyClick(field, Qt::Key_Right);
                               }
                               QTest::keyClicks(field, "o");
                             },
                             "demo7310"}),
    [](const testing::TestParamInfo<EditCase>& param) { return std::string(param.param.name); });

TEST_F(PasswordPromptTest, EveryPromptOpensEmptyAndOkOnItGivesAnEmptyPassword) {
  {
    CPassword first(password_, sizeof password_);
    ShowAndFocusField(first);
    QTest::keyClicks(Field(first), "secret");
    QTest::keyClick(Field(first), Qt::Key_Return);
    EXPECT_EQ(first.result(), QDialog::Accepted);
    EXPECT_STREQ(password_, "secret");
    // The field forgets the text when the prompt closes.
    EXPECT_TRUE(Field(first)->text().isEmpty());
  }
  CPassword second(password_, sizeof password_);
  ShowAndFocusField(second);
  EXPECT_TRUE(Field(second)->text().isEmpty());
  EXPECT_STREQ(password_, "");
  QTest::mouseClick(Button(second, "OkButton"), Qt::LeftButton);
  EXPECT_EQ(second.result(), QDialog::Accepted);
  EXPECT_STREQ(password_, "");
}

// A password of this many characters, none of them repeated next to each other.
QString LongPassword(int length) {
  QString text;
  for (int i = 0; i < length; ++i) {
    text += QChar(u'a' + i % 26);
  }
  return text;
}

// The same in letters of two and three bytes each in UTF-8: 100 of them are 250 bytes.
QString LongNonAsciiPassword(int length) {
  const QString letters = QString::fromUtf8("äöüßéЖж€日本");
  QString text;
  for (int i = 0; i < length; ++i) {
    text += letters[i % letters.size()];
  }
  return text;
}

TEST_F(PasswordPromptTest, TheFieldTakesAPasswordAsLongAsOneCanBeInAnyScriptAndScrollsAsItFills) {
  struct Typed {
    const char* name;
    QString text;
  };
  const Typed passwords[] = {{"40 letters", LongPassword(40)},
                             {"100 letters", LongPassword(100)},
                             {"100 non-ASCII letters", LongNonAsciiPassword(100)}};
  for (const Typed& password : passwords) {
    CPassword prompt(password_, sizeof password_);
    ShowAndFocusField(prompt);
    QLineEdit* field = Field(prompt);
    const QString& typed = password.text;
    const std::string bytes = typed.toStdString();
    TypeText(field, typed);
    EXPECT_EQ(field->text().toStdString(), bytes) << password.name;
    // Every character is kept, whole: the password's bytes are the UTF-8 of what was typed.
    EXPECT_EQ(std::string(password_), bytes) << password.name;
    // The field scrolled as drawn: the cursor after the last character is still inside it.
    field->repaint();
    const QRect cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_TRUE(field->contentsRect().contains(cursor.center())) << password.name;
    if (typed.size() == 100) {
      // A password has no more: a 101st character is not taken.
      QTest::keyClicks(field, "Z");
      EXPECT_EQ(field->text().toStdString(), bytes) << password.name;
      EXPECT_EQ(std::string(password_), bytes) << password.name;
    }
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(prompt.result(), QDialog::Accepted);
    EXPECT_EQ(std::string(password_), bytes) << password.name;
  }
}

// How the user ends the prompt, and whether that counts as OK.
struct CloseCase {
  const char* name;
  std::function<void(CPassword*)> close;
  bool accepted;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
  *out << c.name;
}

class PromptCloseTest : public PasswordPromptTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(PromptCloseTest, TheModalRunEndsWithOkOnlyForOkAndEnter) {
  bool seen = false;
  QTimer driver;
  driver.setInterval(5);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    auto* prompt = qobject_cast<CPassword*>(QApplication::activeModalWidget());
    if (prompt == nullptr || seen) {
      return;
    }
    seen = true;
    // Typed at once, into whatever has the keyboard when the prompt opens.
    QTest::keyClicks(prompt->focusWidget(), "abc");
    GetParam().close(prompt);
  });
  driver.start();
  const bool accepted = RunPasswordPrompt(nullptr, password_, sizeof password_);
  driver.stop();
  ASSERT_TRUE(seen);
  EXPECT_EQ(accepted, GetParam().accepted);
  // The login sends the text only when the user confirmed it.
  EXPECT_STREQ(password_, GetParam().accepted ? "abc" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PromptCloseTest,
    testing::Values(
        CloseCase{"EnterAtOnceIsOk",
                  [](CPassword* p) { QTest::keyClick(p->focusWidget(), Qt::Key_Return); }, true},
        CloseCase{"ClickingOkIsOk",
                  [](CPassword* p) {
                    QTest::mouseClick(p->findChild<QPushButton*>("OkButton"), Qt::LeftButton);
                  },
                  true},
        CloseCase{"EscapeIsCancel",
                  [](CPassword* p) { QTest::keyClick(p->focusWidget(), Qt::Key_Escape); }, false},
        CloseCase{"ClickingCancelIsCancel",
                  [](CPassword* p) {
                    QTest::mouseClick(p->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
                  },
                  false},
        CloseCase{"TheCloseBoxIsCancel", [](CPassword* p) { p->close(); }, false}),
    [](const testing::TestParamInfo<CloseCase>& param) { return std::string(param.param.name); });

}  // namespace

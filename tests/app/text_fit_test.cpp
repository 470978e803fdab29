// Every text of ours fits the control that shows it, in every language the program carries:
// the windows keep their design's size, so a translation has to fit where the English does.
// Measured with the font metrics of each control's own font (the bold labels bold) against
// the room the style leaves it: a label's rectangle, a button's face inside its frame and
// margin, an option's place beside its mark, a list's column header and cells.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/about_dialog.h"
#include "app/app_texts.h"
#include "app/password_prompt.h"
#include "app/translations.h"
#include "link/firmware_images.h"
#include "link/link_texts.h"
#include "platform/adapters.h"
#include "platform/translation.h"
#include "tests/app/qt_test_window.h"
#include "upgrade/upgrade_sequence.h"
#include "upgrade/upgrade_texts.h"
#include "wizard/device_list.h"
#include "wizard/device_list_texts.h"
#include "wizard/message_box.h"
#include "wizard/testing/recording_window.h"
#include "wizard/wizard_texts.h"

namespace {

// The longest values the formats are filled with: a version field of 15 characters, an
// address of 15, a program version of four five-digit parts, an interface name of 15.
constexpr char kLongVersion[] = "100.100.100.100";
constexpr char kLongAddress[] = "255.255.255.255";
constexpr char kLongInterface[] = "enp0s20f0u10c2";

std::string Filled(const char* format, const char* value) {
  char text[512] = {};
  std::snprintf(text, sizeof text, Translate(format), value);
  return text;
}
std::string Filled(const char* format, int first, int second) {
  char text[512] = {};
  std::snprintf(text, sizeof text, Translate(format), first, second);
  return text;
}
std::string AppVersionLine() {
  char text[512] = {};
  std::snprintf(text, sizeof text, Translate(kAppVersionFormat), 65535L, 65535L, 65535L, 65535L);
  return text;
}
std::string Shown(const char* english) {
  return Translate(english);
}

// The texts the main window's controls show, in the language in use.
struct ControlTexts {
  Control control;
  std::vector<std::string> texts;
};

std::vector<ControlTexts> MainWindowTexts() {
  std::vector<ControlTexts> table = {
      {Control::PageTitle,
       {Shown(kLocatePageTitle), Shown(kConnectingPageTitle), Shown(kUpgradingPageTitle)}},
      {Control::StatusLine,
       {Shown(kSearchingText),
        Shown(kConnectingStatusText),
        Shown(kRebootingToUpgradeModeText),
        Shown(kCheckingAddressText),
        Shown(kUploadingText),
        Shown(kConfirmingText),
        Shown(kRebootingText),
        Shown(kInstallingText),
        Shown(kReadingVersionText),
        Shown(kUpgradeSucceededText),
        Shown(kUpgradeModeRebootFailedStatus),
        Shown(kNotFoundAfterRebootStatus),
        Shown(kUploadFailedStatus),
        Shown(kUploadRejectedStatus),
        Shown(kMissingAfterUpgradeStatus),
        Shown(kSameMacAfterUpgradeStatus),
        Shown(kSameMacInUpgradeModeStatus),
        Shown(kUploadCheckNoAnswerStatus),
        Shown(kVersionUnreadStatus),
        Filled(kOtherVersionStatusFormat, kLongVersion),
        Filled(kUploadFileProgressText, 2, 2),
        Shown(kUploadAcknowledgeWaitText)}},
      {Control::WelcomeText, {Shown(kWelcomeText)}},
      {Control::AdapterPrompt, {Shown(kAdapterPromptText), Shown(kAdapterPromptSetupText)}},
      {Control::LocalAddressLine, {Filled(kLocalAddressFormat, kLongAddress)}},
      {Control::ImageVersionLine, {Filled(kImageVersionFormat, kLongVersion)}},
      {Control::AutoSearchOption, {Shown(kAutoSearchOptionText)}},
      {Control::ManualAddressOption, {Shown(kManualAddressOptionText)}},
      {Control::NextButton, {Shown(kNextText), Shown(kUpgradeText)}},
  };
  // The template's own texts, which the window shows before its set-up has replaced them
  // (and keeps where the set-up stops early).
  for (const TemplateControl& item : kMainWindowTemplate) {
    if (item.text[0] == '\0' || item.kind == ControlKind::kEdit) {
      continue;
    }
    auto entry = std::find_if(table.begin(), table.end(), [&item](const ControlTexts& each) {
      return each.control == item.id;
    });
    if (entry == table.end()) {
      table.push_back({item.id, {}});
      entry = table.end() - 1;
    }
    entry->texts.push_back(Shown(item.text));
  }
  return table;
}

// A column of a list: its header and the texts of ours its cells hold.
struct ColumnTexts {
  Control list;
  int column;
  std::vector<std::string> header;
  std::vector<std::string> cells;
};

std::vector<ColumnTexts> ListTexts() {
  std::vector<std::string> descriptions;
  for (const char* kind : kLinkKindTexts) {
    descriptions.push_back(std::string(kLongInterface) + " (" + Translate(kind) + ")");
  }
  return {
      {Control::DeviceList, 0, {Shown(kMacColumnTitle)}, {}},
      {Control::DeviceList, 1, {Shown(kAddressColumnTitle)}, {}},
      {Control::DeviceList,
       2,
       {Shown(kVersionColumnTitle)},
       {Filled(kVersionCellFormat, kLongVersion), Shown(kUnknownVersionCell),
        Shown(kPageNotReadCell)}},
      // An adapter as a home or office network names it; longer names and addresses, and a
      // device heard on several adapters, are cut, their whole text the cell's tool tip.
      {Control::DeviceList, kAdapterColumn, {Shown(kAdapterColumnTitle)}, {"eth0 (192.168.1.20)"}},
      {Control::AdapterList, 0, {Shown(kAdapterAddressColumnTitle)}, {Shown(kAllAdaptersText)}},
      {Control::AdapterList, 1, {Shown(kAdapterDescriptionColumnTitle)}, descriptions},
  };
}

std::string Size(const QSize& size) {
  return std::to_string(size.width()) + " x " + std::to_string(size.height());
}

class TextFitTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    TestApplication();
    SetMessageBoxOwner(&messages_);
    ASSERT_EQ(UseLanguage(QString::fromStdString(GetParam())).toStdString(), GetParam());
  }
  void TearDown() override {
    SetMessageBoxOwner(nullptr);
    (void)UseLanguage(QStringLiteral("en"));
  }

  // What does not fit, named by the window, the control and the text.
  void Expect(bool fits, const QString& where, const std::string& text, const QSize& needs,
              const QSize& has) {
    EXPECT_TRUE(fits) << GetParam() << ": " << where.toStdString() << " cannot hold \"" << text
                      << "\": it needs " << Size(needs) << " pixels and has " << Size(has);
  }

  // A label: the text laid out in its rectangle as the label lays it out.
  void ExpectFitsLabel(const QString& where, QLabel* label, const std::string& text) {
    const QRect room = label->contentsRect();
    const int flags =
        static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect needs =
        QFontMetrics(label->font()).boundingRect(room, flags, QString::fromStdString(text));
    Expect(needs.width() <= room.width() && needs.height() <= room.height(), where, text,
           needs.size(), room.size());
  }

  // A push button: the text with the style's margin, inside the frame.
  void ExpectFitsButton(const QString& where, QPushButton* button, const std::string& text) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = QString::fromStdString(text);
    if (button->autoDefault()) {
      option.features |= QStyleOptionButton::AutoDefaultButton;
    }
    QStyle* style = button->style();
    const QRect face = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QSize label = QFontMetrics(button->font()).size(Qt::TextShowMnemonic, option.text);
    const QSize needs(label.width() + style->pixelMetric(QStyle::PM_ButtonMargin, &option, button),
                      label.height());
    Expect(needs.width() <= face.width() && needs.height() <= face.height(), where, text, needs,
           face.size());
  }

  // An option button: the text in the place the style leaves beside its mark.
  void ExpectFitsOption(const QString& where, QRadioButton* option, const std::string& text) {
    QStyleOptionButton style;
    style.initFrom(option);
    style.text = QString::fromStdString(text);
    const QRect room =
        option->style()->subElementRect(QStyle::SE_RadioButtonContents, &style, option);
    const QSize needs = QFontMetrics(option->font()).size(Qt::TextShowMnemonic, style.text);
    Expect(needs.width() <= room.width() && needs.height() <= room.height(), where, text, needs,
           room.size());
  }

  // A list's column: the header's label inside the section's margins, a cell's text inside
  // the item's margins.
  void ExpectFitsColumn(const QString& where, QTreeWidget* list, const ColumnTexts& column) {
    QHeaderView* header = list->header();
    const int width = header->sectionSize(column.column);
    QStyle* style = header->style();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.section = column.column;
    option.rect = QRect(0, 0, width, header->height());
    const QRect label = style->subElementRect(QStyle::SE_HeaderLabel, &option, header);
    for (const std::string& text : column.header) {
      const QSize needs = QFontMetrics(header->font()).size(0, QString::fromStdString(text));
      Expect(needs.width() <= label.width(), where + QStringLiteral(" header"), text, needs,
             label.size());
    }
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    const QSize cell(width - 2 * margin, list->fontMetrics().height());
    for (const std::string& text : column.cells) {
      const QSize needs = list->fontMetrics().size(0, QString::fromStdString(text));
      Expect(needs.width() <= cell.width(), where + QStringLiteral(" cell"), text, needs, cell);
    }
  }

  void ExpectFits(const QString& where, QWidget* widget, const std::string& text) {
    ASSERT_NE(widget, nullptr) << where.toStdString();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      ExpectFitsLabel(where, label, text);
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      ExpectFitsButton(where, button, text);
    } else if (auto* option = qobject_cast<QRadioButton*>(widget)) {
      ExpectFitsOption(where, option, text);
    } else {
      ADD_FAILURE() << where.toStdString() << " is no control with a text";
    }
  }

  RecordingWindow messages_;
};

TEST_P(TextFitTest, EveryTextOfTheMainWindowFitsItsControl) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The labels as the pages show them: the title, the welcome and the status line bold.
  for (Control bold : {Control::PageTitle, Control::WelcomeText, Control::StatusLine}) {
    ASSERT_TRUE(window.ControlWidget(bold)->font().bold());
  }
  for (const ControlTexts& entry : MainWindowTexts()) {
    QWidget* widget = window.ControlWidget(entry.control);
    for (const std::string& text : entry.texts) {
      ExpectFits(widget->objectName(), widget, text);
    }
  }
  for (const ColumnTexts& column : ListTexts()) {
    auto* list = qobject_cast<QTreeWidget*>(window.ControlWidget(column.list));
    ExpectFitsColumn(
        list->objectName() + QStringLiteral(" column ") + QString::number(column.column), list,
        column);
  }
}

TEST_P(TextFitTest, EveryTextOfTheAboutBoxAndThePasswordPromptFitsItsControl) {
  std::snprintf(g_carriedImage.versionText, sizeof g_carriedImage.versionText, "%s", kLongVersion);
  CAboutDlg about;
  const std::vector<std::pair<const char*, std::vector<std::string>>> aboutTexts = {
      {"TitleLine", {Shown(kAboutTitleText), Shown(kAboutTitleTemplateText)}},
      {"AppVersionLine", {AppVersionLine(), Shown(kAboutAppVersionTemplateText)}},
      {"FirmwareVersionLine",
       {Filled(kAboutFirmwareVersionFormat, kLongVersion),
        Shown(kAboutFirmwareVersionTemplateText)}},
      {"NoticeLine", {Shown(kAboutNoticeText)}},
      {"OkButton", {Shown(kAboutOkText)}},
  };
  for (const auto& [name, texts] : aboutTexts) {
    for (const std::string& text : texts) {
      ExpectFits(QStringLiteral("About box ") + QLatin1String(name),
                 about.findChild<QWidget*>(QLatin1String(name)), text);
    }
  }

  RunPassword password;
  CPassword prompt(password.data(), RunPassword::capacity());
  const std::vector<std::pair<const char*, std::string>> promptTexts = {
      {"ProtectedLine", Shown(kPasswordProtectedText)},
      {"RequestLine", Shown(kPasswordRequestText)},
      {"OkButton", Shown(kOkButtonText)},
      {"CancelButton", Shown(kCancelButtonText)},
  };
  for (const auto& [name, text] : promptTexts) {
    ExpectFits(QStringLiteral("password prompt ") + QLatin1String(name),
               prompt.findChild<QWidget*>(QLatin1String(name)), text);
  }
}

// English, then every language the program carries.
std::vector<std::string> Languages() {
  std::vector<std::string> languages = {"en"};
  for (const QString& language : ShippedLanguages()) {
    languages.push_back(language.toStdString());
  }
  return languages;
}

INSTANTIATE_TEST_SUITE_P(Languages, TextFitTest, testing::ValuesIn(Languages()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           return param.param;
                         });

}  // namespace

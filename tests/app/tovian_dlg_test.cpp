// The main window on the offscreen platform: its set-up, the re-arrangement, the adapter page
// in real controls, the keys, the window's menu, and calls from a worker thread.
#include "app/tovian_dlg.h"
#include "app/about_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/app_texts.h"
#include "app/help_window.h"
#include "app/label.h"
#include "link/http_connection.h"
#include "platform/testing/recording_window.h"
#include "tests/app/adapter_fixture.h"
#include "tests/app/qt_test_window.h"
#include "wizard/adapter_page.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_texts.h"

namespace {

class MainWindowTest : public testing::Test {
 protected:
  void SetUp() override { TestApplication(); }

  template <typename W = QWidget>
  W* Widget(AnsweringWindow& window, Control control) {
    return qobject_cast<W*>(window.ControlWidget(control));
  }
  static QStringList Headers(QTreeWidget* list) {
    QStringList titles;
    for (int i = 0; i < list->columnCount(); ++i) {
      titles << list->headerItem()->text(i);
    }
    return titles;
  }
  static QRect TemplatePixels(const AnsweringWindow& window, Control control) {
    const TemplateControl* item = FindTemplateControl(control);
    const DialogBaseUnits units = window.BaseUnits();
    return {DuToPixelsX(units, item->x), DuToPixelsY(units, item->y),
            DuToPixelsX(units, item->width), DuToPixelsY(units, item->height)};
  }
};

TEST_F(MainWindowTest, SetUpGivesTheTextsColumnsVersionsAndNames) {
  AnsweringWindow window;
  EXPECT_EQ(window.windowTitle(), QString(kTemplateCaption));
  ASSERT_TRUE(window.OnInitDialog());

  EXPECT_EQ(window.windowTitle(), QString(kWindowCaption));
  EXPECT_EQ(Widget<QRadioButton>(window, Control::AutoSearchOption)->text(),
            QString(kAutoSearchOptionText));
  EXPECT_EQ(Widget<QRadioButton>(window, Control::ManualAddressOption)->text(),
            QString(kManualAddressOptionText));
  EXPECT_EQ(Widget<QLabel>(window, Control::WelcomeText)->text(), QString(kWelcomeText));
  EXPECT_EQ(Widget<QLabel>(window, Control::ImageVersionLine)->text(),
            QString("Firmware Version: 0.3.19"));
  EXPECT_STREQ(g_appVersionText, "Application Version: 1.0.0.0");

  auto* devices = Widget<QTreeWidget>(window, Control::DeviceList);
  EXPECT_EQ(Headers(devices), QStringList({"MAC Address", "IP Address", "Version"}));
  EXPECT_EQ(devices->columnWidth(0), 140);
  EXPECT_EQ(devices->columnWidth(1), 110);
  EXPECT_EQ(devices->columnWidth(2), 256);
  auto* adapters = Widget<QTreeWidget>(window, Control::AdapterList);
  EXPECT_EQ(Headers(adapters), QStringList({"IP Address", "Description"}));
  EXPECT_EQ(adapters->columnWidth(0), 100);
  EXPECT_EQ(adapters->columnWidth(1), adapters->width() - 105);

  // Every control by its name; no button is a default one; the tab order is the template's.
  QWidget* previous = nullptr;
  for (const TemplateControl& item : kMainWindowTemplate) {
    QWidget* widget = window.ControlWidget(item.id);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->objectName(), QString(item.name));
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_FALSE(button->isDefault() || button->autoDefault()) << item.name;
    }
    if (item.tabStop) {
      if (previous != nullptr) {
        QWidget* next = previous->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus) {
          next = next->nextInFocusChain();
        }
        EXPECT_EQ(next, widget) << item.name;
      }
      previous = widget;
    }
  }
  EXPECT_EQ(Widget(window, Control::AddressBox3)->accessibleName(), "IP address, part 3");
  EXPECT_EQ(devices->accessibleName(), "Devices");
  EXPECT_EQ(adapters->accessibleName(), "Network adapters");
  EXPECT_EQ(Widget(window, Control::ProgressBar)->accessibleName(), "Progress");
  EXPECT_EQ(Widget(window, Control::StatusLine)->accessibleDescription(), "Status line");
  EXPECT_EQ(Widget(window, Control::AdapterPrompt)->accessibleDescription(), "Adapter prompt");
}

TEST_F(MainWindowTest, TheAdapterPageMovesUpToThePageTitleAndTheWindowEndsBelowHelp) {
  AnsweringWindow window;
  window.OnInitDialog();
  const int title = Widget(window, Control::PageTitle)->y();
  const int distance = TemplatePixels(window, Control::WelcomeText).y() - title;
  EXPECT_GT(distance, 0);
  EXPECT_EQ(Widget(window, Control::WelcomeText)->y(), title);
  for (Control moved : {Control::WelcomeText, Control::AdapterPrompt, Control::AdapterList,
                        Control::LocalAddressLine}) {
    const QRect from = TemplatePixels(window, moved);
    EXPECT_EQ(Widget(window, moved)->geometry(), from.translated(0, -distance))
        << ControlName(moved);
  }
  // The locate page's controls stay where the template has them.
  EXPECT_EQ(Widget(window, Control::DeviceList)->geometry(),
            TemplatePixels(window, Control::DeviceList));
  const QRect help = Widget(window, Control::HelpButton)->geometry();
  EXPECT_EQ(window.height(), help.y() + help.height() + 10);
  EXPECT_EQ(window.width(), DuToPixelsX(window.BaseUnits(), kTemplateWidthDu));
}

TEST_F(MainWindowTest, WithNoAdapterTheMessageShowsAndThePromptAndListAreHidden) {
  AnsweringWindow window;
  window.OnInitDialog();
  EXPECT_EQ(window.messages, std::vector<std::string>({kNoAdapterText}));
  EXPECT_EQ(window.onGuiThread, std::vector<bool>({true}));
  EXPECT_TRUE(Widget(window, Control::AdapterList)->isHidden());
  EXPECT_TRUE(Widget(window, Control::AdapterPrompt)->isHidden());
  EXPECT_TRUE(Widget(window, Control::NextButton)->isEnabled());
  EXPECT_EQ(g_localAddress, 0u);
}

TEST_F(MainWindowTest, WithOneAdapterItsAddressShowsAtOnce) {
  ASSERT_TRUE(MakeAdapters(1));
  AnsweringWindow window;
  window.OnInitDialog();
  EXPECT_TRUE(window.messages.empty());
  auto* line = Widget<QLabel>(window, Control::LocalAddressLine);
  EXPECT_FALSE(line->isHidden());
  EXPECT_EQ(line->text(), "Your computer's IP Address: 10.214.0.1");
  EXPECT_TRUE(Widget(window, Control::AdapterList)->isHidden());
  EXPECT_EQ(g_localAddress, kFirstAdapterHost);
}

TEST_F(MainWindowTest, WithSeveralAdaptersAClickedRowBecomesTheLocalAdapter) {
  ASSERT_TRUE(MakeAdapters(2));
  g_localAddress = 0;
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* list = Widget<QTreeWidget>(window, Control::AdapterList);
  auto* next = Widget<QPushButton>(window, Control::NextButton);
  ASSERT_TRUE(list->isVisible());
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_TRUE(list->topLevelItem(0)->isSelected());
  EXPECT_EQ(list->currentItem(), nullptr);
  EXPECT_FALSE(next->isEnabled());
  EXPECT_EQ(g_localAddress, 0u);

  const QRect second = list->visualItemRect(list->topLevelItem(1));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(g_localAddress, kSecondAdapterHost);
  EXPECT_TRUE(next->isEnabled());
  EXPECT_TRUE(list->topLevelItem(1)->isSelected());
  EXPECT_FALSE(list->topLevelItem(0)->isSelected());

  // Row 0 itself is enough, from the keyboard too.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(g_localAddress, kFirstAdapterHost);
}

TEST_F(MainWindowTest, EnterDoesNextOnlyWhileNextIsEnabledAndNeverCloses) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.Enable(Control::NextButton, false);
  Widget(window, Control::HelpButton)->setFocus();
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(g_currentPage, AdapterPage);
  EXPECT_TRUE(window.isVisible());

  window.Enable(Control::NextButton, true);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_EQ(Widget<QLabel>(window, Control::PageTitle)->text(), QString(kLocatePageTitle));
  EXPECT_TRUE(window.isVisible());

  // On the locate page Upgrade is disabled: Enter goes nowhere.
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowTest, EscapeClosesTheWindow) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST_F(MainWindowTest, TheWindowMenuHoldsItsCommandsAndOneAboutItem) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QStringList texts;
  int abouts = 0;
  int separators = 0;
  for (QAction* action : window.SystemMenu()->actions()) {
    texts << action->text();
    separators += action->isSeparator() ? 1 : 0;
    if (action->text() == QString(kAboutMenuText)) {
      ++abouts;
      EXPECT_EQ(action->data().toInt(), kAboutCommand);
    }
  }
  EXPECT_EQ(texts.last(), QString(kAboutMenuText));
  EXPECT_EQ(abouts, 1);
  EXPECT_EQ(separators, 1);

  Widget(window, Control::HelpButton)->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_TRUE(window.SystemMenu()->isVisible());
  window.SystemMenu()->hide();
}

TEST_F(MainWindowTest, HelpOpensTheGeneralHelpAndADeviceColumnHeaderTheColumnHelp) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* adapters = Widget<QTreeWidget>(window, Control::AdapterList);
  auto* devices = Widget<QTreeWidget>(window, Control::DeviceList);
  adapters->show();
  devices->show();
  auto clickHeader = [](QTreeWidget* list, int column) {
    QHeaderView* header = list->header();
    const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  };

  QTest::mouseClick(Widget(window, Control::HelpButton), Qt::LeftButton);
  ASSERT_NE(g_helpWindow, nullptr);
  EXPECT_EQ(g_helpTopic, kGeneralHelpTopic);
  clickHeader(adapters, 1);
  EXPECT_EQ(g_helpTopic, kGeneralHelpTopic);
  clickHeader(devices, 2);
  EXPECT_EQ(g_helpTopic, kColumnHelpTopic);
  delete g_helpWindow;
}

TEST_F(MainWindowTest, TheHelpWindowAndTheAboutBoxUseTheMainWindowsDialogUnits) {
  AnsweringWindow window;
  const DialogBaseUnits units = window.BaseUnits();
  EXPECT_EQ(window.width(), DuToPixelsX(units, kTemplateWidthDu));

  OpenHelp(kGeneralHelpTopic);
  ASSERT_NE(g_helpWindow, nullptr);
  EXPECT_EQ(g_helpWindow->size(), QSize(DuToPixelsX(units, 457), DuToPixelsY(units, 361)));
  EXPECT_EQ(g_helpWindow->TextControl()->geometry(),
            QRect(0, 0, DuToPixelsX(units, 455), DuToPixelsY(units, 360)));
  delete g_helpWindow;

  CAboutDlg about(&window);
  EXPECT_EQ(about.size(), QSize(DuToPixelsX(units, 217), DuToPixelsY(units, 60)));
  auto* title = about.findChild<QLabel*>(QStringLiteral("TitleLine"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->geometry(), QRect(DuToPixelsX(units, 35), DuToPixelsY(units, 8),
                                     DuToPixelsX(units, 175), DuToPixelsY(units, 8)));
}

TEST_F(MainWindowTest, AddressBoxesTakeAtMostThreeDigits) {
  AnsweringWindow window;
  auto* box = Widget<QLineEdit>(window, Control::AddressBox1);
  QTest::keyClicks(box, "1a2.34567");
  EXPECT_EQ(box->text(), "123");
}

TEST_F(MainWindowTest, DeviceRowsCarryTheirStatusPictureAndItsMeaning) {
  AnsweringWindow window;
  window.OnInitDialog();
  auto* list = Widget<QTreeWidget>(window, Control::DeviceList);
  for (int picture = 0; picture < 4; ++picture) {
    window.ListInsertRow(Control::DeviceList, picture, "00:11:22:33:44:55", picture);
  }
  window.ListSetRowPicture(Control::DeviceList, 3, 1);
  const char* expected[] = {"Unknown version", "Needs the upgrade", "Up to date",
                            "Needs the upgrade"};
  for (int row = 0; row < 4; ++row) {
    const QModelIndex index = list->model()->index(row, 0);
    EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(), QString(expected[row]));
    EXPECT_FALSE(list->topLevelItem(row)->icon(0).isNull()) << row;
  }
}

TEST_F(MainWindowTest, CallsFromAWorkerReachTheWindowInOrderAndTheWorkerWaitsForEach) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.messages.clear();
  window.onGuiThread.clear();
  window.answers = {MessageChoice::kCancel};
  constexpr int kRows = 40;
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  MessageChoice answer = MessageChoice::kOk;
  std::thread worker([&] {
    window.ListDeleteAllRows(Control::DeviceList);
    for (int row = 0; row < kRows; ++row) {
      const std::string text = "row " + std::to_string(row);
      window.ListInsertRow(Control::DeviceList, row, text.c_str(), 0);
      window.SetProgress(Control::ProgressBar, row);
      // Each call has run by the time it returns.
      char back[16] = {};
      window.ListGetCellText(Control::DeviceList, row, 0, back, sizeof back);
      if (text != back) {
        ++mismatches;
      }
    }
    window.SetText(Control::StatusLine, "finished");
    window.SetWaitCursor(true);
    window.SetWaitCursor(false);
    answer = window.MessageBox("question", MessageButtons::kOkCancel);
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_TRUE(done) << "the worker is still blocked";
  worker.join();

  EXPECT_EQ(mismatches, 0);
  auto* list = Widget<QTreeWidget>(window, Control::DeviceList);
  ASSERT_EQ(list->topLevelItemCount(), kRows);
  for (int row = 0; row < kRows; ++row) {
    EXPECT_EQ(list->topLevelItem(row)->text(0), QString("row %1").arg(row));
  }
  EXPECT_EQ(Widget<QProgressBar>(window, Control::ProgressBar)->value(), kRows - 1);
  EXPECT_EQ(Widget<QLabel>(window, Control::StatusLine)->text(), "finished");
  EXPECT_EQ(window.messages, std::vector<std::string>({"question"}));
  EXPECT_EQ(window.onGuiThread, std::vector<bool>({true}));
  EXPECT_EQ(answer, MessageChoice::kCancel);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainWindowTest, ACallOnTheGuiThreadRunsAtOnce) {
  AnsweringWindow window;
  window.SetText(Control::StatusLine, "now");
  window.SetWaitCursor(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  window.SetWaitCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Widget<QLabel>(window, Control::StatusLine)->text(), "now");
}

}  // namespace

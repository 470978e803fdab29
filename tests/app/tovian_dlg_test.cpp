// The main window on the offscreen platform: its set-up, the re-arrangement, the adapter page
// in real controls, the keys, the window's menu, and calls from a worker thread.
#include "app/tovian_dlg.h"
#include "app/about_dialog.h"

#include <gtest/gtest.h>

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QAbstractItemModel>
#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "app/app_texts.h"
#include "app/colour_contrast.h"
#include "app/help_window.h"
#include "app/label.h"
#include "app/password_prompt.h"
#include "discovery/device_record.h"
#include "discovery/discovery_protocol.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "tests/app/adapter_fixture.h"
#include "tests/app/looks.h"
#include "tests/app/qt_test_window.h"
#include "upgrade/upgrade_sequence.h"
#include "wizard/adapter_page.h"
#include "wizard/device_list.h"
#include "wizard/many_upgrades.h"
#include "wizard/navigation.h"
#include "wizard/page_table.h"
#include "wizard/testing/recording_window.h"
#include "wizard/upgrade_checks.h"
#include "wizard/window_sink.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_texts.h"

namespace {

// Fixture shared by the tests below, directly or through the parameterised suites derived from it.
// It holds no window: a test builds one in its own body, after MakeAdapters or a global such as
// g_localAddress has been set, because OnInitDialog acts on them. Tests then drive real Qt
// controls with synthetic mouse and key events and compare the controls with the program's
// globals. Those globals outlast a window, so tests that change them set a known value first or
// put them back at the end.
class MainWindowTest : public testing::Test {
 protected:
  // Qt needs an application object before the first widget is constructed. SetUp runs ahead of the
  // test body, where the windows are built, so the call belongs here.
  void SetUp() override { TestApplication(); }

  // Finds a control by its template identifier and casts it to the Qt class the test expects.
  // qobject_cast yields null when the control is of another class, and callers use the result
  // straight away, so W has to match the real control. The default QWidget fits any control when
  // just geometry, focus or enabling matters.
  template <typename W = QWidget>
  W* Widget(AnsweringWindow& window, Control control) {
    return qobject_cast<W*>(window.ControlWidget(control));
  }
  // Collects the titles in column order, so that one comparison checks their number, order and
  // wording together.
  static QStringList Headers(QTreeWidget* list) {
    QStringList titles;
    for (int i = 0; i < list->columnCount(); ++i) {
      titles << list->headerItem()->text(i);
    }
    return titles;
  }
  // The window set up as the program starts it, shown, with the keyboard.
  static void ShowActive(AnsweringWindow& window) {
    // OnInitDialog is called by hand and comes before show(), so the window is fully arranged when
    // it first appears.
    window.OnInitDialog();
    window.show();
    window.activateWindow();
    // Keyboard focus exists only in the active window, and QApplication::focusWidget() is null
    // without one, so the key tests wait here. A failing ASSERT leaves just this helper; callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Gives the place a control has in the template, in pixels of this window's own dialog units.
  // Expected positions computed this way follow the font the test machine happens to use. The
  // control has to be in the template, as the lookup's result is used without a check.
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
  // The status column is set up, hidden until several devices are upgraded together.
  EXPECT_EQ(Headers(devices),
            QStringList({"MAC Address", "IP Address", "Version", "Adapter", "Status"}));
  EXPECT_TRUE(devices->isColumnHidden(kStatusColumn));
  // Widths chosen for the 8-point design font, scaled to the window's dialog units.
  const DialogBaseUnits units = window.BaseUnits();
  EXPECT_EQ(devices->columnWidth(0), RoundedMulDiv(105, units.averageWidth, 6));
  EXPECT_EQ(devices->columnWidth(1), RoundedMulDiv(95, units.averageWidth, 6));
  EXPECT_EQ(devices->columnWidth(2), RoundedMulDiv(186, units.averageWidth, 6));
  auto* adapters = Widget<QTreeWidget>(window, Control::AdapterList);
  EXPECT_EQ(Headers(adapters), QStringList({"IP Address", "Description"}));
  EXPECT_EQ(adapters->columnWidth(0), RoundedMulDiv(100, units.averageWidth, 6));

  // Every control by its name; no button is a default one.
  for (const TemplateControl& item : kMainWindowTemplate) {
    QWidget* widget = window.ControlWidget(item.id);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->objectName(), QString(item.name));
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_FALSE(button->isDefault() || button->autoDefault()) << item.name;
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
  // The distance is the gap between the welcome text's place in the template and the page title.
  // If the template puts the text at 150 and the title is at 30, the distance is 120, and each
  // adapter page control listed below must sit 120 pixels higher than its template place with its
  // size unchanged.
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
  // The margin under the Help button is 10 pixels as such, not dialog units, so it does not grow
  // with the font. The width, in contrast, comes from the template through the units.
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
  EXPECT_EQ(g_adapters.searched, std::vector<std::uint32_t>{0u});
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
  EXPECT_EQ(g_adapters.searched, std::vector<std::uint32_t>{kFirstAdapterHost});
}

using Addresses = std::vector<std::uint32_t>;

TEST_F(MainWindowTest, WithSeveralAdaptersAllAreChosenAndAClickedRowSearchesFromItsAdapterAlone) {
  ASSERT_TRUE(MakeAdapters(2));
  g_adapters = {};
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* list = Widget<QTreeWidget>(window, Control::AdapterList);
  auto* next = Widget<QPushButton>(window, Control::NextButton);
  ASSERT_TRUE(list->isVisible());
  ASSERT_EQ(list->topLevelItemCount(), 3);
  // "All adapters" is selected and chosen: Next goes on at once.
  EXPECT_EQ(list->topLevelItem(0)->text(0), "All adapters");
  EXPECT_TRUE(list->topLevelItem(0)->isSelected());
  EXPECT_TRUE(next->isEnabled());
  EXPECT_EQ(g_adapters.searched, (Addresses{kFirstAdapterHost, kSecondAdapterHost}));

  const QRect second = list->visualItemRect(list->topLevelItem(2));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  EXPECT_EQ(g_adapters.searched, Addresses{kSecondAdapterHost});
  EXPECT_TRUE(next->isEnabled());
  EXPECT_TRUE(list->topLevelItem(2)->isSelected());
  EXPECT_FALSE(list->topLevelItem(0)->isSelected());

  // From the keyboard too.
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(g_adapters.searched, Addresses{kFirstAdapterHost});
  QTest::keyClick(list, Qt::Key_Up);
  EXPECT_EQ(g_adapters.searched, (Addresses{kFirstAdapterHost, kSecondAdapterHost}));
}

// A page as the user meets it, and the controls Tab visits there, in the order the page reads.
// The two options are one stop, the checked one; the arrow keys move between them.
struct TabCase {
  const char* name;
  // Passed to MakeAdapters before the window is built. With one adapter the adapter page needs no
  // choice, with two Next stays disabled until a row is picked.
  int adapters;
  // Run after the window is set up, shown and active, to bring it to the page and state under
  // test.
  std::function<void(AnsweringWindow&)> open;
  // Must list the complete round. The test presses Tab as many times as there are entries here, so
  // a missing or an extra stop shifts the names and both comparisons fail.
  std::vector<Control> order;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of TabCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const TabCase& c, std::ostream* out) {
  *out << c.name;
}

class TabOrderTest : public MainWindowTest, public testing::WithParamInterface<TabCase> {};

TEST_P(TabOrderTest, TabVisitsTheUsableControlsTopToBottomAndLeftToRight) {
  const TabCase& c = GetParam();
  ASSERT_TRUE(MakeAdapters(c.adapters));
  AnsweringWindow window;
  // The ASSERT inside ShowActive returns from that helper alone. This wrapper ends the test too,
  // since without an active window there is no focus widget to send keys to.
  ASSERT_NO_FATAL_FAILURE(ShowActive(window));
  c.open(window);
  auto name = [](QWidget* widget) {
    return widget != nullptr ? widget->objectName().toStdString() : std::string("(none)");
  };
  std::vector<std::string> expected;
  for (Control control : c.order) {
    expected.push_back(ControlName(control));
  }
  // From the last control round the page, forwards, then backwards. The round starts off the
  // options, so it does not choose which option is the stop.
  window.ControlWidget(c.order.back())->setFocus(Qt::OtherFocusReason);
  std::vector<std::string> forwards;
  std::vector<std::string> backwards;
  // The focus starts on the last control, so the first Tab has to wrap round to the first. For the
  // order list, Next, Help the round starts on Help and records list, Next, Help, ending where it
  // began, which is what the backwards round relies on.
  for (std::size_t i = 0; i < c.order.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    forwards.push_back(name(QApplication::focusWidget()));
  }
  for (std::size_t i = 0; i < c.order.size(); ++i) {
    // The name is recorded before the key is pressed, and put at the front. Going back from Help
    // this gives Help, then Next Help, then list Next Help, so the result reads in the same
    // direction as the expected order.
    backwards.insert(backwards.begin(), name(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  }
  EXPECT_EQ(forwards, expected);
  EXPECT_EQ(backwards, expected);
  // The device count is a global and would otherwise carry over into the tests that follow.
  g_deviceCount = 0;
}

// Picking a row is what enables Next, and a disabled control is no Tab stop. The case that uses
// this function expects Next in its order for that reason.
void ChooseSecondAdapter(AnsweringWindow& window) {
  auto* list = qobject_cast<QTreeWidget*>(window.ControlWidget(Control::AdapterList));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->topLevelItem(1)).center());
}

void OpenLocatePageInManualMode(AnsweringWindow& window) {
  ShowLocatePage(window, true);
  window.ListInsertRow(Control::DeviceList, 0, "0016E30A0B0C", 1);
  QTest::mouseClick(window.ControlWidget(Control::ManualAddressOption), Qt::LeftButton, {},
                    QPoint(6, window.ControlWidget(Control::ManualAddressOption)->height() / 2));
  const char* parts[] = {"10", "0", "0", "5"};
  for (int i = 0; i < 4; ++i) {
    window.SetText(kAddressBoxes[i], parts[i]);
  }
}

// The cases differ in which controls are usable. In automatic mode the search button is a stop and
// the boxes are not; in manual mode it is the other way round. The option that appears in an order
// is the checked one, as the pair counts as one stop.
INSTANTIATE_TEST_SUITE_P(
    Pages, TabOrderTest,
    testing::Values(TabCase{"AdapterPageWithSeveralAdapters",
                            2,
                            ChooseSecondAdapter,
                            {Control::AdapterList, Control::NextButton, Control::HelpButton}},
                    TabCase{"LocatePageInAutomaticMode",
                            1,
                            [](AnsweringWindow& window) { ShowLocatePage(window, true); },
                            {Control::AutoSearchOption, Control::SearchButton, Control::DeviceList,
                             Control::BackButton, Control::HelpButton}},
                    TabCase{
                        "LocatePageInManualModeWithAnAddress",
                        1,
                        OpenLocatePageInManualMode,
                        {Control::ManualAddressOption, Control::AddressBox1, Control::AddressBox2,
                         Control::AddressBox3, Control::AddressBox4, Control::DeviceList,
                         Control::BackButton, Control::NextButton, Control::HelpButton}},
                    TabCase{"LocatePageShownAgainAfterManualMode",
                            1,
                            [](AnsweringWindow& window) {
                              OpenLocatePageInManualMode(window);
                              // Showing the page again returns it to automatic mode: the boxes
                              // leave the round and the search button comes back. Next stays in
                              // it, unlike on a page opened for the first time.
                              ShowLocatePage(window, true);
                            },
                            {Control::AutoSearchOption, Control::SearchButton, Control::DeviceList,
                             Control::BackButton, Control::NextButton, Control::HelpButton}},
                    TabCase{"UpgradePageOnceTheRunHasEnded",
                            1,
                            [](AnsweringWindow& window) {
                              ShowUpgradeProgressPage(window, true);
                              // No upgrade runs in this test. Back is enabled by hand to give the
                              // page the state it has after a run.
                              window.Enable(Control::BackButton, true);
                            },
                            {Control::BackButton, Control::HelpButton}}),
    [](const testing::TestParamInfo<TabCase>& param) { return std::string(param.param.name); });

TEST_F(MainWindowTest, TheFirstFocusOfAPageIsItsFirstUsableControl) {
  ASSERT_TRUE(MakeAdapters(2));
  AnsweringWindow window;
  ASSERT_NO_FATAL_FAILURE(ShowActive(window));
  // Next is disabled until an adapter is chosen: the list is the first control of the page.
  EXPECT_EQ(QApplication::focusWidget(), window.ControlWidget(Control::AdapterList));
}

// The part of a list's rows area that shows a row, as drawn now.
QImage RowPicture(QTreeWidget* list, int row) {
  // grab() paints the widget as it is at this moment, with the selection and any focus mark.
  // Cropping to the row keeps changes elsewhere in the list from affecting a comparison. The row's
  // rectangle is in logical pixels and copy() counts image pixels, so the two agree at a density
  // of 1.
  return list->viewport()->grab().toImage().copy(list->visualItemRect(list->topLevelItem(row)));
}

TEST_F(MainWindowTest, ADeviceListTabbedIntoMarksTheRowTheKeysActOnAndChoosesNothing) {
  // Two starting states. With -1 no row is selected and the mark must fall on row 0; with 2 it
  // must fall on the selected row 2.
  for (const int selected : {-1, 2}) {
    SCOPED_TRACE(selected < 0 ? "no row selected" : "a typed address selected a row");
    AnsweringWindow window;
    ASSERT_NO_FATAL_FAILURE(ShowActive(window));
    std::memset(g_devices, 0, sizeof g_devices);
    for (int row = 0; row < 3; ++row) {
      // Addresses are held with the first part in the highest byte, so adding the row number
      // raises the last part: for row 2, 0x0A000003 is 10.0.0.3.
      g_devices[row].address = 0x0A000001u + static_cast<unsigned>(row);  // 10.0.0.1 to .3
      window.ListInsertRow(Control::DeviceList, row, "0016E30A0B0C", 1);
    }
    g_deviceCount = 3;
    ShowLocatePage(window, true);
    // Set after the page is shown, so that nothing the page does while opening can replace the
    // value the test starts from.
    g_selectedDevice = selected;
    if (selected >= 0) {
      window.ListSetRowState(Control::DeviceList, selected, kRowSelected, kRowSelected);
    }
    auto* devices = Widget<QTreeWidget>(window, Control::DeviceList);
    const int marked = selected < 0 ? 0 : selected;
    // Taken before the list gets the focus. The picture after Tab is compared with this one, so
    // any visible mark on the row makes them differ, whatever the style draws.
    const QImage unfocused = RowPicture(devices, marked);

    Widget(window, Control::SearchButton)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), devices)
        << QApplication::focusWidget()->objectName().toStdString();
    // The current row is where the arrow keys start from and is separate from the selected rows.
    // Focus may move the first but must leave the second alone, which the checks below confirm.
    EXPECT_EQ(devices->currentIndex().row(), marked);
    EXPECT_NE(RowPicture(devices, marked), unfocused) << "the row shows no focus mark";
    // No choice yet: the selection and the chosen device are as they were.
    EXPECT_EQ(g_selectedDevice, selected);
    EXPECT_EQ(devices->selectedItems().size(), selected < 0 ? 0 : 1);

    // The keys go on from the marked row.
    QTest::keyClick(devices, selected < 0 ? Qt::Key_Down : Qt::Key_Up);
    // Both passes end on the same row: Down from row 0 and Up from row 2 each lead to row 1. If
    // the keys started anywhere else than at the marked row, the result would differ.
    EXPECT_EQ(g_selectedDevice, 1);
    EXPECT_TRUE(devices->topLevelItem(1)->isSelected());
  }
  g_deviceCount = 0;
}

TEST_F(MainWindowTest, AnAdapterListWithTheFocusMarksTheSelectedRowAndSpaceChoosesIt) {
  ASSERT_TRUE(MakeAdapters(2));
  g_adapters = {};
  AnsweringWindow window;
  ASSERT_NO_FATAL_FAILURE(ShowActive(window));
  auto* list = Widget<QTreeWidget>(window, Control::AdapterList);
  Widget(window, Control::HelpButton)->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), list);
  EXPECT_EQ(list->currentIndex().row(), 0);
  g_adapters.searched = {0};

  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(g_adapters.searched, (Addresses{kFirstAdapterHost, kSecondAdapterHost}));
  // A click on the marked row picks it too.
  g_adapters.searched = {0};
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->topLevelItem(0)).center());
  EXPECT_EQ(g_adapters.searched, (Addresses{kFirstAdapterHost, kSecondAdapterHost}));
}

TEST_F(MainWindowTest, AButtonTabbedToShowsTheStylesFocusFrame) {
  AnsweringWindow window;
  ASSERT_NO_FATAL_FAILURE(ShowActive(window));
  auto* help = Widget(window, Control::HelpButton);
  auto* next = Widget(window, Control::NextButton);
  next->setFocus();
  const QImage unfocused = help->grab().toImage();
  // The focus arrives by Tab and not by setFocus, because some Qt styles draw the focus frame only
  // once the keyboard has been used to move the focus.
  QTest::keyClick(next, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), help);
  EXPECT_NE(help->grab().toImage(), unfocused);
}

struct EnterCase {
  const char* name;
  Control focus;
  // The state Next is put into before the key is pressed. With false and the focus off the
  // buttons, Enter must do nothing at all, and in particular must not close the dialog.
  bool nextEnabled;
  bool pressesFocused;  // the focused control is a push button, which Enter presses
};

class EnterKeyTest : public MainWindowTest, public testing::WithParamInterface<EnterCase> {};

TEST_P(EnterKeyTest, EnterPressesTheFocusedButtonElseNextWhileItIsEnabled) {
  const EnterCase& c = GetParam();
  // Only the click is counted: a search worker would outlive the window, which goes at the end.
  g_searchWorker = nullptr;
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The locate page with every button usable and the address boxes in manual mode.
  ShowLocatePage(window, true);
  for (Control control : {Control::BackButton, Control::AddressBox1}) {
    window.Enable(control, true);
  }
  window.Enable(Control::NextButton, c.nextEnabled);
  auto* focus = Widget(window, c.focus);
  focus->setFocus();
  ASSERT_TRUE(focus->hasFocus()) << c.name;

  std::map<Control, int> clicks;
  for (Control button :
       {Control::BackButton, Control::HelpButton, Control::SearchButton, Control::NextButton}) {
    QObject::connect(Widget<QPushButton>(window, button), &QPushButton::clicked,
                     [&clicks, button] { ++clicks[button]; });
  }
  const WizardPage before = g_currentPage;
  QTest::keyClick(focus, Qt::Key_Return);
  // Upgrade's checks run on a worker of their own; it must not outlive the window.
  ASSERT_TRUE(
      QTest::qWaitFor([] { return !UpgradeChecksRunning() && g_upgradeChecksAlive == 0; }, 10000));

  EXPECT_TRUE(window.isVisible()) << c.name;
  for (Control button :
       {Control::BackButton, Control::HelpButton, Control::SearchButton, Control::NextButton}) {
    const bool expected = c.pressesFocused && c.focus == button;
    EXPECT_EQ(clicks[button], expected ? 1 : 0) << c.name << ": " << ControlName(button);
  }
  // Back leaves the locate page; Enter off the buttons is Upgrade, which stays on it here.
  EXPECT_EQ(g_currentPage, c.focus == Control::BackButton ? AdapterPage : before) << c.name;
  delete g_helpWindow;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EnterKeyTest,
    testing::Values(EnterCase{"Back", Control::BackButton, true, true},
                    EnterCase{"Help", Control::HelpButton, true, true},
                    EnterCase{"StartSearch", Control::SearchButton, true, true},
                    EnterCase{"Upgrade", Control::NextButton, true, true},
                    EnterCase{"AddressBox", Control::AddressBox1, true, false},
                    EnterCase{"AddressBoxWithUpgradeDisabled", Control::AddressBox1, false, false},
                    EnterCase{"OptionButton", Control::AutoSearchOption, false, false}),
    [](const testing::TestParamInfo<EnterCase>& param) { return param.param.name; });

TEST_F(MainWindowTest, EnterOffTheButtonsIsNextOnlyWhileNextIsEnabled) {
  ASSERT_TRUE(MakeAdapters(2));
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* list = Widget<QTreeWidget>(window, Control::AdapterList);
  list->setFocus();
  // Forces the state, so that the first half of the test rests on the button alone. The same key
  // on the same list must have no effect now and move to the next page once the button is enabled.
  window.Enable(Control::NextButton, false);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(g_currentPage, AdapterPage);

  window.Enable(Control::NextButton, true);
  // The second press uses the Enter key of the number pad, which Qt reports as a different key
  // from Return. Both have to lead to the same action.
  QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(g_currentPage, LocatePage);
  EXPECT_TRUE(window.isVisible());
}

TEST_F(MainWindowTest, AltSpaceOpensTheWindowMenuAndNeverPressesTheFocusedButton) {
  AnsweringWindow window;
  ASSERT_NO_FATAL_FAILURE(ShowActive(window));
  auto* next = Widget<QPushButton>(window, Control::NextButton);
  // A disabled button could not be pressed anyway, and the check of the page below would then
  // prove nothing.
  ASSERT_TRUE(next->isEnabled());
  next->setFocus();
  QTest::keyClick(next, Qt::Key_Space, Qt::AltModifier);
  // Space presses a focused button, and pressing Next would leave the adapter page. Still being on
  // that page shows that the key with Alt did not reach the button as a press.
  EXPECT_EQ(g_currentPage, AdapterPage);
  EXPECT_TRUE(window.SystemMenu()->isVisible());
  // An open popup receives the input of the whole application, so it is closed before the window
  // goes away.
  window.SystemMenu()->hide();
}

TEST_F(MainWindowTest, EscapeClosesTheWindow) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  // Closing with Escape has to give the same result as a cancelled dialog, not merely hide the
  // window.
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
      // The action carries its command number as data, so the menu entry can be matched to its
      // command without relying on the text.
      EXPECT_EQ(action->data().toInt(), kAboutCommand);
    }
  }
  EXPECT_EQ(texts.last(), QString(kAboutMenuText));
  EXPECT_EQ(abouts, 1);
  EXPECT_EQ(separators, 1);

  Widget(window, Control::HelpButton)->setFocus();
  // Shift+F10 is a second way to the same menu, here sent while a button has the focus, so the
  // window has to handle the key and not the control.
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
  // Both lists are shown by hand. They belong to different pages, and with no adapter the adapter
  // list is hidden as well, but their headers have to be visible and laid out to be clicked.
  adapters->show();
  devices->show();
  auto clickHeader = [](QTreeWidget* list, int column) {
    QHeaderView* header = list->header();
    // The section's position is relative to the header's viewport, which is also where the click
    // is sent. Five pixels to the right of the section's start is inside the wanted column.
    const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  };

  QTest::mouseClick(Widget(window, Control::HelpButton), Qt::LeftButton);
  ASSERT_NE(g_helpWindow, nullptr);
  EXPECT_EQ(g_helpTopic, kGeneralHelpTopic);
  clickHeader(adapters, 1);
  // The general help is already open, so an unchanged topic means that the adapter list's header
  // does nothing. The device list's header is clicked last, because that one does change the
  // topic.
  EXPECT_EQ(g_helpTopic, kGeneralHelpTopic);
  clickHeader(devices, 2);
  EXPECT_EQ(g_helpTopic, kColumnHelpTopic);
  delete g_helpWindow;
}

TEST_F(MainWindowTest, F1OpensTheGeneralHelpOnEveryViewAlsoWhileBusy) {
  AnsweringWindow window;
  ASSERT_NO_FATAL_FAILURE(ShowActive(window));
  const std::pair<PageView, bool> views[] = {
      {PageView::kAdapter, false},   {PageView::kLocate, false},   {PageView::kSearching, true},
      {PageView::kConnecting, true}, {PageView::kUpgrading, true}, {PageView::kChecking, true},
  };
  for (const auto& [view, busy] : views) {
    SCOPED_TRACE(static_cast<int>(view));
    ApplyPageView(window, view);
    SetBusyCursor(window, busy);
    // The column help is open: F1 shows the general help all the same.
    OpenHelp(kColumnHelpTopic);
    ASSERT_NE(g_helpWindow, nullptr);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window;
    QTest::keyClick(focus, Qt::Key_F1);
    EXPECT_EQ(g_helpTopic, kGeneralHelpTopic);
    delete g_helpWindow;
    QTest::keyClick(focus, Qt::Key_F1);
    ASSERT_NE(g_helpWindow, nullptr);
    EXPECT_TRUE(g_helpWindow->isVisible());
    EXPECT_EQ(g_helpTopic, kGeneralHelpTopic);
    delete g_helpWindow;
    SetBusyCursor(window, false);
  }
}

TEST_F(MainWindowTest, TheHelpWindowAndTheAboutBoxUseTheMainWindowsDialogUnits) {
  AnsweringWindow window;
  // OnInitDialog is not called here. The window's width and its units are already fixed by the
  // constructor, and the help window and the about box take their sizes from them.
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
  // The title label is found by its object name, so renaming it in the dialog breaks this lookup
  // and the ASSERT below reports it.
  auto* title = about.findChild<QLabel*>(QStringLiteral("TitleLine"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->geometry(), QRect(DuToPixelsX(units, 35), DuToPixelsY(units, 8),
                                     DuToPixelsX(units, 175), DuToPixelsY(units, 8)));
}

TEST_F(MainWindowTest, TheLocatePagesControlsReachTheirHandlers) {
  AnsweringWindow window;
  ASSERT_NO_FATAL_FAILURE(ShowActive(window));
  std::memset(g_devices, 0, sizeof g_devices);
  g_devices[0].address = 0x0A000005u;  // 10.0.0.5
  // The first part of the address is in the highest byte: C0, A8, 01 and 14 are 192, 168, 1 and
  // 20. A click on row 1 must therefore put 192 in the first box and 20 in the fourth.
  g_devices[1].address = 0xC0A80114u;  // 192.168.1.20
  g_deviceCount = 2;
  ShowLocatePage(window, true);
  for (int row = 0; row < 2; ++row) {
    window.ListInsertRow(Control::DeviceList, row, "0016E30A0B0C", 1);
  }
  auto* devices = Widget<QTreeWidget>(window, Control::DeviceList);
  auto* box4 = Widget<QLineEdit>(window, Control::AddressBox4);
  auto* next = Widget<QPushButton>(window, Control::NextButton);

  // A click on a row fills the boxes, disabled as they are, and enables Upgrade.
  ASSERT_FALSE(box4->isEnabled());
  QTest::mouseClick(devices->viewport(), Qt::LeftButton, {},
                    devices->visualItemRect(devices->topLevelItem(1)).center());
  EXPECT_EQ(g_selectedDevice, 1);
  EXPECT_EQ(Widget<QLineEdit>(window, Control::AddressBox1)->text(), "192");
  EXPECT_EQ(box4->text(), "20");
  EXPECT_TRUE(next->isEnabled());
  // The arrow keys choose a row as a click does.
  QTest::keyClick(devices, Qt::Key_Up);
  EXPECT_EQ(g_selectedDevice, 0);
  EXPECT_EQ(box4->text(), "5");

  // The arrow keys move between the option buttons, and the mode follows.
  auto* automatic = Widget<QRadioButton>(window, Control::AutoSearchOption);
  automatic->setFocus();
  QTest::keyClick(automatic, Qt::Key_Down);
  EXPECT_TRUE(Widget<QRadioButton>(window, Control::ManualAddressOption)->isChecked());
  EXPECT_TRUE(box4->isEnabled());
  EXPECT_FALSE(Widget(window, Control::SearchButton)->isEnabled());

  // Typing keeps the device list in step: another address leaves no row chosen, an emptied
  // box disables Upgrade.
  box4->setFocus();
  QTest::keyClick(box4, Qt::Key_Backspace);
  EXPECT_EQ(g_selectedDevice, -1);
  EXPECT_FALSE(next->isEnabled());
  QTest::keyClicks(box4, "5");
  EXPECT_EQ(g_selectedDevice, 0);
  EXPECT_TRUE(devices->topLevelItem(0)->isSelected());
  EXPECT_TRUE(next->isEnabled());
  g_deviceCount = 0;
}

// Written on the worker's thread and read on the test's, hence atomic.
std::atomic<int> g_searchWorkerRuns{0};
std::atomic<WindowOps*> g_searchWorkerWindow{nullptr};
// Stands in for the real search. It stores the window before it raises the count, so a reader that
// sees the count also sees the pointer. The cast from void* is valid only if the caller passed
// exactly a WindowOps pointer.
void CountingSearchWorker(void* window) {
  g_searchWorkerWindow = static_cast<WindowOps*>(window);
  ++g_searchWorkerRuns;
}

TEST_F(MainWindowTest, StartSearchStartsOneWorkerWithTheWindowOperations) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ShowLocatePage(window, true);
  g_searchWorker = CountingSearchWorker;
  g_searchWorkerRuns = 0;
  auto* search = Widget<QPushButton>(window, Control::SearchButton);
  QTest::mouseClick(search, Qt::LeftButton);
  // The first click disables the button, so the second must start nothing.
  QTest::mouseClick(search, Qt::LeftButton);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits for the worker while the window's events go on being handled. The deadline of 10 seconds
  // turns a worker that never starts into a failed check and not an endless test.
  while (g_searchWorkerRuns == 0 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Gives a wrongly started second worker time to count itself before the number is compared with
  // 1.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_searchWorkerRuns, 1);
  EXPECT_FALSE(search->isEnabled());
  // A class with several bases can hold its WindowOps part at another address than the object
  // itself. Converting the window's pointer first compares like with like.
  EXPECT_EQ(g_searchWorkerWindow.load(), static_cast<WindowOps*>(&window));
  g_searchWorker = nullptr;
}

TEST_F(MainWindowTest, ClosingTheWindowClosesTheDiscoverySocket) {
  AnsweringWindow window;
  window.OnInitDialog();
  ShowLocatePage(window, true);
  ASSERT_TRUE(WindowChannel(0).IsOpen());
  window.reject();
  EXPECT_FALSE(WindowChannel(0).IsOpen());
}

// What the four boxes hold after keys or a paste, starting from the locate page in manual
// mode with the boxes holding 1.2.3.4.
struct AddressEntryCase {
  const char* name;
  Control box;            // where the keyboard is first
  const char* keys;       // typed, each key into whichever box has the keyboard then
  const char* clipboard;  // null: no paste; else pasted with Ctrl+V after the keys
  std::vector<std::string> boxes;
  // Shows whether a dot moved the keyboard to the next box, and that a paste leaves it where it
  // was.
  Control focusAfter;
};

void PrintTo(const AddressEntryCase& c, std::ostream* out) {
  *out << c.name;
}

class AddressEntryTest : public MainWindowTest,
                         public testing::WithParamInterface<AddressEntryCase> {
 protected:
  // Returns nothing so that ASSERT can be used in it, and callers check for a fatal failure. The
  // mode is switched by a real click, and the enabled first box proves the click was taken before
  // the texts are set.
  void OpenManualMode(AnsweringWindow& window) {
    ASSERT_NO_FATAL_FAILURE(ShowActive(window));
    ShowLocatePage(window, true);
    QTest::mouseClick(window.ControlWidget(Control::ManualAddressOption), Qt::LeftButton, {},
                      QPoint(6, window.ControlWidget(Control::ManualAddressOption)->height() / 2));
    ASSERT_TRUE(window.ControlWidget(Control::AddressBox1)->isEnabled());
    const char* parts[] = {"1", "2", "3", "4"};
    for (int i = 0; i < 4; ++i) {
      window.SetText(kAddressBoxes[i], parts[i]);
    }
  }
  static std::vector<std::string> Boxes(AnsweringWindow& window) {
    std::vector<std::string> texts;
    for (Control box : kAddressBoxes) {
      texts.push_back(qobject_cast<QLineEdit*>(window.ControlWidget(box))->text().toStdString());
    }
    return texts;
  }
};

TEST_P(AddressEntryTest, TheBoxesHoldTheAddressAsTypedOrPasted) {
  const AddressEntryCase& c = GetParam();
  AnsweringWindow window;
  ASSERT_NO_FATAL_FAILURE(OpenManualMode(window));
  auto* first = Widget<QLineEdit>(window, c.box);
  first->setFocus(Qt::OtherFocusReason);
  // With the old text selected, the first typed digit or the pasted text replaces it. Without
  // this, typing 10 into the first box would add to the 1 already there.
  first->selectAll();
  for (const char* key = c.keys; *key != '\0'; ++key) {
    // The focus is looked up again for each character, because a dot moves it. Sending the whole
    // string to the first box would keep later digits out of the others.
    QTest::keyClicks(QApplication::focusWidget(), QString(QChar(*key)));
  }
  if (c.clipboard != nullptr) {
    QGuiApplication::clipboard()->setText(QString::fromLatin1(c.clipboard));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
  }
  EXPECT_EQ(Boxes(window), c.boxes);
  EXPECT_EQ(QApplication::focusWidget(), window.ControlWidget(c.focusAfter));
}

// The typed text 1a2345.6 traces the rules: a is dropped, 1, 2 and 3 fill the box, 4 and 5 no
// longer fit, the dot moves on, and 6 replaces the 2 there, giving 123, 6, 3, 4. In the last box
// 7.8 gives 78, as the dot has no next box. A pasted address loses the blanks around it and fills
// all the boxes whichever one has the keyboard, while one with a bad part or a wrong number of
// parts changes nothing, not even the selected text.
INSTANTIATE_TEST_SUITE_P(
    Boxes, AddressEntryTest,
    testing::Values(AddressEntryCase{"ADottedAddressTypedInOneGoFillsTheFourBoxes",
                                     Control::AddressBox1,
                                     "10.213.0.10",
                                     nullptr,
                                     {"10", "213", "0", "10"},
                                     Control::AddressBox4},
                    AddressEntryCase{"DigitsOnlyAndThreeAtMostInEachBox",
                                     Control::AddressBox1,
                                     "1a2345.6",
                                     nullptr,
                                     {"123", "6", "3", "4"},
                                     Control::AddressBox2},
                    AddressEntryCase{"ADotInTheLastBoxDoesNothing",
                                     Control::AddressBox4,
                                     "7.8",
                                     nullptr,
                                     {"1", "2", "3", "78"},
                                     Control::AddressBox4},
                    AddressEntryCase{"ADottedAddressPastedIntoAnyBoxFillsAllFour",
                                     Control::AddressBox3,
                                     "",
                                     " 192.168.1.20\n",
                                     {"192", "168", "1", "20"},
                                     Control::AddressBox3},
                    AddressEntryCase{"ANumberPastedGoesIntoItsBoxAlone",
                                     Control::AddressBox2,
                                     "",
                                     "55",
                                     {"1", "55", "3", "4"},
                                     Control::AddressBox2},
                    AddressEntryCase{"AnAddressWithAPartOfFourDigitsIsNotPasted",
                                     Control::AddressBox2,
                                     "",
                                     "10.2130.0.10",
                                     {"1", "2", "3", "4"},
                                     Control::AddressBox2},
                    AddressEntryCase{"ThreePartsAreNotPasted",
                                     Control::AddressBox2,
                                     "",
                                     "10.213.0",
                                     {"1", "2", "3", "4"},
                                     Control::AddressBox2},
                    AddressEntryCase{"FiveDottedPartsAreNotPasted",
                                     Control::AddressBox2,
                                     "",
                                     "10.213.0.10.5",
                                     {"1", "2", "3", "4"},
                                     Control::AddressBox2}),
    [](const testing::TestParamInfo<AddressEntryCase>& param) {
      return std::string(param.param.name);
    });

TEST_F(AddressEntryTest, TheBoxMenusPasteFillsTheFourBoxes) {
  AnsweringWindow window;
  ASSERT_NO_FATAL_FAILURE(OpenManualMode(window));
  QGuiApplication::clipboard()->setText(QStringLiteral("10.213.0.10"));
  auto* box = Widget<QLineEdit>(window, Control::AddressBox2);
  bool pasted = false;
  // The check of pasted directly after sendEvent relies on the menu running its own event loop
  // inside that call. The timer is therefore queued first and fires while the menu is open.
  QTimer::singleShot(0, [&pasted] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions()) {
      // Qt adds the shortcut to the text of the action, so just the beginning is compared.
      if (action->text().startsWith(QLatin1String("&Paste"))) {
        action->trigger();
        pasted = true;
      }
    }
    // Closing the menu ends its event loop, which lets sendEvent return to the test.
    menu->close();
  });
  // The event is sent as one from the keyboard, with the position both in the box and on the
  // screen, since the menu opens at the latter.
  QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2),
                          box->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(box, &event);
  EXPECT_TRUE(pasted) << "the menu has no paste command";
  EXPECT_EQ(Boxes(window), std::vector<std::string>({"10", "213", "0", "10"}));
  EXPECT_TRUE(Widget(window, Control::NextButton)->isEnabled());
}

TEST_F(MainWindowTest, DeviceRowsCarryTheirStatusPictureAndItsMeaning) {
  AnsweringWindow window;
  window.OnInitDialog();
  auto* list = Widget<QTreeWidget>(window, Control::DeviceList);
  for (int picture = 0; picture < 4; ++picture) {
    window.ListInsertRow(Control::DeviceList, picture, "00:11:22:33:44:55", picture);
  }
  // Row 3 was inserted with picture 3 and is now given picture 1, so its meaning must become that
  // of row 1. A description set just at insertion would stay behind and fail the last comparison.
  window.ListSetRowPicture(Control::DeviceList, 3, 1);
  const char* expected[] = {"Unknown version", "Needs the upgrade", "Up to date",
                            "Needs the upgrade"};
  for (int row = 0; row < 4; ++row) {
    const QModelIndex index = list->model()->index(row, 0);
    EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(), QString(expected[row]));
    EXPECT_FALSE(list->topLevelItem(row)->icon(0).isNull()) << row;
  }
}

// The status pictures as the device list draws them: at twice the density with twice the
// pixels, not enlarged, and each readable on a light and on a dark list, the question mark
// included.
TEST_F(MainWindowTest, EachStatusPictureIsDrawnForTheDensityAndReadsOnLightAndDarkLists) {
  AnsweringWindow window;
  window.OnInitDialog();
  auto* list = Widget<QTreeWidget>(window, Control::DeviceList);
  const QSize size = list->iconSize();
  ASSERT_EQ(size, QSize(16, 15));
  const QColor backgrounds[] = {LightFusionPalette().color(QPalette::Base),
                                DarkFusionPalette().color(QPalette::Base)};
  for (int picture = 0; picture < 4; ++picture) {
    window.ListInsertRow(Control::DeviceList, picture, "00:11:22:33:44:55", picture);
    const QIcon icon = list->topLevelItem(picture)->icon(0);
    for (const qreal ratio : {1.0, 2.0}) {
      const QPixmap drawn = icon.pixmap(size, ratio);
      // The pixmap's size is in real pixels: 16 by 15 at a density of 1 and 32 by 30 at 2. An icon
      // without a picture for the higher density would come back smaller.
      EXPECT_EQ(drawn.size(), size * ratio) << "picture " << picture << " at " << ratio;
      const QImage image = drawn.toImage().convertToFormat(QImage::Format_ARGB32);
      for (const QColor& background : backgrounds) {
        // The pixels that stand out from the list's background, as the list shows them.
        int standOut = 0;
        for (int y = 0; y < image.height(); ++y) {
          for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const float a = pixel.alphaF();
            // Mixes the pixel with the background by its opacity, as painting does. A fully
            // transparent pixel gives the background itself and never stands out; a fully opaque
            // one gives its own colour.
            const QColor shown =
                QColor::fromRgbF(pixel.redF() * a + background.redF() * (1 - a),
                                 pixel.greenF() * a + background.greenF() * (1 - a),
                                 pixel.blueF() * a + background.blueF() * (1 - a));
            standOut += ContrastRatio(shown, background) >= kReadableContrastRatio ? 1 : 0;
          }
        }
        // The required number grows with the area: 6 pixels at a density of 1, and 6 * 2 * 2 = 24
        // at 2. The same drawing thus has to pass at both.
        EXPECT_GE(standOut, 6 * ratio * ratio) << "picture " << picture << " at " << ratio << " on "
                                               << background.name().toStdString();
      }
    }
  }
}

TEST_F(MainWindowTest, CallsFromAWorkerReachTheWindowInOrderAndTheWorkerWaitsForEach) {
  AnsweringWindow window;
  window.OnInitDialog();
  // Set-up can itself show a message, such as the one for no adapter. Clearing both records leaves
  // just what the worker causes.
  window.messages.clear();
  window.onGuiThread.clear();
  window.answers = {MessageChoice::kCancel};
  constexpr int kRows = 40;
  std::atomic<bool> done{false};
  std::atomic<int> mismatches{0};
  // The answer and the cursor start with values other than the expected ones, so the checks at the
  // end pass only if the worker really received the results.
  MessageChoice answer = MessageChoice::kOk;
  Qt::CursorShape cursorAfter = Qt::WaitCursor;
  std::thread worker([&] {
    window.ListDeleteAllRows(Control::DeviceList);
    for (int row = 0; row < kRows; ++row) {
      const std::string text = "row " + std::to_string(row);
      window.ListInsertRow(Control::DeviceList, row, text.c_str(), 0);
      window.SetProgress(Control::ProgressBar, row);
      // Each call has run by the time it returns.
      char back[16] = {};
      // Reads the cell back at once from the worker. If the insertion had merely been queued, the
      // text would not be there yet and a mismatch would be counted. The longest text, row 39,
      // fits the buffer with room for its end.
      window.ListGetCellText(Control::DeviceList, row, 0, back, sizeof back);
      if (text != back) {
        ++mismatches;
      }
    }
    window.SetText(Control::StatusLine, "finished");
    window.SetWaitCursor(true);
    window.SetWaitCursor(false);
    cursorAfter = window.cursor().shape();
    answer = window.MessageBox("question", MessageButtons::kOkCancel);
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The worker's calls are carried out on this thread, so its events have to be processed while
  // the worker runs. Joining at once would leave both threads waiting for each other.
  while (!done && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_TRUE(done) << "the worker is still blocked";
  worker.join();

  EXPECT_EQ(mismatches, 0);
  auto* list = Widget<QTreeWidget>(window, Control::DeviceList);
  ASSERT_EQ(list->topLevelItemCount(), kRows);
  for (int row = 0; row < kRows; ++row) {
    // Each row was inserted at its own number, so a call that overtook another would show as a row
    // out of place.
    EXPECT_EQ(list->topLevelItem(row)->text(0), QString("row %1").arg(row));
  }
  EXPECT_EQ(Widget<QProgressBar>(window, Control::ProgressBar)->value(), kRows - 1);
  EXPECT_EQ(Widget<QLabel>(window, Control::StatusLine)->text(), "finished");
  EXPECT_EQ(window.messages, std::vector<std::string>({"question"}));
  EXPECT_EQ(window.onGuiThread, std::vector<bool>({true}));
  EXPECT_EQ(answer, MessageChoice::kCancel);
  EXPECT_EQ(cursorAfter, Qt::ArrowCursor);
}

// Accessibility on or off, as the desktop's bridge turns it on for a screen reader; the
// offscreen platform has no bridge, so the test sets it itself.
void SetAccessibilityActive(bool on) {
  // Goes through Qt's private platform headers, which carry no promise of compatibility between Qt
  // versions, so this line may need a change when Qt is updated.
  QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(on);
}

// The accessibility events the window raises, as an assistive technology's bridge gets them:
// the object, the event, and whether the object showed then (a screen reader passes over the
// changes of hidden objects).
struct AccessibleEventSeen {
  QObject* object;
  QAccessible::Event type;
  // Taken when the event arrives, as the object may be shown or hidden later and its state then
  // would say nothing about what was announced.
  bool shown;
};
// Global because Qt's update handler is a plain function pointer and cannot carry the test's own
// variables.
std::vector<AccessibleEventSeen> g_accessibleEvents;
void RecordAccessibleEvent(QAccessibleEvent* event) {
  // Events can also come from objects that are not widgets. The cast then gives null and the entry
  // counts as not shown.
  auto* widget = qobject_cast<QWidget*>(event->object());
  g_accessibleEvents.push_back(
      {event->object(), event->type(), widget != nullptr && widget->isVisible()});
}

TEST_F(MainWindowTest, EachNewStatusLineIsAnnouncedAsANameChangeOfTheStatusLineWhileItShows) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ShowLocatePage(window, true);
  QWidget* status = Widget(window, Control::StatusLine);
  SetAccessibilityActive(true);
  // The previous handler is kept, as installing one replaces it for the whole application.
  const QAccessible::UpdateHandler previous =
      QAccessible::installUpdateHandler(RecordAccessibleEvent);
  // The announcements a screen reader hears: name changes of the status line while it shows.
  auto heard = [status] {
    return std::count_if(g_accessibleEvents.begin(), g_accessibleEvents.end(),
                         [status](const AccessibleEventSeen& seen) {
                           return seen.object == status && seen.type == QAccessible::NameChanged &&
                                  seen.shown;
                         });
  };
  std::vector<long> counts;
  // The searching view shows the line with the text it already had.
  g_accessibleEvents.clear();
  // The text does not change here, but the line becomes visible. A screen reader ignored any
  // change made while it was hidden, so showing it has to raise one announcement of its own.
  ApplyPageView(window, PageView::kSearching);
  counts.push_back(heard());
  // Each step of an upgrade, once each, also the same text set again.
  ShowUpgradeProgressPage(window, true);
  // The last text is there twice on purpose. A label normally does nothing when it is given the
  // text it already has, yet the repeated step must be announced as well.
  for (const char* step : {"Uploading firmware ...", "Rebooting ...", "Rebooting ..."}) {
    g_accessibleEvents.clear();
    window.SetText(Control::StatusLine, step);
    counts.push_back(heard());
  }
  // The outcome, from a worker, as the upgrade's steps set it.
  g_accessibleEvents.clear();
  std::atomic<bool> set{false};
  // SetText from a worker waits until the window's thread has run it, so the test keeps processing
  // events until the flag is set and joins the thread after that.
  std::thread worker([&window, &set] {
    window.SetText(Control::StatusLine, "Firmware upgrade successful!");
    set = true;
  });
  (void)QTest::qWaitFor([&set] { return set.load(); }, 20000);
  worker.join();
  counts.push_back(heard());
  // Put back before the checks, since the ASSERT further down can leave the test early and the
  // recording handler would then stay installed.
  QAccessible::installUpdateHandler(previous);
  SetAccessibilityActive(false);

  // One announcement for the searching view, one for each of the three steps and one for the
  // outcome. A 0 would be a change nobody hears, a 2 one that is read twice.
  EXPECT_EQ(counts, std::vector<long>({1, 1, 1, 1, 1}));
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(status);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->text(QAccessible::Name), "Firmware upgrade successful!");
}

// Every shown object in the accessibility tree under face: its path, name and role, and
// whether it is one a screen reader cannot present (no name, or no role of its own). List rows
// are not walked: their cells are named by the data they hold.
struct AccessibleNode {
  std::string path;
  std::string name;
  QAccessible::Role role;
};
// Goes depth first and adds a node before its children, so paths read from the window inwards. A
// child that is passed over takes its whole subtree with it, which is why hidden pages add
// nothing.
void WalkAccessibleTree(QAccessibleInterface* face, const std::string& path,
                        std::vector<AccessibleNode>& nodes) {
  for (int i = 0; i < face->childCount(); ++i) {
    QAccessibleInterface* child = face->child(i);
    if (child == nullptr || child->state().invisible) {
      continue;
    }
    const QAccessible::Role role = child->role();
    if (role == QAccessible::Cell || role == QAccessible::Row || role == QAccessible::TreeItem ||
        role == QAccessible::ListItem) {
      continue;
    }
    // Some accessible parts, such as those a view creates for its header, need not have a QObject
    // behind them. They get an empty name in the path, and the role number that follows helps to
    // tell them apart.
    const QString objectName = child->object() != nullptr ? child->object()->objectName() : "";
    // The parts Qt builds inside a scroll area (its viewport, the scroll bars' containers) are
    // machinery a screen reader passes over; the view itself carries the name.
    if (objectName.startsWith(QLatin1String("qt_scrollarea_"))) {
      continue;
    }
    const std::string here = path + "/" + objectName.toStdString() + "#" + std::to_string(role);
    nodes.push_back({here, child->text(QAccessible::Name).toStdString(), role});
    WalkAccessibleTree(child, here, nodes);
  }
}
// Returns one line per fault, so that a failed comparison with an empty list prints where the
// trouble is. The window itself is checked along with what is inside it.
std::vector<std::string> UnpresentableNodes(QWidget* window) {
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
  if (root == nullptr) {
    // A window with no interface is reported as a fault; an empty result would read as success.
    return {"no accessible interface"};
  }
  std::vector<AccessibleNode> nodes{{window->objectName().toStdString(),
                                     root->text(QAccessible::Name).toStdString(), root->role()}};
  WalkAccessibleTree(root, window->objectName().toStdString(), nodes);
  std::vector<std::string> faults;
  for (const AccessibleNode& node : nodes) {
    // A name of blanks counts as none. Client is the general role Qt gives a plain widget, which
    // tells a user nothing about what the control is.
    if (QString::fromStdString(node.name).trimmed().isEmpty() || node.role == QAccessible::NoRole ||
        node.role == QAccessible::Client) {
      faults.push_back(node.path + " \"" + node.name + "\"");
    }
  }
  return faults;
}

TEST_F(MainWindowTest, EveryShownControlOnEveryPageHasAnAccessibleNameAndRole) {
  ASSERT_TRUE(MakeAdapters(2));
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (int row = 0; row < 2; ++row) {
    window.ListInsertRow(Control::DeviceList, row, "0016E30A0B0C", 1);
    window.ListSetCellText(Control::DeviceList, row, 1, "10.0.0.5");
    window.ListSetCellText(Control::DeviceList, row, 2, "Firmware version 0.3.18");
  }
  const std::pair<const char*, PageView> views[] = {
      {"adapter", PageView::kAdapter},
      {"locate", PageView::kLocate},
      {"searching", PageView::kSearching},
      {"connecting", PageView::kConnecting},
      {"upgrading", PageView::kUpgrading},
      {"checking", PageView::kChecking},
      {"several devices' runs", PageView::kRunningMany},
  };
  for (const auto& [name, view] : views) {
    if (view == PageView::kAdapter) {
      ShowAdapterPage(window, true);
    } else {
      ApplyPageView(window, view);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(UnpresentableNodes(&window), std::vector<std::string>()) << name;
  }
  // The walk reaches what it is about: the list headers, the boxes, the bar.
  std::vector<AccessibleNode> nodes;
  ApplyPageView(window, PageView::kLocate);
  window.Show(Control::ProgressBar, true);
  WalkAccessibleTree(QAccessible::queryAccessibleInterface(&window), "", nodes);
  auto has = [&nodes](const char* name, QAccessible::Role role) {
    return std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
      return node.name == name && node.role == role;
    });
  };
  EXPECT_TRUE(has("MAC Address", QAccessible::ColumnHeader));
  EXPECT_TRUE(has("IP address, part 4", QAccessible::EditableText));
  EXPECT_TRUE(has("Progress", QAccessible::ProgressBar));
  // The windows it opens: the help with its text, the password prompt with its field.
  OpenHelp(kGeneralHelpTopic);
  ASSERT_NE(g_helpWindow, nullptr);
  EXPECT_EQ(UnpresentableNodes(g_helpWindow), std::vector<std::string>()) << "help";
  delete g_helpWindow;
  RunPassword password;
  CPassword prompt(password.data(), RunPassword::capacity(), &window);
  prompt.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt));
  EXPECT_EQ(UnpresentableNodes(&prompt), std::vector<std::string>()) << "password prompt";
}

TEST_F(MainWindowTest, ACallOnTheGuiThreadRunsAtOnce) {
  AnsweringWindow window;
  // No events are processed between this call and the check. A call that was queued even on the
  // window's own thread would leave the old text in place.
  window.SetText(Control::StatusLine, "now");
  EXPECT_EQ(Widget<QLabel>(window, Control::StatusLine)->text(), "now");
}

// The width a column's cells ask for (the list view keeps that to itself).
struct ColumnHint : QTreeWidget {
  using QTreeWidget::sizeHintForColumn;
};
int ColumnSizeHint(const QTreeWidget* list, int column) {
  // sizeHintForColumn is protected in QTreeView, and the using declaration in ColumnHint makes it
  // reachable. The pointer taken through ColumnHint still has the type of a QTreeView member, so
  // it can be applied to any tree list without casting the list to a class it is not.
  int (QTreeView::*hint)(int) const = &ColumnHint::sizeHintForColumn;
  return (list->*hint)(column);
}

TEST_F(MainWindowTest, TheListColumnsFitTheirTextsAndTheLastOneReachesTheRightEdge) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Six adapters and six devices: more rows than either list shows at once.
  for (int row = 0; row < 6; ++row) {
    window.ListInsertRow(Control::AdapterList, row, "", 0);
    window.ListSetCellText(Control::AdapterList, row, 0, "192.168.100.200");
    window.ListSetCellText(Control::AdapterList, row, 1, "enp3s0 (Ethernet)");
  }
  for (int row = 0; row < 6; ++row) {
    window.ListInsertRow(Control::DeviceList, row, "0016E30A0B0C", 1);
    window.ListSetCellText(Control::DeviceList, row, 1, "192.168.100.200");
    window.ListSetCellText(Control::DeviceList, row, 2, "Firmware version 0.3.19");
  }
  for (Control control : {Control::AdapterList, Control::DeviceList}) {
    auto* list = Widget<QTreeWidget>(window, control);
    list->show();
    QCoreApplication::processEvents();
    // The columns shown, in the order they show (the status column shows only once several
    // devices have been upgraded together).
    std::vector<int> shown;
    for (int visual = 0; visual < list->columnCount(); ++visual) {
      const int column = list->header()->logicalIndex(visual);
      if (!list->isColumnHidden(column)) shown.push_back(column);
    }
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
      EXPECT_GE(list->columnWidth(shown[i]), ColumnSizeHint(list, shown[i]))
          << ControlName(control) << " column " << shown[i];
    }
    int total = 0;
    for (int column : shown) {
      total += list->columnWidth(column);
    }
    EXPECT_EQ(total, list->viewport()->width()) << ControlName(control);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << ControlName(control);
    EXPECT_TRUE(list->verticalScrollBar()->isVisible()) << ControlName(control);
  }
}

TEST_F(MainWindowTest, TheWaitCursorShowsOverTheMainWindowsControlsOnly) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* box = Widget<QLineEdit>(window, Control::AddressBox1);
  auto* devices = Widget<QTreeWidget>(window, Control::DeviceList);
  const Qt::CursorShape boxCursor = box->cursor().shape();
  EXPECT_NE(boxCursor, Qt::WaitCursor);

  SetBusyCursor(window, true);
  EXPECT_EQ(g_busy, 1);
  // An override cursor would apply to the whole application, including the help and message
  // windows, which have to keep their own. The wait cursor is therefore set on the window and its
  // controls.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
  for (const TemplateControl& item : kMainWindowTemplate) {
    EXPECT_EQ(window.ControlWidget(item.id)->cursor().shape(), Qt::WaitCursor) << item.name;
  }
  // The viewport is a widget of its own inside the list and lies over most of it, so it is checked
  // separately from the list.
  EXPECT_EQ(devices->viewport()->cursor().shape(), Qt::WaitCursor);
  // A control that sets a cursor of its own while the window is busy still shows the wait one.
  devices->header()->setCursor(Qt::SplitHCursor);
  EXPECT_EQ(devices->header()->cursor().shape(), Qt::WaitCursor);

  // The windows the main window owns stay usable with their own cursors.
  QMessageBox message(QMessageBox::Warning, "title", "text", QMessageBox::Ok, &window);
  EXPECT_NE(message.cursor().shape(), Qt::WaitCursor);
  OpenHelp(kGeneralHelpTopic);
  ASSERT_NE(g_helpWindow, nullptr);
  EXPECT_NE(g_helpWindow->cursor().shape(), Qt::WaitCursor);
  EXPECT_NE(g_helpWindow->TextControl()->viewport()->cursor().shape(), Qt::WaitCursor);
  delete g_helpWindow;

  SetBusyCursor(window, false);
  EXPECT_EQ(g_busy, 0);
  EXPECT_NE(window.cursor().shape(), Qt::WaitCursor);
  EXPECT_EQ(box->cursor().shape(), boxCursor);
  // The header must return to the cursor set while the window was busy, not to the one it had
  // before. Restoring a copy saved at the start would fail here.
  EXPECT_EQ(devices->header()->cursor().shape(), Qt::SplitHCursor);
}

// The message box as the user gets it: its text can be selected and copied, and a message
// (not a question) offers the run's journal in its details area.
struct BoxCase {
  const char* name;
  MessageButtons buttons;
  // Whether a run's journal exists when the box opens.
  bool journal;
  // Whether the box is expected to offer that journal; false for a question even when there is
  // one.
  bool details;
};

class RealMessageBox : public MainWindowTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(RealMessageBox, OffersTheRunsJournalAsDetailsOfAMessage) {
  const BoxCase& row = GetParam();
  RunJournal journal;
  if (row.journal) {
    journal.Start("Upgrade of a VQ7310");
    journal.Note("step Upload");
  }
  CTovianDlg window;
  // What a run tells reaches the window through its sink, which carries the run's journal.
  WindowSink sink(window, &journal);
  QString details;
  Qt::TextInteractionFlags flags;
  bool seen = false;
  bool unwrapped = false;
  QTimer::singleShot(0, &window, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen = true;
    details = box->detailedText();
    flags = box->textInteractionFlags();
    if (auto* area = box->findChild<QTextEdit*>()) {
      unwrapped = area->lineWrapMode() == QTextEdit::NoWrap;
    }
    box->reject();
  });
  (void)sink.Ask("Upgrade Failed!", row.buttons);

  ASSERT_TRUE(seen);
  EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByMouse));
  if (row.details) {
    EXPECT_TRUE(details.contains("step Upload")) << details.toStdString();
    EXPECT_TRUE(details.contains("Upgrade of a VQ7310")) << details.toStdString();
    EXPECT_TRUE(unwrapped) << "the journal's lines are wrapped";
  } else {
    EXPECT_TRUE(details.isEmpty()) << details.toStdString();
  }
}

// The three cases separate the two conditions. A journal with a plain message gives details, the
// same journal with a question gives none, and a message without a journal has nothing to offer.
INSTANTIATE_TEST_SUITE_P(
    Boxes, RealMessageBox,
    testing::Values(BoxCase{"AMessageDuringARun", MessageButtons::kOk, true, true},
                    BoxCase{"AQuestion", MessageButtons::kOkCancel, true, false},
                    BoxCase{"AMessageBeforeAnyRun", MessageButtons::kOk, false, false}),
    [](const testing::TestParamInfo<BoxCase>& param) { return std::string(param.param.name); });

}  // namespace

namespace {

// The device list's rows chosen now.
std::vector<int> Chosen(AnsweringWindow& window) {
  return window.ListSelectedRows(Control::DeviceList);
}

TEST_F(MainWindowTest, SeveralRowsAreChosenByCtrlShiftSpaceAndTheSelectButtonAndNextCountsThem) {
  AnsweringWindow window;
  ASSERT_NO_FATAL_FAILURE(ShowActive(window));
  std::memset(g_devices, 0, sizeof g_devices);
  const VersionStatus statuses[] = {VersionDeviceOlder, VersionSame, VersionDeviceOlder,
                                    VersionUnknown};
  for (int row = 0; row < 4; ++row) {
    g_devices[row].address = 0x0A000005u + static_cast<std::uint32_t>(row);  // 10.0.0.5 ...
    g_devices[row].versionStatus = statuses[row];
  }
  g_deviceCount = 4;
  ShowLocatePage(window, true);
  for (int row = 0; row < 4; ++row) {
    window.ListInsertRow(Control::DeviceList, row, "0016E30A0B0C", 1);
  }
  auto* devices = Widget<QTreeWidget>(window, Control::DeviceList);
  auto* next = Widget<QPushButton>(window, Control::NextButton);
  auto* select = Widget<QPushButton>(window, Control::SelectOutdatedButton);
  const QRect nextAsDesigned = TemplatePixels(window, Control::NextButton);
  auto click = [devices](int row, Qt::KeyboardModifiers keys = {}) {
    QTest::mouseClick(devices->viewport(), Qt::LeftButton, keys,
                      devices->visualItemRect(devices->topLevelItem(row)).center());
  };

  click(0);
  EXPECT_EQ(Chosen(window), std::vector<int>({0}));
  EXPECT_EQ(g_selectedDevice, 0);
  EXPECT_EQ(next->text(), "Upgrade >");
  click(2, Qt::ControlModifier);
  EXPECT_EQ(Chosen(window), std::vector<int>({0, 2}));
  EXPECT_EQ(next->text(), "Upgrade 2 devices >");
  EXPECT_TRUE(next->isEnabled());
  // Next grows to the left for its text, its right edge where it was.
  EXPECT_GE(next->width(), next->sizeHint().width());
  EXPECT_EQ(next->geometry().right(), nextAsDesigned.right());
  EXPECT_LT(select->geometry().right(), next->geometry().left());
  // Shift with an arrow key from the current row, then Ctrl to move on and Space to add the
  // row, Ctrl+Space to take it off again.
  QTest::keyClick(devices, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Chosen(window), std::vector<int>({0, 2, 3}));
  QTest::keyClick(devices, Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(devices, Qt::Key_Up, Qt::ControlModifier);
  QTest::keyClick(devices, Qt::Key_Space);
  EXPECT_EQ(Chosen(window), std::vector<int>({0, 1, 2, 3}));
  EXPECT_EQ(next->text(), "Upgrade 4 devices >");
  QTest::keyClick(devices, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(Chosen(window), std::vector<int>({0, 2, 3}));
  // Alt and the select button's mnemonic: every row with the "older" picture, and only those.
  ASSERT_TRUE(select->isEnabled());
  QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Chosen(window) == std::vector<int>({0, 2}); }, 5000));
  EXPECT_EQ(next->text(), "Upgrade 2 devices >");
  // One row again: the single device's flow, its address in the boxes.
  click(1);
  EXPECT_EQ(Chosen(window), std::vector<int>({1}));
  EXPECT_EQ(g_selectedDevice, 1);
  EXPECT_EQ(Widget<QLineEdit>(window, Control::AddressBox4)->text(), "6");
  EXPECT_EQ(next->text(), "Upgrade >");
  EXPECT_EQ(next->geometry(), nextAsDesigned);
  g_deviceCount = 0;
}

// The accessibility events of cells, as a bridge gets them: the cell's text then.
std::vector<std::string> g_cellNamesHeard;
void RecordCellEvent(QAccessibleEvent* event) {
  QAccessibleInterface* face = event->accessibleInterface();
  // A tree's cells are its items.
  if (event->type() == QAccessible::NameChanged && face != nullptr &&
      (face->role() == QAccessible::Cell || face->role() == QAccessible::TreeItem)) {
    g_cellNamesHeard.push_back(face->text(QAccessible::Name).toStdString());
  }
}

TEST_F(MainWindowTest, AStatusCellShowsItsColumnBesideTheMacAndIsAnnouncedOncePerChange) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ShowLocatePage(window, true);
  for (int row = 0; row < 2; ++row) {
    window.ListInsertRow(Control::DeviceList, row, "0016E30A0B0C", 1);
  }
  auto* devices = Widget<QTreeWidget>(window, Control::DeviceList);
  SetAccessibilityActive(true);
  const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(RecordCellEvent);
  g_cellNamesHeard.clear();
  // From a run's worker, as its sink sets it; the same text twice is one change.
  std::atomic<bool> set{false};
  std::thread worker([&window, &set] {
    for (const char* text : {"Uploading new firmware ... 40 %", "Uploading new firmware ... 40 %",
                             "Firmware upgrade successful!"}) {
      window.ListSetCellText(Control::DeviceList, 1, kStatusColumn, text);
    }
    set = true;
  });
  (void)QTest::qWaitFor([&set] { return set.load(); }, 20000);
  worker.join();
  QCoreApplication::processEvents();
  QAccessible::installUpdateHandler(previous);
  SetAccessibilityActive(false);

  EXPECT_EQ(g_cellNamesHeard, std::vector<std::string>({"Uploading new firmware ... 40 %",
                                                        "Firmware upgrade successful!"}));
  EXPECT_FALSE(devices->isColumnHidden(kStatusColumn));
  EXPECT_EQ(devices->header()->visualIndex(kStatusColumn), 1);
  EXPECT_EQ(devices->topLevelItem(1)->toolTip(kStatusColumn), "Firmware upgrade successful!");
}

TEST_F(MainWindowTest, ClosingWhileSeveralRunsGoOnAsksWithTheirCountAndOnceTheyHaveEndedNot) {
  AnsweringWindow window;
  window.OnInitDialog();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  g_upgradeRunning = 1;
  g_manyRunsUnderWay = true;
  g_manyRunsLeft = 3;
  window.messages.clear();
  window.answers.push_back(MessageChoice::kCancel);
  window.reject();
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].rfind("3 upgrades are in progress or waiting.", 0), 0u);
  EXPECT_TRUE(window.isVisible());
  // Every run has ended, their summary up: the window closes without a question.
  g_manyRunsLeft = 0;
  window.reject();
  g_upgradeRunning = 0;
  g_manyRunsUnderWay = false;
  EXPECT_EQ(window.messages.size(), 1u);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace

#include "app/tovian_dlg.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "app/about_dialog.h"
#include "app/app_texts.h"
#include "app/help_window.h"
#include "app/label.h"
#include "app/password_prompt.h"
#include "app/pictures.h"
#include "app/translations.h"
#include "discovery/discovery_protocol.h"
#include "link/firmware_images.h"
#include "link/run_journal.h"
#include "platform/program_info.h"
#include "upgrade/upgrade_sequence.h"
#include "upgrade/upgrade_texts.h"
#include "wizard/adapter_page.h"
#include "wizard/device_list.h"
#include "wizard/many_upgrades.h"
#include "wizard/navigation.h"
#include "wizard/upgrade_checks.h"
#include "wizard/window_sink.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_texts.h"

namespace {

constexpr int kStatusPictureWidth = 16;
constexpr int kStatusPictureHeight = 15;
constexpr int kSystemCommandMask = 0xFFF0;
// How many characters of the run's journal a message's details area shows in a row.
constexpr int kDetailsWidthChars = 72;

// Qt's own text for the edit boxes' paste command, which Qt's catalog translates.
constexpr char kQtLineEditContext[] = "QLineEdit";
constexpr char kQtPasteText[] = "&Paste";

// What the accessibility tools call the controls whose own text does not name them, and what
// they say about the labels whose text changes.
struct AccessibleText {
  Control id;
  const char* name;         // null: the control's own text names it
  const char* description;  // null: none
};
constexpr AccessibleText kAccessibleTexts[] = {
    {Control::AddressBox1, USER_TEXT("VQ7310", "IP address, part 1"), nullptr},
    {Control::AddressBox2, USER_TEXT("VQ7310", "IP address, part 2"), nullptr},
    {Control::AddressBox3, USER_TEXT("VQ7310", "IP address, part 3"), nullptr},
    {Control::AddressBox4, USER_TEXT("VQ7310", "IP address, part 4"), nullptr},
    {Control::DeviceList, USER_TEXT("VQ7310", "Devices"), nullptr},
    {Control::AdapterList, USER_TEXT("VQ7310", "Network adapters"), nullptr},
    {Control::ProgressBar, USER_TEXT("VQ7310", "Progress"), nullptr},
    {Control::PageTitle, nullptr, USER_TEXT("VQ7310", "Page title")},
    {Control::StatusLine, nullptr, USER_TEXT("VQ7310", "Status line")},
    {Control::WelcomeText, nullptr, USER_TEXT("VQ7310", "Welcome")},
    {Control::LocalAddressLine, nullptr, USER_TEXT("VQ7310", "Local address")},
    {Control::ImageVersionLine, nullptr, USER_TEXT("VQ7310", "Image version")},
    {Control::AdapterPrompt, nullptr, USER_TEXT("VQ7310", "Adapter prompt")},
};

int IndexOf(Control control) {
  for (int i = 0; i < kMainWindowControlCount; ++i) {
    if (kMainWindowTemplate[i].id == control) {
      return i;
    }
  }
  return -1;
}

// A list view whose current row changes only by the user's click or keys, or for the focus
// mark. A list that takes the focus from the keyboard shows which row the keys act on: the
// selected row, else the first, becomes current and is drawn with the style's focus frame.
// That makes no choice: the selection stays as it was, and the window takes a current row
// marked so (MarkingFocus) for no one's pick, neither a device (which would overwrite a typed
// address) nor an adapter the user never picked. Space on the current row picks it, also when
// it is the one already selected.
class ListView : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;

  [[nodiscard]] bool MarkingFocus() const { return markingFocus_; }
  // Space on the current row, after the view's own handling of it.
  std::function<void(int row)> onSpace;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    if (!currentIndex().isValid() && event->reason() != Qt::MouseFocusReason &&
        topLevelItemCount() > 0) {
      const QModelIndexList selected = selectionModel()->selectedRows();
      const QModelIndex row = selected.isEmpty() ? model()->index(0, 0) : selected.front();
      const QScopedValueRollback marking(markingFocus_, true);
      selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    }
    // A mouse press makes its own row current.
    QTreeWidget::focusInEvent(event);
  }

  void keyPressEvent(QKeyEvent* event) override {
    QTreeWidget::keyPressEvent(event);
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) &&
        event->modifiers() == Qt::NoModifier && currentIndex().isValid() && onSpace) {
      onSpace(currentIndex().row());
    }
  }

 private:
  bool markingFocus_ = false;
};

ListView* AsListView(QTreeWidget* list) {
  return static_cast<ListView*>(list);
}

// An address box: digits only, at most three. A "." goes on to the next box, so an address
// typed in one go fills the four boxes; a dotted address pasted into any box (the paste key or
// the box's menu) fills all four. Any other paste is taken as typed text.
class AddressBox : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

  // "." typed in the box.
  std::function<void()> onDot;
  // The text of a paste; true when it filled the boxes.
  std::function<bool(const QString& text)> onPaste;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->text() == QLatin1String(".")) {
      if (onDot) {
        onDot();
      }
      event->accept();
      return;
    }
    if (event->matches(QKeySequence::Paste) && PasteAddress()) {
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // The menu's paste command, known by its text, in the user's language as the box's own
    // menu writes it (Qt's catalog, not ours), before any shortcut shown after a tab.
    const QString pasteText = QCoreApplication::translate(kQtLineEditContext, kQtPasteText);
    for (QAction* action : menu->actions()) {
      if (action->text().section(QLatin1Char('\t'), 0, 0) == pasteText) {
        action->disconnect(this);
        connect(action, &QAction::triggered, this, [this] {
          if (!PasteAddress()) {
            paste();
          }
        });
      }
    }
    menu->exec(event->globalPos());
    event->accept();
  }

 private:
  bool PasteAddress() { return onPaste && onPaste(QGuiApplication::clipboard()->text()); }
};

// The widgets in reading order: rows from top to bottom, each row from left to right. A widget
// whose vertical centre lies within the height of a row's first widget belongs to that row, so
// an option button beside a taller push button reads before it.
void SortInScreenOrder(std::vector<QWidget*>& widgets) {
  std::stable_sort(widgets.begin(), widgets.end(), [](const QWidget* a, const QWidget* b) {
    return a->geometry().top() < b->geometry().top();
  });
  auto rowStart = widgets.begin();
  while (rowStart != widgets.end()) {
    const QRect first = (*rowStart)->geometry();
    auto rowEnd = std::find_if(rowStart + 1, widgets.end(), [&first](const QWidget* widget) {
      const int centre = widget->geometry().center().y();
      return centre < first.top() || centre > first.bottom();
    });
    std::stable_sort(rowStart, rowEnd, [](const QWidget* a, const QWidget* b) {
      return a->geometry().left() < b->geometry().left();
    });
    rowStart = rowEnd;
  }
}

QTreeWidget* MakeListView(QWidget* parent) {
  auto* list = new ListView(parent);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setColumnCount(1);
  list->setHeaderLabels({QString()});
  list->header()->setSectionsClickable(true);
  // The last column fills the visible width, whether the vertical scroll bar shows or not.
  list->header()->setStretchLastSection(true);
  list->header()->setSectionsMovable(false);
  list->setIconSize(QSize(kStatusPictureWidth, kStatusPictureHeight));
  return list;
}

}  // namespace

template <typename Body>
void CTovianDlg::OnGuiThread(Body body) {
  if (guiCalls_.OnGuiThread()) {
    body();
    return;
  }
  guiCalls_.Call(body);
}

CTovianDlg::CTovianDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(UiText(kTemplateCaption));
  setWindowIcon(ProgramIcon());
  // A pop-up window with a caption and a minimise box, no resize border.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  baseUnits_ = DialogUnitsOf(*this);
  CreateControls();
  for (QWidget* widget : WindowWidgets()) {
    if (widget != this) {
      widget->installEventFilter(this);
    }
  }
  SetHelpOwner(this);
  // No larger than the screen's available area.
  setFixedSize(FitOnScreen(*this, QSize(DuToPixelsX(baseUnits_, kTemplateWidthDu),
                                        DuToPixelsY(baseUnits_, kTemplateHeightDu))));

  systemMenu_ = new QMenu(this);
  systemMenu_->setObjectName(QStringLiteral("SystemMenu"));
  systemMenu_->addAction(UiText(kMinimizeMenuText), this, [this] { showMinimized(); });
  systemMenu_->addAction(UiText(kCloseMenuText), this, [this] { reject(); });
  // Alt+Space opens the window's menu; as a shortcut it never reaches the focused button,
  // which Space alone presses.
  auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
  connect(menuKey, &QShortcut::activated, this, [this] { OpenSystemMenuAtFocus(); });
  // F1 opens the general help as the Help button does, on every page and also while a search
  // or an upgrade runs (the window's event loop runs the workers' calls meanwhile).
  auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(helpKey, &QShortcut::activated, this, [] { OpenHelp(kGeneralHelpTopic); });
}

CTovianDlg::~CTovianDlg() {
  SetWaitCursor(false);
}

void CTovianDlg::CreateControls() {
  for (int i = 0; i < kMainWindowControlCount; ++i) {
    const TemplateControl& item = kMainWindowTemplate[i];
    const QString text = UiText(item.text);
    const Qt::Alignment align =
        Qt::AlignTop | (item.align == TextAlign::kCentre ? Qt::AlignHCenter : Qt::AlignLeft);
    QWidget* widget = nullptr;
    switch (item.kind) {
      case ControlKind::kPushButton: {
        auto* button = new QPushButton(text, this);
        // No button is a default button: Enter is the window's own (Next, while enabled).
        button->setAutoDefault(false);
        button->setDefault(false);
        widget = button;
        break;
      }
      case ControlKind::kRadioButton:
        widget = new QRadioButton(text, this);
        break;
      case ControlKind::kEdit: {
        auto* edit = new AddressBox(text, this);
        edit->setMaxLength(kAddressBoxMaxChars);
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,3}")), edit));
        widget = edit;
        break;
      }
      case ControlKind::kProgressBar: {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        widget = bar;
        break;
      }
      case ControlKind::kListView:
        widget = MakeListView(this);
        break;
      case ControlKind::kStatic:
      case ControlKind::kLabel: {
        QLabel* label = item.kind == ControlKind::kLabel ? new CLabel(this) : new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setAlignment(align);
        label->setWordWrap(true);
        // Fixed texts take no mouse input.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setFocusPolicy(Qt::NoFocus);
        widget = label;
        break;
      }
    }
    widget->setObjectName(QString::fromLatin1(item.name));
    widget->setGeometry(DuToPixelsX(baseUnits_, item.x), DuToPixelsY(baseUnits_, item.y),
                        DuToPixelsX(baseUnits_, item.width), DuToPixelsY(baseUnits_, item.height));
    if (item.tabStop) {
      widget->setFocusPolicy(Qt::StrongFocus);
    } else if (item.kind == ControlKind::kProgressBar) {
      widget->setFocusPolicy(Qt::NoFocus);
    }
    controls_[static_cast<std::size_t>(i)] = widget;
  }

  ApplyTabOrder();

  for (const AccessibleText& entry : kAccessibleTexts) {
    QWidget* widget = ControlWidget(entry.id);
    if (entry.name != nullptr) {
      widget->setAccessibleName(UiText(entry.name));
    }
    if (entry.description != nullptr) {
      widget->setAccessibleDescription(UiText(entry.description));
    }
  }

  connect(Widget<Control::NextButton>(), &QPushButton::clicked, this,
          [this] { NextPressed(*this); });
  connect(Widget<Control::BackButton>(), &QPushButton::clicked, this,
          [this] { BackPressed(*this); });
  connect(Widget<Control::HelpButton>(), &QPushButton::clicked, this,
          [] { OpenHelp(kGeneralHelpTopic); });
  connect(Widget<Control::DeviceList>()->header(), &QHeaderView::sectionClicked, this,
          [](int) { OpenHelp(kColumnHelpTopic); });
  // A column header click on the adapter list does nothing. A row becomes the local adapter
  // when it becomes current by the user's keys or click, when it is clicked although it is
  // current already, and by Space; not when it is current for the focus mark alone.
  ListView* adapters = AsListView(Widget<Control::AdapterList>());
  auto chooseAdapter = [this](int row) { AdapterRowChosen(*this, row); };
  connect(adapters->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [adapters, chooseAdapter](const QModelIndex& current, const QModelIndex&) {
            if (current.isValid() && !adapters->MarkingFocus()) {
              chooseAdapter(current.row());
            }
          });
  connect(adapters, &QAbstractItemView::clicked, this, [chooseAdapter](const QModelIndex& index) {
    if (index.isValid()) {
      chooseAdapter(index.row());
    }
  });
  adapters->onSpace = chooseAdapter;
  // Every choice of a device row by the user makes it the chosen device: a click, also on the
  // row that is already current or selected, and a selection by the keyboard (the arrow keys,
  // Space) or by an accessibility tool. The window's own changes of the list (a typed address
  // selecting its row, rows added or removed) are not a choice.
  // Several rows can be chosen: Ctrl and Shift with a click, Shift with the arrow keys, Space
  // and Ctrl+Space on the current row.
  QTreeWidget* devices = Widget<Control::DeviceList>();
  devices->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(devices, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) {
      UserChoseDevices();
    }
  });
  connect(devices->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this, devices](const QItemSelection& selected, const QItemSelection&) {
            if (changingList_) {
              return;
            }
            // A row the window selected for a typed address is no one's choice: the user's
            // first choice (Space, Ctrl with a click, an accessibility tool) replaces it rather
            // than adding to it.
            if (windowSelectedRow_ && !selected.isEmpty()) {
              QItemSelection before = devices->selectionModel()->selection();
              before.merge(selected, QItemSelectionModel::Deselect);
              const QScopedValueRollback ownChange(changingList_, true);
              devices->selectionModel()->select(before, QItemSelectionModel::Deselect);
            }
            UserChoseDevices();
          });
  connect(Widget<Control::SelectOutdatedButton>(), &QPushButton::clicked, this,
          [this] { SelectRowsNeedingUpgrade(); });
  connect(Widget<Control::SearchButton>(), &QPushButton::clicked, this,
          [this] { SearchPressed(*this); });
  // The option buttons act when they are toggled: by a click, the arrow keys or a screen
  // reader's action alike.
  connect(Widget<Control::AutoSearchOption>(), &QRadioButton::toggled, this, [this](bool checked) {
    if (checked) {
      SetSearchMode(*this, true);
    }
  });
  connect(Widget<Control::ManualAddressOption>(), &QRadioButton::toggled, this,
          [this](bool checked) {
            if (checked) {
              SetSearchMode(*this, false);
            }
          });
  // The two options are one tab stop, the checked one; the arrow keys move between them. Qt
  // makes the option that last had the focus the stop, so a page that checks the other option
  // moves the stop here.
  for (QRadioButton* option :
       {Widget<Control::AutoSearchOption>(), Widget<Control::ManualAddressOption>()}) {
    connect(option, &QRadioButton::toggled, this, [this] {
      QRadioButton* options[] = {Widget<Control::AutoSearchOption>(),
                                 Widget<Control::ManualAddressOption>()};
      const bool noneChecked = !options[0]->isChecked() && !options[1]->isChecked();
      for (QRadioButton* each : options) {
        each->setFocusPolicy(each->isChecked() || noneChecked ? Qt::StrongFocus : Qt::ClickFocus);
      }
    });
  }
  // Every change of a box's text, typed or set, keeps the address and the device list in step.
  // "." goes on to the next box, its text selected so the next digits replace it; the last box
  // has none, and there "." does nothing.
  for (std::size_t i = 0; i < std::size(kAddressBoxes); ++i) {
    auto* box = static_cast<AddressBox*>(ControlWidget(kAddressBoxes[i]));
    connect(box, &QLineEdit::textChanged, this, [this] { SyncManualAddress(*this); });
    if (i + 1 < std::size(kAddressBoxes)) {
      QWidget* nextBox = ControlWidget(kAddressBoxes[i + 1]);
      box->onDot = [nextBox] {
        nextBox->setFocus(Qt::OtherFocusReason);
        static_cast<QLineEdit*>(nextBox)->selectAll();
      };
    }
    box->onPaste = [this](const QString& text) {
      return FillAddressBoxes(*this, text.toUtf8().constData());
    };
  }
}

void CTovianDlg::done(int result) {
  // Closing in the middle of the upload or the reboot waits can leave the device without
  // working firmware: the user is asked first, with Cancel as the default. With several runs
  // the question says how many have not ended.
  // Once every one of several runs has ended (their summary up), nothing is asked.
  const int left = g_manyRunsLeft.load();
  const bool running = g_manyRunsUnderWay ? left > 0 : g_upgradeRunning != 0;
  if (result == QDialog::Rejected && running) {
    char question[512] = {};
    if (g_manyRunsUnderWay) {
      std::snprintf(question, sizeof question, Translate(kCloseDuringManyUpgradesFormat), left);
    } else {
      std::snprintf(question, sizeof question, "%s", kCloseDuringUpgradeQuestion);
    }
    if (MessageBox(question, MessageButtons::kOkCancelDefaultCancel) != MessageChoice::kOk) {
      return;
    }
  }
  // Checks still waiting for a device are given up: nothing more reaches the window or the
  // device.
  ForgetUpgradeChecks();
  // The program ends without running destructors once the window has closed, so the sockets
  // are closed here.
  CloseSearchChannels();
  QDialog::done(result);
}

void CTovianDlg::ApplyTabOrder() {
  std::vector<QWidget*> shown;
  std::vector<QWidget*> hidden;
  for (int i = 0; i < kMainWindowControlCount; ++i) {
    QWidget* widget = controls_[static_cast<std::size_t>(i)];
    if (widget == nullptr || !kMainWindowTemplate[i].tabStop) {
      continue;
    }
    (widget->isHidden() ? hidden : shown).push_back(widget);
  }
  SortInScreenOrder(shown);
  shown.insert(shown.end(), hidden.begin(), hidden.end());
  for (std::size_t i = 1; i < shown.size(); ++i) {
    setTabOrder(shown[i - 1], shown[i]);
  }
}

QWidget* CTovianDlg::ControlWidget(Control control) const {
  const int index = IndexOf(control);
  return index < 0 ? nullptr : controls_[static_cast<std::size_t>(index)];
}

QTreeWidget* CTovianDlg::List(Control control) const {
  return qobject_cast<QTreeWidget*>(ControlWidget(control));
}

QTreeWidgetItem* CTovianDlg::ListRow(Control control, int row) const {
  QTreeWidget* list = List(control);
  if (list == nullptr || row < 0 || row >= list->topLevelItemCount()) {
    return nullptr;
  }
  return list->topLevelItem(row);
}

bool CTovianDlg::OnInitDialog() {
  // The window's own commands, then the About item.
  if (std::strlen(kAboutMenuText) != 0) {
    systemMenu_->addSeparator();
    QAction* about = systemMenu_->addAction(UiText(kAboutMenuText), this,
                                            [this] { SystemCommand(kAboutCommand); });
    about->setData(kAboutCommand);
  }
  const QIcon icon = ProgramIcon();
  if (!icon.isNull()) {
    setWindowIcon(icon);
  }
  SetUpDeviceListColumns();
  LoadStatusPictures();
  WindowSink sink(*this);
  if (LoadFirmwareImages(&sink) != 0) {
    // The message has been shown; the window opens as the template has it.
    return true;
  }

  setWindowTitle(UiText(kWindowCaption));
  Widget<Control::AutoSearchOption>()->setText(UiText(kAutoSearchOptionText));
  Widget<Control::ManualAddressOption>()->setText(UiText(kManualAddressOptionText));
  Rearrange();

  ShowAdapterPage(*this, true);

  std::uint16_t parts[4] = {};
  if (ProgramVersion(parts) == 0) {
    std::snprintf(g_appVersionText, sizeof g_appVersionText, Translate(kAppVersionFormat),
                  static_cast<long>(parts[0]), static_cast<long>(parts[1]),
                  static_cast<long>(parts[2]), static_cast<long>(parts[3]));
  }
  char imageLine[128] = {};
  std::snprintf(imageLine, sizeof imageLine, Translate(kImageVersionFormat),
                g_carriedImage.versionText);
  SetText(Control::ImageVersionLine, imageLine);
  return true;
}

int CTovianDlg::DoModal() {
  OnInitDialog();
  return exec();
}

void CTovianDlg::SetUpDeviceListColumns() {
  QTreeWidget* list = Widget<Control::DeviceList>();
  list->setAllColumnsShowFocus(true);
  list->setColumnCount(std::max(list->columnCount(), kStatusColumn + 1));
  QTreeWidgetItem* header = list->headerItem();
  // A column another part of the window has not set up carries Qt's number as its title.
  for (int column = 0; column < list->columnCount(); ++column) {
    if (header->text(column) == QString::number(column + 1)) header->setText(column, QString());
  }
  header->setText(kMacColumn, UiText(kMacColumnTitle));
  header->setText(kAddressColumn, UiText(kAddressColumnTitle));
  header->setText(kVersionColumn, UiText(kVersionColumnTitle));
  header->setText(kAdapterColumn, UiText(kAdapterColumnTitle));
  header->setText(kStatusColumn, UiText(kStatusColumnTitle));
  list->setColumnWidth(kMacColumn, ScaleDesignPixels(baseUnits_, kMacColumnWidth));
  list->setColumnWidth(kAddressColumn, ScaleDesignPixels(baseUnits_, kAddressColumnWidth));
  list->setColumnWidth(kVersionColumn, ScaleDesignPixels(baseUnits_, kVersionColumnWidth));
  list->setColumnWidth(kStatusColumn, ScaleDesignPixels(baseUnits_, kStatusColumnWidth));
  // A column no one has set up here (no title) takes no room, and a screen reader passes it.
  for (int column = 0; column < list->columnCount(); ++column) {
    const bool untitled = header->text(column).isEmpty();
    list->setColumnHidden(column, untitled);
    if (untitled) header->setData(column, Qt::AccessibleTextRole, UiText(kUnusedColumnName));
  }
  // The status column shows beside the MAC address, once several devices are upgraded
  // together (its first cell set): until then the list is as one device's upgrade has it. The
  // last column shown reaches the list's right edge (MakeListView); with the status shown the
  // list scrolls sideways to the others.
  list->header()->moveSection(list->header()->visualIndex(kStatusColumn), 1);
  list->setColumnHidden(kStatusColumn, true);
}

void CTovianDlg::LoadStatusPictures() {
  // The pictures carry their own transparency: their light outlines, which keep them
  // readable on a dark list, are white.
  for (std::size_t i = 0; i < StatusImages.size(); ++i) {
    StatusImages[i] = StatusPicture(static_cast<int>(i));
  }
  statusImagesAttached_ = true;
}

void CTovianDlg::Rearrange() {
  CLabel* welcome = Widget<Control::WelcomeText>();
  QTreeWidget* adapters = Widget<Control::AdapterList>();
  const int top = Widget<Control::PageTitle>()->geometry().top();
  welcome->setText(UiText(kWelcomeText));
  const int distance = welcome->geometry().top() - top;
  auto moveUp = [distance](QWidget* widget) {
    widget->move(widget->x(), widget->y() - distance);
    widget->update();
  };
  moveUp(welcome);
  moveUp(adapters);
  adapters->setAllColumnsShowFocus(true);
  adapters->setColumnCount(2);
  adapters->setHeaderLabels(
      {UiText(kAdapterAddressColumnTitle), UiText(kAdapterDescriptionColumnTitle)});
  // The description column takes the rest of the visible width, inside the frame and beside
  // the scroll bar when there is one, so the list never scrolls sideways (MakeListView).
  adapters->setColumnWidth(0, ScaleDesignPixels(baseUnits_, kAdapterAddressColumnWidth));
  Widget<Control::AdapterPrompt>()->setText(UiText(kAdapterPromptSetupText));
  moveUp(Widget<Control::AdapterPrompt>());
  moveUp(Widget<Control::LocalAddressLine>());
  // The window ends a little below the help button; the design surface below it is gone.
  setFixedSize(FitOnScreen(
      *this, QSize(DuToPixelsX(baseUnits_, kTemplateWidthDu),
                   Widget<Control::HelpButton>()->geometry().bottom() + 1 + kBottomMarginPx)));
}

// WindowOps. The texts the logic hands over are English: the window shows each in the user's
// language (a text the catalog does not hold, such as a format already filled in, as it is).

void CTovianDlg::SetText(Control control, const char* text) {
  OnGuiThread([&] {
    const QString value = UiText(text);
    QWidget* widget = ControlWidget(control);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      const bool same = label->text() == value;
      label->setText(value);
      if (same && control == Control::StatusLine && label->isVisible()) {
        AnnounceStatusLine();
      }
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      button->setText(value);
      if (control == Control::NextButton) {
        FitNextButton();
      }
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      edit->setText(value);
    } else if (widget != nullptr) {
      widget->setWindowTitle(value);
    }
  });
}

void CTovianDlg::Show(Control control, bool show) {
  OnGuiThread([&] {
    if (QWidget* widget = ControlWidget(control)) {
      const bool appears = show && widget->isHidden();
      widget->setVisible(show);
      if (appears && control == Control::StatusLine) {
        AnnounceStatusLine();
      }
    }
  });
}

void CTovianDlg::AnnounceStatusLine() {
  QWidget* line = ControlWidget(Control::StatusLine);
  // A name of its own would not change with the text.
  if (line->accessibleName().isEmpty()) {
    QAccessibleEvent renamed(line, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
  }
}

void CTovianDlg::Enable(Control control, bool enable) {
  OnGuiThread([&] {
    if (QWidget* widget = ControlWidget(control)) {
      widget->setEnabled(enable);
    }
  });
}

// A worker does not wait for a repaint: the window repaints at most once per frame.
void CTovianDlg::RepaintNow() {
  if (guiCalls_.OnGuiThread()) {
    repaint();
    return;
  }
  guiCalls_.PostRepaint();
}

// A worker does not wait for a progress position: the latest one queued wins.
void CTovianDlg::SetProgress(Control control, int position) {
  if (guiCalls_.OnGuiThread()) {
    ApplyProgress(control, position);
    return;
  }
  guiCalls_.PostProgress(control, position);
}

void CTovianDlg::ApplyProgress(Control control, int position) {
  if (auto* bar = qobject_cast<QProgressBar*>(ControlWidget(control))) {
    bar->setValue(position);
  }
}

void CTovianDlg::ListDeleteAllRows(Control control) {
  OnGuiThread([&] {
    const QScopedValueRollback ownChange(changingList_, true);
    if (QTreeWidget* list = List(control)) {
      list->clear();
    }
  });
}

void CTovianDlg::ApplyRowPicture(Control control, QTreeWidgetItem* item, int picture) {
  item->setData(0, Qt::UserRole, picture);
  // Only the device list has a picture list.
  if (control != Control::DeviceList || !statusImagesAttached_ || picture < 0 ||
      picture >= static_cast<int>(StatusImages.size())) {
    return;
  }
  item->setIcon(0, StatusImages[static_cast<std::size_t>(picture)]);
  item->setData(0, Qt::AccessibleDescriptionRole, UiText(kStatusPictureMeanings[picture]));
}

void CTovianDlg::ListInsertRow(Control control, int row, const char* text, int picture) {
  OnGuiThread([&] {
    const QScopedValueRollback ownChange(changingList_, true);
    QTreeWidget* list = List(control);
    if (list == nullptr) {
      return;
    }
    const int at = row < 0 || row > list->topLevelItemCount() ? list->topLevelItemCount() : row;
    auto* item = new QTreeWidgetItem();
    item->setText(0, UiText(text));
    ApplyRowPicture(control, item, picture);
    list->insertTopLevelItem(at, item);
  });
}

void CTovianDlg::ListSetCellText(Control control, int row, int column, const char* text) {
  OnGuiThread([&] {
    if (QTreeWidgetItem* item = ListRow(control, row); item != nullptr && column >= 0) {
      const QString value = UiText(text);
      if (item->text(column) == value) {
        return;
      }
      item->setText(column, value);
      // A device heard on several adapters, or through a long name, may not fit its cell.
      if (control == Control::DeviceList && column == kAdapterColumn) {
        item->setToolTip(column, value);
      }
      if (control == Control::DeviceList && column == kStatusColumn) {
        // A long status is cut in its cell; its tool tip holds it whole.
        item->setToolTip(column, value);
        List(control)->setColumnHidden(kStatusColumn, false);
        AnnounceCell(List(control), row, column);
      }
    }
  });
}

void CTovianDlg::AnnounceCell(QTreeWidget* list, int row, int column) {
  if (!QAccessible::isActive()) {
    return;
  }
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
  QAccessibleTableInterface* table = face != nullptr ? face->tableInterface() : nullptr;
  QAccessibleInterface* cell = table != nullptr ? table->cellAt(row, column) : nullptr;
  if (cell != nullptr) {
    QAccessibleEvent renamed(cell, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
  }
}

std::vector<int> CTovianDlg::ListSelectedRows(Control control) {
  std::vector<int> rows;
  OnGuiThread([&] {
    if (QTreeWidget* list = List(control)) {
      for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
      }
    }
  });
  std::sort(rows.begin(), rows.end());
  return rows;
}

void CTovianDlg::SelectRowsNeedingUpgrade() {
  QTreeWidget* list = Widget<Control::DeviceList>();
  {
    const QScopedValueRollback ownChange(changingList_, true);
    QItemSelection rows;
    for (int row : RowsNeedingUpgrade()) {
      const QModelIndex index = list->model()->index(row, 0);
      rows.select(index, index);
    }
    list->selectionModel()->select(rows,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (!rows.isEmpty()) {
      list->selectionModel()->setCurrentIndex(rows.indexes().front(),
                                              QItemSelectionModel::NoUpdate);
    }
  }
  // The user's choice, as if each row had been clicked with Ctrl.
  UserChoseDevices();
}

void CTovianDlg::UserChoseDevices() {
  DeviceSelectionChanged(*this);
  // The selection is the user's, also where choosing one row selected it again.
  windowSelectedRow_ = false;
}

void CTovianDlg::FitNextButton() {
  auto* next = Widget<Control::NextButton>();
  const TemplateControl* item = FindTemplateControl(Control::NextButton);
  const int right = DuToPixelsX(baseUnits_, item->x + item->width);
  const int width = std::max(DuToPixelsX(baseUnits_, item->width), next->sizeHint().width());
  next->setGeometry(right - width, next->y(), width, next->height());
}

int CTovianDlg::ListGetCellText(Control control, int row, int column, char* buffer, int capacity) {
  int copied = 0;
  OnGuiThread([&] {
    if (buffer == nullptr || capacity <= 0) {
      return;
    }
    buffer[0] = '\0';
    QTreeWidgetItem* item = ListRow(control, row);
    if (item == nullptr || column < 0) {
      return;
    }
    const QByteArray text = item->text(column).toUtf8();
    copied = static_cast<int>(std::min<qsizetype>(text.size(), capacity - 1));
    std::memcpy(buffer, text.constData(), static_cast<std::size_t>(copied));
    buffer[copied] = '\0';
  });
  return copied;
}

void CTovianDlg::ListSetRowPicture(Control control, int row, int picture) {
  OnGuiThread([&] {
    if (QTreeWidgetItem* item = ListRow(control, row)) {
      ApplyRowPicture(control, item, picture);
    }
  });
}

void CTovianDlg::ListSetRowState(Control control, int row, unsigned state, unsigned mask) {
  OnGuiThread([&] {
    const QScopedValueRollback ownChange(changingList_, true);
    QTreeWidget* list = List(control);
    QTreeWidgetItem* item = ListRow(control, row);
    if (item == nullptr) {
      return;
    }
    QItemSelectionModel* selection = list->selectionModel();
    const QModelIndex index = list->model()->index(row, 0);
    if ((mask & kRowSelected) != 0) {
      windowSelectedRow_ = control == Control::DeviceList && (state & kRowSelected) != 0;
      // One row at most is selected.
      selection->select(index, (state & kRowSelected) != 0
                                   ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                   : QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    if ((mask & kRowFocused) != 0) {
      if ((state & kRowFocused) != 0) {
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
      } else if (selection->currentIndex().row() == row) {
        selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
      }
    }
  });
}

int CTovianDlg::EditGetLine(Control control, char* buffer, int maxChars) {
  int copied = 0;
  OnGuiThread([&] {
    auto* edit = qobject_cast<QLineEdit*>(ControlWidget(control));
    if (edit == nullptr || buffer == nullptr || maxChars <= 0) {
      return;
    }
    const QByteArray text = edit->text().section(QLatin1Char('\n'), 0, 0).toUtf8();
    copied = static_cast<int>(std::min<qsizetype>(text.size(), maxChars));
    std::memcpy(buffer, text.constData(), static_cast<std::size_t>(copied));
    buffer[copied] = '\0';
  });
  return copied;
}

void CTovianDlg::EditReplaceAll(Control control, const char* text) {
  OnGuiThread([&] {
    if (auto* edit = qobject_cast<QLineEdit*>(ControlWidget(control))) {
      edit->selectAll();
      edit->insert(QString::fromUtf8(text != nullptr ? text : ""));
    }
  });
}

void CTovianDlg::SetCheck(Control control, bool checked) {
  OnGuiThread([&] {
    auto* button = qobject_cast<QAbstractButton*>(ControlWidget(control));
    if (button == nullptr) {
      return;
    }
    // An automatic radio button that is checked cannot be cleared while it is exclusive.
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(checked);
    button->setAutoExclusive(exclusive);
  });
}

void CTovianDlg::SetWaitCursor(bool on) {
  OnGuiThread([&] { ApplyWaitCursor(on); });
}

std::vector<QWidget*> CTovianDlg::WindowWidgets() {
  std::vector<QWidget*> widgets{this};
  for (QWidget* child : findChildren<QWidget*>()) {
    // Message boxes, the help window and the menu are windows of their own.
    if (child->window() == this) {
      widgets.push_back(child);
    }
  }
  return widgets;
}

void CTovianDlg::ApplyWaitCursor(bool on) {
  if (on == waitCursorOn_) {
    return;
  }
  if (on) {
    ownCursors_.clear();
    waitCursorOn_ = true;
    for (QWidget* widget : WindowWidgets()) {
      ForceWaitCursor(widget);
    }
    return;
  }
  waitCursorOn_ = false;
  for (const OwnCursor& own : ownCursors_) {
    if (own.widget.isNull()) {
      continue;
    }
    if (own.set) {
      own.widget->setCursor(own.cursor);
    } else {
      own.widget->unsetCursor();
    }
  }
  ownCursors_.clear();
}

void CTovianDlg::ForceWaitCursor(QWidget* widget) {
  auto own = std::find_if(ownCursors_.begin(), ownCursors_.end(),
                          [widget](const OwnCursor& entry) { return entry.widget == widget; });
  if (own == ownCursors_.end()) {
    own = ownCursors_.insert(ownCursors_.end(), OwnCursor{widget, false, {}});
  }
  // What the control wants once the window is no longer busy.
  own->set = widget->testAttribute(Qt::WA_SetCursor);
  own->cursor = widget->cursor();
  widget->setCursor(Qt::WaitCursor);
}

bool CTovianDlg::eventFilter(QObject* watched, QEvent* event) {
  // A page shows or hides controls: Tab follows what the page shows.
  if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
      std::find(controls_.begin(), controls_.end(), watched) != controls_.end()) {
    ApplyTabOrder();
  }
  // A control that sets a cursor of its own while the window is busy (an edit box, a list
  // header over a column edge) still shows the wait cursor.
  if (waitCursorOn_ && event->type() == QEvent::CursorChange) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == this && widget->testAttribute(Qt::WA_SetCursor) &&
        widget->cursor().shape() != Qt::WaitCursor) {
      ForceWaitCursor(widget);
    }
  }
  return QDialog::eventFilter(watched, event);
}

MessageChoice CTovianDlg::MessageBox(const char* text, MessageButtons buttons) {
  return MessageBoxWithDetails(text, buttons, std::string());
}

MessageChoice CTovianDlg::MessageBoxWithDetails(const char* text, MessageButtons buttons,
                                                const std::string& details) {
  MessageChoice choice = MessageChoice::kCancel;
  // The one place where a message is put into the user's language.
  OnGuiThread([&] {
    messageDetails_ = details;
    choice = RunMessageBox(Translate(text), buttons);
  });
  return choice;
}

MessageChoice CTovianDlg::PromptPassword(char* password, int capacity) {
  MessageChoice choice = MessageChoice::kCancel;
  OnGuiThread([&] {
    choice =
        RunPasswordPrompt(this, password, capacity) ? MessageChoice::kOk : MessageChoice::kCancel;
  });
  return choice;
}

void CTovianDlg::RunOnWindowThread(void (*run)(void* context), void* context) {
  OnGuiThread([&] { run(context); });
}

void CTovianDlg::RequestAttention() {
  if (guiCalls_.OnGuiThread()) {
    ApplyAttention();
    return;
  }
  // The window outlives every call still queued for it (GuiCalls drops them first).
  guiCalls_.Post([](void* window) { static_cast<CTovianDlg*>(window)->ApplyAttention(); }, this);
}

void CTovianDlg::ApplyAttention() {
  if (!isActiveWindow()) {
    AlertDesktop();
  }
}

void CTovianDlg::AlertDesktop() {
  QApplication::alert(this);
}

MessageChoice CTovianDlg::RunMessageBox(const char* text, MessageButtons buttons) {
  // Taken at once: a box opened while this one is up brings its own.
  const std::string details = std::move(messageDetails_);
  messageDetails_.clear();
  const bool question = buttons != MessageButtons::kOk;
  QMessageBox box(QMessageBox::Warning, UiText(kProgramDisplayName), QString::fromUtf8(text),
                  question ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(buttons == MessageButtons::kOkCancelDefaultCancel ? QMessageBox::Cancel
                                                                         : QMessageBox::Ok);
  box.setEscapeButton(question ? QMessageBox::Cancel : QMessageBox::Ok);
  // A command the text names (the one that opens the firewall's port) can be copied.
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // A message at the end of a step offers what the run did, for a helpdesk, in the box's
  // details area; it is held in memory only.
  if (!question) {
    if (!details.empty()) {
      box.setDetailedText(QString::fromStdString(details));
      // One journal line a row, wide enough for a request and its answer; it scrolls sideways
      // beyond that.
      if (auto* area = box.findChild<QTextEdit*>()) {
        area->setLineWrapMode(QTextEdit::NoWrap);
        area->setMinimumWidth(area->fontMetrics().averageCharWidth() * kDetailsWidthChars);
      }
    }
  }
  const int result = box.exec();
  if (!question) {
    return MessageChoice::kOk;
  }
  // Closing the question counts as Cancel.
  return result == QMessageBox::Ok ? MessageChoice::kOk : MessageChoice::kCancel;
}

void CTovianDlg::SetLabelBold(Control control, bool bold) {
  OnGuiThread([&] {
    if (auto* label = qobject_cast<CLabel*>(ControlWidget(control))) {
      label->SetBold(bold);
    }
  });
}

// Keys and the window's menu.

void CTovianDlg::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Enter presses the focused push button; anywhere else it is Next/Upgrade while that
    // button is enabled. It never closes the window.
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    if (focused != nullptr && focused->window() == this && focused->isEnabled()) {
      focused->click();
    } else if (Widget<Control::NextButton>()->isEnabled()) {
      NextPressed(*this);
    }
    event->accept();
    return;
  }
  if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
    OpenSystemMenuAtFocus();
    event->accept();
    return;
  }
  // Escape: the window closes and the program ends.
  QDialog::keyPressEvent(event);
}

void CTovianDlg::contextMenuEvent(QContextMenuEvent* event) {
  OpenSystemMenuAt(event->globalPos());
  event->accept();
}

void CTovianDlg::OpenSystemMenuAtFocus() {
  QWidget* focus = focusWidget() != nullptr ? focusWidget() : this;
  OpenSystemMenuAt(focus->mapToGlobal(focus->rect().center()));
}

void CTovianDlg::OpenSystemMenuAt(const QPoint& globalPosition) {
  systemMenu_->popup(globalPosition);
}

void CTovianDlg::SystemCommand(int command) {
  if ((command & kSystemCommandMask) == kAboutCommand) {
    OpenAboutBox(this);
  }
}

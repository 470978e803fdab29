// CTovianDlg: the wizard's one window. Its controls are those of the main window's template,
// shown and hidden as pages; the logic drives them through WindowOps.
//
// Threads: the window lives on the GUI thread. A WindowOps call made on the GUI thread runs
// directly. A call made from a worker thread goes through a queue of ours (GuiCalls): the
// worker waits until the GUI thread has run it, except progress and repaint requests, which
// are posted and coalesced, and the request for attention, which is posted; the calls of one
// worker reach the window in order. Deadlock rule: the
// GUI thread never waits for a worker (it starts workers and goes back to its event loop), so a
// worker's blocking call always finds the GUI thread free to run it. When the window closes the
// process ends at once, also while a worker is still blocked in such a call (CTovianApp).
#pragma once

#include <string>

#include <QCursor>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <array>
#include <vector>

#include "app/app_texts.h"
#include "app/dialog_units.h"
#include "app/gui_calls.h"
#include "app/label.h"
#include "app/main_window_template.h"
#include "wizard/window_ops.h"

class QMenu;

// The widget class behind each kind of control of the template.
template <ControlKind>
struct ControlWidgetType;
template <>
struct ControlWidgetType<ControlKind::kPushButton> {
  using type = QPushButton;
};
template <>
struct ControlWidgetType<ControlKind::kRadioButton> {
  using type = QRadioButton;
};
template <>
struct ControlWidgetType<ControlKind::kEdit> {
  using type = QLineEdit;
};
template <>
struct ControlWidgetType<ControlKind::kProgressBar> {
  using type = QProgressBar;
};
template <>
struct ControlWidgetType<ControlKind::kListView> {
  using type = QTreeWidget;
};
template <>
struct ControlWidgetType<ControlKind::kStatic> {
  using type = QLabel;
};
template <>
struct ControlWidgetType<ControlKind::kLabel> {
  using type = CLabel;
};
template <Control id>
using ControlWidgetOf = typename ControlWidgetType<ControlKindOf(id)>::type;

class CTovianDlg : public QDialog, public WindowOps {
  Q_OBJECT

 public:
  explicit CTovianDlg(QWidget* parent = nullptr);
  ~CTovianDlg() override;

  // The one-time set-up, before the window is shown: texts, list columns, status pictures,
  // the carried image's version, the re-arrangement, the adapter page, the versions.
  bool OnInitDialog();
  // The set-up, then the modal run until the window closes.
  int DoModal();

  // WindowOps.
  void SetText(Control control, const char* text) override;
  void Show(Control control, bool show) override;
  void Enable(Control control, bool enable) override;
  void RepaintNow() override;
  void SetProgress(Control control, int position) override;
  void ListDeleteAllRows(Control control) override;
  void ListInsertRow(Control control, int row, const char* text, int picture) override;
  void ListSetCellText(Control control, int row, int column, const char* text) override;
  int ListGetCellText(Control control, int row, int column, char* buffer, int capacity) override;
  void ListSetRowPicture(Control control, int row, int picture) override;
  void ListSetRowState(Control control, int row, unsigned state, unsigned mask) override;
  std::vector<int> ListSelectedRows(Control control) override;
  int EditGetLine(Control control, char* buffer, int maxChars) override;
  void EditReplaceAll(Control control, const char* text) override;
  void SetLabelBold(Control control, bool bold) override;
  void SetCheck(Control control, bool checked) override;
  void SetWaitCursor(bool on) override;
  MessageChoice MessageBox(const char* text, MessageButtons buttons) override;
  MessageChoice MessageBoxWithDetails(const char* text, MessageButtons buttons,
                                      const std::string& details) override;
  MessageChoice PromptPassword(char* password, int capacity) override;
  // Posted from a worker: the worker never waits for it.
  void RequestAttention() override;
  void RunOnWindowThread(void (*run)(void* context), void* context) override;

  // The control with that identifier.
  [[nodiscard]] QWidget* ControlWidget(Control control) const;
  // The same, as the class its kind in the template gives it.
  template <Control id>
  [[nodiscard]] ControlWidgetOf<id>* Widget() const {
    return static_cast<ControlWidgetOf<id>*>(ControlWidget(id));
  }
  // The dialog units of the window's font.
  [[nodiscard]] DialogBaseUnits BaseUnits() const { return baseUnits_; }
  // The window's own commands (its stand-in for a system menu), opened by a right click, the
  // menu key or Shift+F10.
  [[nodiscard]] QMenu* SystemMenu() const { return systemMenu_; }
  // A command of that menu, by its identifier (kAboutCommand opens the About box).
  void SystemCommand(int command);

  // The window closes (Escape, the close box, the menu's Close): the discovery socket closes.
  void done(int result) override;

 protected:
  // The message box itself, on the GUI thread: modal, owned by this window (its transient
  // child, also before the window first shows), titled with the program's name as the desktop
  // entry gives it, with the exclamation icon; closing a question counts as Cancel. The text is
  // the one shown, already in the user's language.
  // A message box shows messageDetails_ (set by MessageBoxWithDetails right before) as its
  // details.
  virtual MessageChoice RunMessageBox(const char* text, MessageButtons buttons);
  // The desktop's request for the user's attention, on the GUI thread, made only while the
  // window is not the active one: its task bar entry flashes.
  virtual void AlertDesktop();

  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Runs body on the GUI thread: directly when called there, else through guiCalls_, waiting
  // until it has run.
  template <typename Body>
  void OnGuiThread(Body body);
  // The progress position itself, on the GUI thread.
  void ApplyProgress(Control control, int position);
  // The request for attention itself, on the GUI thread.
  void ApplyAttention();

  // Tells the accessibility tools that the status line's name, its text, is new, so a screen
  // reader says it. Qt's label does so itself when its text changes; the window adds what it
  // leaves out: the same text set again, and the line appearing with a text set while hidden
  // (the searching view, the connecting step).
  void AnnounceStatusLine();
  // Tells the accessibility tools that a cell's text is new, so a screen reader says a run's
  // status as its row's status cell changes.
  void AnnounceCell(QTreeWidget* list, int row, int column);
  // Next keeps its right edge and grows to the left when its text needs more than the
  // template's width ("Upgrade 12 devices >"), and shrinks back to it.
  void FitNextButton();
  // The user changed the device list's selection (DeviceSelectionChanged).
  void UserChoseDevices();
  // The select button: every row whose device needs the upgrade, and only those, selected.
  void SelectRowsNeedingUpgrade();
  void CreateControls();
  // The focus chain as the window shows its controls now: the shown ones top to bottom and
  // left to right, then the hidden ones. Made again whenever a control is shown or hidden, so
  // Tab, Shift+Tab and the first focus follow whichever page is up.
  void ApplyTabOrder();
  void SetUpDeviceListColumns();
  void LoadStatusPictures();
  void Rearrange();
  void OpenSystemMenuAt(const QPoint& globalPosition);
  void OpenSystemMenuAtFocus();
  // The window itself and every control in it, not the windows it owns.
  [[nodiscard]] std::vector<QWidget*> WindowWidgets();
  void ApplyWaitCursor(bool on);
  void ForceWaitCursor(QWidget* widget);
  [[nodiscard]] QTreeWidget* List(Control control) const;
  [[nodiscard]] QTreeWidgetItem* ListRow(Control control, int row) const;
  void ApplyRowPicture(Control control, QTreeWidgetItem* item, int picture);

  DialogBaseUnits baseUnits_{};
  // The four status pictures of the device list, each with its sizes for 1x and 2x screens;
  // null ones when they cannot be loaded.
  std::array<QIcon, kStatusPictureCount> StatusImages;
  bool statusImagesAttached_ = false;

  // The controls, by their place in the template.
  std::array<QWidget*, kMainWindowControlCount> controls_{};
  QMenu* systemMenu_ = nullptr;
  // While busy, the wait cursor over the window and its controls; the cursors they had.
  struct OwnCursor {
    QPointer<QWidget> widget;
    bool set;  // the control had a cursor of its own
    QCursor cursor;
  };
  // While the window itself changes a list's rows or selection: no user's choice.
  bool changingList_ = false;
  // The device list's selection is the row the window selected (a typed address's), not the
  // user's choice.
  bool windowSelectedRow_ = false;
  bool waitCursorOn_ = false;
  std::vector<OwnCursor> ownCursors_;
  // The details of the message box about to be shown: the telling run's journal. On the GUI
  // thread only.
  std::string messageDetails_;
  // The workers' calls. Last, so it goes first when the window goes: no queued call runs on a
  // control that has gone.
  GuiCalls guiCalls_{[this](Control control, int position) { ApplyProgress(control, position); },
                     [this] { repaint(); }};
};

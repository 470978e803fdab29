#include "wizard/upgrade_checks.h"

#include <memory>
#include <utility>

#include "link/run_journal.h"
#include "platform/thread.h"
#include "wizard/page_table.h"
#include "wizard/upgrade_start.h"
#include "wizard/wizard_pages.h"

std::atomic<int> g_upgradeChecksAlive{0};

namespace {

// One Upgrade > press's checks, shared by the window's thread and the worker.
struct CheckRun {
  // Written on the window's thread; the gate reads it there, the worker to stop early.
  std::atomic<bool> abandoned{false};
  WindowOps* window = nullptr;
  UpgradeRequest request;
};

// The checks now running from the window, on the window's thread only; null when none.
std::shared_ptr<CheckRun> g_currentChecks;

// The worker's window: each call runs on the window's thread, and only while the checks are
// still wanted there, so no call of an abandoned worker reaches the window, however the
// user's Back and the worker's call meet.
class CheckGate final : public WindowOps {
 public:
  CheckGate(WindowOps& window, std::shared_ptr<CheckRun> run)
      : window_(window), run_(std::move(run)) {}

  void SetText(Control control, const char* text) override {
    Through([&] { window_.SetText(control, text); });
  }
  void Show(Control control, bool show) override {
    Through([&] { window_.Show(control, show); });
  }
  void Enable(Control control, bool enable) override {
    Through([&] { window_.Enable(control, enable); });
  }
  void RepaintNow() override {
    Through([&] { window_.RepaintNow(); });
  }
  void SetProgress(Control control, int position) override {
    Through([&] { window_.SetProgress(control, position); });
  }
  void ListDeleteAllRows(Control control) override {
    Through([&] { window_.ListDeleteAllRows(control); });
  }
  void ListInsertRow(Control control, int row, const char* text, int picture) override {
    Through([&] { window_.ListInsertRow(control, row, text, picture); });
  }
  void ListSetCellText(Control control, int row, int column, const char* text) override {
    Through([&] { window_.ListSetCellText(control, row, column, text); });
  }
  int ListGetCellText(Control control, int row, int column, char* buffer, int capacity) override {
    int copied = 0;
    if (capacity > 0) buffer[0] = '\0';
    Through([&] { copied = window_.ListGetCellText(control, row, column, buffer, capacity); });
    return copied;
  }
  void ListSetRowPicture(Control control, int row, int picture) override {
    Through([&] { window_.ListSetRowPicture(control, row, picture); });
  }
  void ListSetRowState(Control control, int row, unsigned state, unsigned mask) override {
    Through([&] { window_.ListSetRowState(control, row, state, mask); });
  }
  std::vector<int> ListSelectedRows(Control control) override {
    std::vector<int> rows;
    Through([&] { rows = window_.ListSelectedRows(control); });
    return rows;
  }
  int EditGetLine(Control control, char* buffer, int maxChars) override {
    int read = 0;
    Through([&] { read = window_.EditGetLine(control, buffer, maxChars); });
    return read;
  }
  void EditReplaceAll(Control control, const char* text) override {
    Through([&] { window_.EditReplaceAll(control, text); });
  }
  void SetLabelBold(Control control, bool bold) override {
    Through([&] { window_.SetLabelBold(control, bold); });
  }
  void SetCheck(Control control, bool checked) override {
    Through([&] { window_.SetCheck(control, checked); });
  }
  void SetWaitCursor(bool on) override {
    Through([&] { window_.SetWaitCursor(on); });
  }
  MessageChoice MessageBox(const char* text, MessageButtons buttons) override {
    MessageChoice choice = MessageChoice::kCancel;
    Through([&] { choice = window_.MessageBox(text, buttons); });
    return choice;
  }
  MessageChoice MessageBoxWithDetails(const char* text, MessageButtons buttons,
                                      const std::string& details) override {
    MessageChoice choice = MessageChoice::kCancel;
    Through([&] { choice = window_.MessageBoxWithDetails(text, buttons, details); });
    return choice;
  }
  MessageChoice PromptPassword(char* password, int capacity) override {
    MessageChoice choice = MessageChoice::kCancel;
    Through([&] { choice = window_.PromptPassword(password, capacity); });
    return choice;
  }
  void RequestAttention() override {
    Through([&] { window_.RequestAttention(); });
  }
  void RunOnWindowThread(void (*run)(void* context), void* context) override {
    Through([&] { run(context); });
  }

 private:
  template <typename Body>
  void Through(Body body) {
    if (run_->abandoned.load()) {
      return;
    }
    auto gated = [&] {
      if (!run_->abandoned.load()) body();
    };
    window_.OnWindowThread(gated);
  }

  WindowOps& window_;
  std::shared_ptr<CheckRun> run_;
};

// The locate page as a refusal, a cancelled question or Back leaves it.
void ReturnToLocatePage(WindowOps& window) {
  SetBusyCursor(window, false);
  ShowLocatePage(window, true);
  // The connecting view disabled Back; the user must be able to leave the page. A locate page
  // whose discovery port could not be opened has given way to the adapter page.
  if (g_currentPage == LocatePage) {
    window.Enable(Control::BackButton, true);
  }
  window.RepaintNow();
}

// On the window's thread, once the checks have ended while still wanted.
void FinishChecks(WindowOps& window, int result, UpgradeTarget& target) {
  g_currentChecks.reset();
  if (result == 0 && StartUpgrade(window, std::move(target)) == 0) {
    ShowUpgradeProgressPage(window, true);
    window.RepaintNow();
    return;
  }
  ReturnToLocatePage(window);
}

void CheckThread(void* parameter) {
  std::shared_ptr<CheckRun> run = std::move(*static_cast<std::shared_ptr<CheckRun>*>(parameter));
  delete static_cast<std::shared_ptr<CheckRun>*>(parameter);
  {
    CheckGate gate(*run->window, run);
    // The login's messages and the password prompt go through the gate as well: the run's sink
    // is made over it.
    UpgradeTarget target;
    const int result = CheckUpgrade(gate, run->request, &target);
    WindowOps& window = *run->window;
    auto finish = [&] { FinishChecks(window, result, target); };
    gate.OnWindowThread(finish);
  }
  run.reset();
  g_upgradeChecksAlive.fetch_sub(1);
}

}  // namespace

void StartUpgradeChecks(WindowOps& window) {
  g_currentPage = UpgradePage;
  ApplyPageView(window, PageView::kChecking);
  window.RepaintNow();
  SetBusyCursor(window, true);

  auto run = std::make_shared<CheckRun>();
  run->window = &window;
  run->request = ChosenDevice();
  g_currentChecks = run;
  g_upgradeChecksAlive.fetch_add(1);
  auto* parameter = new std::shared_ptr<CheckRun>(run);
  if (StartWorkerThread(CheckThread, parameter) == 0) {
    return;
  }
  delete parameter;
  g_upgradeChecksAlive.fetch_sub(1);
  g_currentChecks.reset();
  // Without a worker the checks run here, as they always could.
  ShowConnectingPage(window, true);
  if (PrepareUpgrade(window) == 0) {
    ShowUpgradeProgressPage(window, true);
    window.RepaintNow();
    return;
  }
  ReturnToLocatePage(window);
}

bool UpgradeChecksRunning() {
  return g_currentChecks != nullptr;
}

void AbandonUpgradeChecks(WindowOps& window) {
  ForgetUpgradeChecks();
  ReturnToLocatePage(window);
}

void ForgetUpgradeChecks() {
  if (g_currentChecks == nullptr) {
    return;
  }
  g_currentChecks->abandoned.store(true);
  g_currentChecks.reset();
}

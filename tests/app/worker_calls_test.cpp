// Calls from worker threads into the main window, on the offscreen platform: the calls that
// wait and the progress, repaints and requests for attention that do not, their order, the
// coalescing, message boxes open meanwhile, and the window's close while a worker waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/gui_calls.h"
#include "app/tovian_dlg.h"
#include "tests/app/qt_test_window.h"

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kWaitMs = 20000;

// Answers message boxes like AnsweringWindow and notes the bar's position at each box.
class ProgressNotingWindow : public AnsweringWindow {
 public:
  std::vector<int> positionAtBox;

 protected:
  MessageChoice RunMessageBox(const char* text, MessageButtons buttons) override {
    positionAtBox.push_back(
        qobject_cast<QProgressBar*>(ControlWidget(Control::ProgressBar))->value());
    return AnsweringWindow::RunMessageBox(text, buttons);
  }
};

// Notes each request for the desktop's attention: the bar's position then, and the thread.
class AttentionWindow : public AnsweringWindow {
 public:
  std::vector<int> positionAtAlert;
  std::vector<bool> alertOnGuiThread;

 protected:
  void AlertDesktop() override {
    positionAtAlert.push_back(
        qobject_cast<QProgressBar*>(ControlWidget(Control::ProgressBar))->value());
    alertOnGuiThread.push_back(QThread::currentThread() == TestApplication().thread());
  }
};

// Notes when a control is painted, and what the bar shows at each of its paints.
class PaintLog : public QObject {
 public:
  PaintLog(QWidget* help, QProgressBar* bar) : help_(help), bar_(bar) {
    help_->installEventFilter(this);
    bar_->installEventFilter(this);
  }
  void Clear() {
    windowPaints.clear();
    barPositions.clear();
  }

  // A paint of the help button, which no call here changes, is a paint of the whole window.
  std::vector<SteadyClock::time_point> windowPaints;
  std::vector<int> barPositions;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      if (watched == help_) {
        windowPaints.push_back(SteadyClock::now());
      } else if (watched == bar_) {
        barPositions.push_back(bar_->value());
      }
    }
    return false;
  }

 private:
  QWidget* help_;
  QProgressBar* bar_;
};

class WorkerCallsTest : public testing::Test {
 protected:
  void SetUp() override { TestApplication(); }

  // The window on the screen with the bar uncovered, as on the upgrading page, and nothing
  // left to paint.
  static void ShowSettled(CTovianDlg& window) {
    window.Show(Control::DeviceList, false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(3 * kRepaintIntervalMs);
  }
  static QProgressBar* Bar(CTovianDlg& window) {
    return qobject_cast<QProgressBar*>(window.ControlWidget(Control::ProgressBar));
  }
};

TEST_F(WorkerCallsTest, ACallThatWaitsFindsTheProgressPostedBeforeItApplied) {
  ProgressNotingWindow window;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    window.SetProgress(Control::ProgressBar, 10);
    window.SetProgress(Control::ProgressBar, 20);
    window.RepaintNow();
    window.MessageBox("first", MessageButtons::kOk);
    window.SetProgress(Control::ProgressBar, 30);
    window.MessageBox("second", MessageButtons::kOk);
    for (int position = 31; position <= 100; ++position) {
      window.SetProgress(Control::ProgressBar, position);
      window.RepaintNow();
    }
    window.MessageBox("third", MessageButtons::kOk);
    done = true;
  });
  const bool finished = QTest::qWaitFor([&] { return done.load(); }, kWaitMs);
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(window.messages, std::vector<std::string>({"first", "second", "third"}));
  EXPECT_EQ(window.positionAtBox, std::vector<int>({20, 30, 100}));
}

TEST_F(WorkerCallsTest, WhileTheGuiThreadIsBusyTheLatestPositionWinsAndOneRepaintIsDone) {
  AnsweringWindow window;
  ShowSettled(window);
  QProgressBar* bar = Bar(window);
  PaintLog paints(window.ControlWidget(Control::HelpButton), bar);
  std::vector<int> applied;
  QObject::connect(bar, &QProgressBar::valueChanged, [&](int value) { applied.push_back(value); });

  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int position = 1; position <= 100; ++position) {
      window.SetProgress(Control::ProgressBar, position);
      window.RepaintNow();
    }
    done = true;
  });
  // The GUI thread runs no events meanwhile: the worker must not wait for it.
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kWaitMs);
  while (!done && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool workerWasFree = done;
  const bool finished = QTest::qWaitFor([&] { return done.load(); }, kWaitMs);
  worker.join();
  ASSERT_TRUE(finished);
  ASSERT_TRUE(workerWasFree) << "the worker waited for the GUI thread";

  QTest::qWait(3 * kRepaintIntervalMs);
  EXPECT_EQ(applied, std::vector<int>({100}));
  EXPECT_EQ(paints.windowPaints.size(), 1u);
  ASSERT_FALSE(paints.barPositions.empty());
  EXPECT_EQ(paints.barPositions.back(), 100);
}

TEST_F(WorkerCallsTest, WhileAWorkerSendsTheBarMovesAndTheWindowRepaintsAtMostOncePerFrame) {
  AnsweringWindow window;
  ShowSettled(window);
  PaintLog paints(window.ControlWidget(Control::HelpButton), Bar(window));

  // The upload's pattern: a position and a repaint after each of 455 pieces.
  constexpr int kPieces = 455;
  std::atomic<bool> done{false};
  const auto start = SteadyClock::now();
  std::thread worker([&] {
    for (int piece = 1; piece <= kPieces; ++piece) {
      window.SetProgress(Control::ProgressBar, piece * 100 / kPieces);
      window.RepaintNow();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    window.SetProgress(Control::ProgressBar, 100);
    window.RepaintNow();
    done = true;
  });
  const bool finished = QTest::qWaitFor([&] { return done.load(); }, kWaitMs);
  worker.join();
  ASSERT_TRUE(finished);
  QTest::qWait(3 * kRepaintIntervalMs);
  const auto elapsed = SteadyClock::now() - start;

  const auto frame = std::chrono::milliseconds(kRepaintIntervalMs);
  ASSERT_GE(paints.windowPaints.size(), 2u);
  // A paint is seen some way into its repaint, a way that varies with the machine's load, so
  // the spacing of the repaints themselves is held by the test of the calls alone below.
  EXPECT_LE(paints.windowPaints.size(), static_cast<std::size_t>(elapsed / frame) + 1);
  // The bar moved with the pieces, never back, and ended at 100.
  ASSERT_FALSE(paints.barPositions.empty());
  EXPECT_TRUE(std::is_sorted(paints.barPositions.begin(), paints.barPositions.end()));
  EXPECT_GT(std::count_if(paints.barPositions.begin(), paints.barPositions.end(),
                          [](int position) { return position > 0 && position < 100; }),
            0);
  EXPECT_EQ(paints.barPositions.back(), 100);
}

// The repaints themselves, timed as the calls start them: never two within a frame.
TEST_F(WorkerCallsTest, RepaintsAWorkerAsksForAreAFrameApart) {
  std::vector<SteadyClock::time_point> repaints;
  GuiCalls calls([](Control, int) {}, [&repaints] { repaints.push_back(SteadyClock::now()); });
  // The GUI thread waits in its event loop, so it takes each wake-up as it comes.
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int piece = 1; piece <= 455; ++piece) {
      calls.PostProgress(Control::ProgressBar, piece);
      calls.PostRepaint();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    done = true;
    calls.Post([](void* context) { static_cast<QEventLoop*>(context)->quit(); }, &loop);
  });
  QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
  loop.exec();
  worker.join();
  ASSERT_TRUE(done);
  QTest::qWait(3 * kRepaintIntervalMs);

  const auto frame = std::chrono::milliseconds(kRepaintIntervalMs);
  ASSERT_GE(repaints.size(), 2u);
  for (std::size_t i = 1; i < repaints.size(); ++i) {
    // Only the moment between the calls' clock reading and this one's varies.
    EXPECT_GE(repaints[i] - repaints[i - 1], frame / 2) << "repaint " << i;
  }
}

TEST_F(WorkerCallsTest, AWorkersRequestForAttentionDoesNotWaitAndReachesTheWindowInOrder) {
  AttentionWindow window;  // not shown, so not the active window
  std::atomic<bool> done{false};
  std::thread worker([&] {
    window.SetProgress(Control::ProgressBar, 40);
    window.RequestAttention();
    window.SetProgress(Control::ProgressBar, 70);
    done = true;
  });
  // The GUI thread runs no events meanwhile: the worker must not wait for it.
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(kWaitMs);
  while (!done && SteadyClock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool workerWasFree = done;
  worker.join();
  ASSERT_TRUE(workerWasFree) << "the worker waited for the GUI thread";
  EXPECT_TRUE(window.positionAtAlert.empty());

  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.positionAtAlert.empty(); }, kWaitMs));
  // Between the positions posted before and after it, on the GUI thread, once.
  EXPECT_EQ(window.positionAtAlert, std::vector<int>({40}));
  EXPECT_EQ(window.alertOnGuiThread, std::vector<bool>({true}));
  EXPECT_EQ(Bar(window)->value(), 70);
}

TEST_F(WorkerCallsTest, OnlyAWindowThatIsNotTheActiveOneAsksForAttention) {
  AttentionWindow window;
  window.RequestAttention();
  EXPECT_EQ(window.positionAtAlert.size(), 1u) << "a window that is not shown";

  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.RequestAttention();
  std::thread worker([&] { window.RequestAttention(); });
  worker.join();
  QTest::qWait(3 * kRepaintIntervalMs);
  EXPECT_EQ(window.positionAtAlert.size(), 1u) << "the active window";

  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  window.RequestAttention();
  EXPECT_EQ(window.positionAtAlert.size(), 2u) << "another window is the active one";
}

// Who has the message box open while another worker calls the window.
enum class BoxOpener { kGuiThread, kWorkerCall };

struct BoxCase {
  const char* name;
  BoxOpener opener;
};

void PrintTo(const BoxCase& box, std::ostream* out) {
  *out << box.name;
}

class WorkerCallDuringMessageBoxTest : public WorkerCallsTest,
                                       public testing::WithParamInterface<BoxCase> {};

TEST_P(WorkerCallDuringMessageBoxTest, AWorkersCallRunsWhileAMessageBoxIsOpen) {
  CTovianDlg window;  // its message boxes are real ones
  std::atomic<bool> otherDone{false};
  std::thread other;
  bool boxSeen = false;
  bool otherRanWhileBoxOpen = false;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  QTimer watcher;
  watcher.setInterval(5);
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      return;
    }
    if (!boxSeen) {
      boxSeen = true;
      other = std::thread([&] {
        window.SetText(Control::StatusLine, "while the box is open");
        window.SetProgress(Control::ProgressBar, 50);
        window.ListInsertRow(Control::DeviceList, 0, "row", 0);
        otherDone = true;
      });
      return;
    }
    if (otherDone || SteadyClock::now() > deadline) {
      otherRanWhileBoxOpen = otherDone;
      box->button(QMessageBox::Ok)->click();
    }
  });
  watcher.start();

  std::thread opener;
  std::atomic<bool> openerDone{false};
  if (GetParam().opener == BoxOpener::kGuiThread) {
    window.MessageBox("open on the GUI thread", MessageButtons::kOk);
  } else {
    opener = std::thread([&] {
      window.MessageBox("open by a worker", MessageButtons::kOk);
      openerDone = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return openerDone.load(); }, kWaitMs));
  }
  watcher.stop();
  EXPECT_TRUE(QTest::qWaitFor([&] { return otherDone.load(); }, kWaitMs));
  if (opener.joinable()) {
    opener.join();
  }
  if (other.joinable()) {
    other.join();
  }

  ASSERT_TRUE(boxSeen);
  EXPECT_TRUE(otherRanWhileBoxOpen);
  EXPECT_EQ(qobject_cast<QLabel*>(window.ControlWidget(Control::StatusLine))->text(),
            "while the box is open");
  EXPECT_EQ(Bar(window)->value(), 50);
  EXPECT_EQ(
      qobject_cast<QTreeWidget*>(window.ControlWidget(Control::DeviceList))->topLevelItemCount(),
      1);
}

INSTANTIATE_TEST_SUITE_P(
    Openers, WorkerCallDuringMessageBoxTest,
    testing::Values(BoxCase{"OpenedByTheGuiThread", BoxOpener::kGuiThread},
                    BoxCase{"OpenedByAnotherWorkersCall", BoxOpener::kWorkerCall}),
    [](const testing::TestParamInfo<BoxCase>& param) { return std::string(param.param.name); });

TEST_F(WorkerCallsTest, TheWindowClosesWithoutWaitingForAWorkerInTheMiddleOfItsCalls) {
  AnsweringWindow window;
  std::atomic<bool> stop{false};
  std::atomic<bool> finished{false};
  std::atomic<int> calls{0};
  std::thread worker;
  QTimer::singleShot(0, &window, [&] {
    worker = std::thread([&] {
      while (!stop) {
        window.SetText(Control::StatusLine, "busy");
        window.SetProgress(Control::ProgressBar, calls % 100);
        ++calls;
      }
      finished = true;
    });
  });
  QTimer::singleShot(100, &window, [&] { window.reject(); });
  const auto start = SteadyClock::now();
  window.DoModal();
  const auto modalRun = SteadyClock::now() - start;

  // The program would end here; the test lets the worker's last call run and stops it.
  stop = true;
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, kWaitMs));
  worker.join();
  EXPECT_LT(modalRun, std::chrono::seconds(5));
  EXPECT_GT(calls, 0);
}

// Many runs at once: workers that each make their next call as soon as the last one has run
// keep the queue from ever being empty, and still the window's own timers, input and paints
// get their turn between the calls. A worker gives up after kWorkersGiveUpSeconds; the timer
// that stops them must fire long before.
TEST_F(WorkerCallsTest, WorkersThatCallWithoutPauseLeaveTheWindowsEventLoopItsTurn) {
  constexpr int kWorkers = 16;
  constexpr auto kWorkersGiveUpSeconds = std::chrono::seconds(5);
  AnsweringWindow window;
  std::atomic<bool> stop{false};
  std::atomic<int> running{kWorkers};
  std::atomic<int> calls{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) {
    workers.emplace_back([&] {
      const auto giveUp = SteadyClock::now() + kWorkersGiveUpSeconds;
      while (!stop && SteadyClock::now() < giveUp) {
        window.SetText(Control::StatusLine, "busy");
        ++calls;
      }
      --running;
    });
  }
  bool stoppedByTimer = false;
  QTimer::singleShot(20, &window, [&] {
    stoppedByTimer = running == kWorkers;
    stop = true;
  });
  const bool ended = QTest::qWaitFor([&] { return running == 0; }, kWaitMs);
  stop = true;
  for (std::thread& worker : workers) {
    worker.join();
  }
  ASSERT_TRUE(ended);
  EXPECT_TRUE(stoppedByTimer) << "the timer came only after " << calls << " calls";
}

}  // namespace

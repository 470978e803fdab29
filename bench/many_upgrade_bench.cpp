// Several devices upgraded in one go through the real window, against one device alone, and
// the window's responsiveness while 64 runs go on.
//
// Runs inside a private network namespace (scripts/run-bench.sh starts it with
// tests/run_in_netns.sh) and refuses to run where the network holds more than loopback. In it,
// a veth pair: vqb0 carries the computer (10.215.0.1/16) and every device address, vqb1 has no
// address, so vqb0 is the one adapter the window lists and takes. The devices are played by the
// vq7310-emulator program, a process of its own started afresh for every side (an upgraded
// device keeps its new version), so that every device needs the upgrade and the emulator's work
// is never counted as the window's. The window (CTovianDlg on Qt's offscreen platform) runs its
// clock kClockRate times as fast, so that the waits of an upgrade (above all the minute the
// device takes to install) last seconds; the emulator's plain devices make no pauses of their
// own.
//
// A side is what a user does: Start Search, the rows chosen (one row clicked, or "Select all
// that need the upgrade"), then Upgrade > and the question answered; it is timed from that
// click until the window is given back (one device: its run has ended and Back is usable again;
// several: the summary message has come and the runs have all ended), and checked: the one
// device's page says it was upgraded, the summary counts every device succeeded. Messages are
// answered OK at once, without being shown.
//
// (a) 16 devices against one: rounds of the two sides, which alternate going first, after a
//     warm-up of one device; the ratio of the wall times is taken round by round and its median
//     is the last line printed; goal at most 1.5.
// (b) 64 devices at once: while their runs go on (the click to the summary), a timer on the
//     window's thread asks to fire every kProbeIntervalMs; how late each firing comes is the
//     event loop's latency; its median and its largest are printed; goal: the largest under
//     50 ms.
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/tovian_dlg.h"
#include "bench/bench_support.h"
#include "bench/window_wait.h"
#include "platform/clock.h"
#include "upgrade/upgrade_texts.h"
#include "wizard/controls.h"
#include "wizard/many_upgrades.h"
#include "wizard/message_box.h"
#include "wizard/upgrade_checks.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_texts.h"

namespace {

using bench::Median;
using SteadyClock = std::chrono::steady_clock;
using bench::Seconds;
using bench::Verdict;
using bench::WaitUntil;

constexpr int kClockRate = 20;
constexpr int kManyDevices = 16;
constexpr int kLatencyDevices = 64;
constexpr int kMinRounds = 3;
constexpr int kMaxRounds = 7;
constexpr double kRatioGoal = 1.5;
constexpr double kLatencyGoalMs = 50;
constexpr int kProbeIntervalMs = 10;
// The rounds go on while the last one still fits in this.
constexpr auto kBudget = std::chrono::seconds(120);
// Generous real-time limits for a search and for the runs of a side.
constexpr auto kSearchLimit = std::chrono::seconds(60);
constexpr auto kRunsLimit = std::chrono::seconds(300);
constexpr auto kExposeLimit = std::chrono::seconds(5);
constexpr char kComputer[] = "10.215.0.1";
constexpr char kAdapter[] = "vqb0";

// The main window, its message boxes answered OK at once and noted.
class BenchWindow : public CTovianDlg {
 public:
  std::vector<std::string> messages;

 protected:
  MessageChoice RunMessageBox(const char* text, MessageButtons) override {
    messages.emplace_back(text);
    return MessageChoice::kOk;
  }
};

// How late a timer of the window's thread fires, while it is armed.
class LatencyProbe {
 public:
  LatencyProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kProbeIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const SteadyClock::time_point now = SteadyClock::now();
      const double late = 1000.0 * Seconds(now - last_) - static_cast<double>(kProbeIntervalMs);
      latenessMs.push_back(late > 0 ? late : 0);
      last_ = now;
    });
  }
  void Start() {
    latenessMs.clear();
    last_ = SteadyClock::now();
    timer_.start();
  }
  void Stop() { timer_.stop(); }

  std::vector<double> latenessMs;

 private:
  QTimer timer_;
  SteadyClock::time_point last_;
};

struct Side {
  bool ok = false;
  std::string fault;
  double seconds = 0;  // Upgrade > to the window given back
  std::vector<double> latenessMs;
};

std::string Summary(int devices) {
  char text[512] = {};
  std::snprintf(text, sizeof text, kManySummaryFormat, devices, devices, 0, 0);
  return text;
}

// One side on a fresh network of `devices` devices: search, choose, upgrade, checked.
Side RunSide(BenchWindow& window, int devices, LatencyProbe* probe) {
  Side side;
  bench::EmulatorProcess emulator;
  if (!emulator.Start(VQ7310_EMULATOR_PROGRAM, bench::DeviceAddress(0), devices)) {
    side.fault = "the emulator cannot start " + std::to_string(devices) + " devices";
    return side;
  }
  if (g_currentPage == UpgradePage) {
    window.Widget<Control::BackButton>()->click();
  }
  if (g_currentPage != LocatePage) {
    side.fault = "the window is not on the locate page";
    return side;
  }
  QTreeWidget* list = window.Widget<Control::DeviceList>();
  window.Widget<Control::SearchButton>()->click();
  if (!WaitUntil(
          [&] {
            return g_searchRunning == 0 && window.Widget<Control::SearchButton>()->isEnabled() &&
                   list->isVisible();
          },
          kSearchLimit) ||
      list->topLevelItemCount() != devices) {
    side.fault = "the search listed " + std::to_string(list->topLevelItemCount()) +
                 " devices, not " + std::to_string(devices);
    return side;
  }
  if (devices == 1) {
    list->setCurrentItem(list->topLevelItem(0));
  } else {
    window.Widget<Control::SelectOutdatedButton>()->click();
  }
  QPushButton* next = window.Widget<Control::NextButton>();
  const std::string nextText = next->text().toStdString();
  if (!next->isEnabled() ||
      (devices > 1 && nextText != "Upgrade " + std::to_string(devices) + " devices >")) {
    side.fault = "Next reads \"" + nextText + "\"";
    return side;
  }
  window.messages.clear();
  const std::string summary = Summary(devices);
  const auto givenBack = [&] {
    if (UpgradeChecksRunning() || !window.Widget<Control::BackButton>()->isEnabled()) {
      return false;
    }
    if (devices == 1) {
      return g_upgradeRunning == 0 && g_currentPage == UpgradePage;
    }
    return g_manyRunsLeft == 0 && !window.messages.empty() &&
           window.messages.back().rfind("The upgrade of ", 0) == 0;
  };
  const SteadyClock::time_point click = SteadyClock::now();
  next->click();
  if (probe != nullptr) probe->Start();
  const bool ended = WaitUntil(givenBack, kRunsLimit);
  side.seconds = Seconds(SteadyClock::now() - click);
  if (probe != nullptr) {
    probe->Stop();
    side.latenessMs = probe->latenessMs;
  }
  if (!ended) {
    side.fault = "the window was not given back within " +
                 std::to_string(std::chrono::seconds(kRunsLimit).count()) + " s";
  } else if (devices == 1) {
    const std::string status = window.Widget<Control::StatusLine>()->text().toStdString();
    if (status != kUpgradeSucceededText) side.fault = "the page ends with \"" + status + "\"";
  } else if (window.messages.back() != summary) {
    side.fault = "the summary reads \"" + window.messages.back() + "\"";
  }
  side.ok = side.fault.empty();
  return side;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  if (!bench::InFreshNetwork()) {
    std::fprintf(stderr,
                 "this benchmark sets up a network of its own, only in a fresh network namespace: "
                 "run it in scripts/run-bench.sh\n");
    return 2;
  }
  if (!bench::MakeDeviceNetwork(kAdapter, "vqb1", kComputer, kLatencyDevices)) {
    std::fprintf(stderr, "the veth pair cannot be set up (run this in scripts/run-bench.sh)\n");
    return 1;
  }
  QApplication application(argc, argv);
  SetClockRate(kClockRate);
  BenchWindow window;
  SetMessageBoxOwner(&window);
  window.OnInitDialog();
  window.show();
  const auto exposeEnd = SteadyClock::now() + kExposeLimit;
  while ((window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) &&
         SteadyClock::now() < exposeEnd) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // The one adapter is taken at once; Next opens the search on it.
  window.Widget<Control::NextButton>()->click();
  if (g_currentPage != LocatePage) {
    std::fprintf(stderr, "the locate page does not open (run this in scripts/run-bench.sh)\n");
    return 1;
  }

  const Side warmUp = RunSide(window, 1, nullptr);
  if (!warmUp.ok) {
    std::fprintf(stderr, "warm-up: %s\n", warmUp.fault.c_str());
    return 1;
  }
  std::printf("warm-up, one device: %.2f s (clock %d times as fast)\n", warmUp.seconds, kClockRate);

  const SteadyClock::time_point start = SteadyClock::now();
  std::vector<double> ratios, manys, ones;
  for (int round = 1; round <= kMaxRounds; ++round) {
    if (round > kMinRounds &&
        SteadyClock::now() - start +
                std::chrono::duration_cast<SteadyClock::duration>(
                    std::chrono::duration<double>(manys.back() + ones.back())) >
            kBudget) {
      break;
    }
    const bool manyFirst = round % 2 == 1;
    const Side first = RunSide(window, manyFirst ? kManyDevices : 1, nullptr);
    const Side second = first.ok ? RunSide(window, manyFirst ? 1 : kManyDevices, nullptr) : Side{};
    if (!first.ok || !second.ok) {
      const bool manyFailed = !first.ok ? manyFirst : !manyFirst;
      std::fprintf(stderr, "round %d, %s: %s\n", round,
                   manyFailed ? "the many devices" : "one device",
                   (!first.ok ? first : second).fault.c_str());
      return 1;
    }
    const Side& many = manyFirst ? first : second;
    const Side& one = manyFirst ? second : first;
    ratios.push_back(many.seconds / one.seconds);
    manys.push_back(many.seconds);
    ones.push_back(one.seconds);
    std::printf("round %d (%s first): %d devices %.2f s, one device %.2f s, ratio %.2f\n", round,
                manyFirst ? "many devices" : "one device", kManyDevices, many.seconds, one.seconds,
                ratios.back());
    std::fflush(stdout);
  }

  LatencyProbe probe;
  const Side crowd = RunSide(window, kLatencyDevices, &probe);
  if (!crowd.ok) {
    std::fprintf(stderr, "%d devices: %s\n", kLatencyDevices, crowd.fault.c_str());
    return 1;
  }
  double largest = 0;
  for (double late : crowd.latenessMs) largest = std::max(largest, late);
  std::printf(
      "\n(b) %d devices at once: %.2f s; the window's event loop over %zu timer firings every %d "
      "ms: median lateness %.2f ms, largest %.2f ms (goal under %.0f ms: %s)\n",
      kLatencyDevices, crowd.seconds, crowd.latenessMs.size(), kProbeIntervalMs,
      Median(crowd.latenessMs), largest, kLatencyGoalMs, Verdict(largest < kLatencyGoalMs));

  const double ratio = Median(ratios);
  std::printf("\n(a) medians over %zu rounds: %d devices %.2f s, one device %.2f s\n",
              ratios.size(), kManyDevices, Median(manys), Median(ones));
  std::printf("median ratio (%d devices/one device): %.2f (goal at most %.1f: %s)\n", kManyDevices,
              ratio, kRatioGoal, Verdict(ratio <= kRatioGoal));
  return 0;
}

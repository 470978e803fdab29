// The device search through the real window on a network of 300 emulated devices, against one
// bare idle dialog.
//
// Runs inside a private network namespace that holds 300 device addresses, 10.213.0.2 on into
// 10.213.1.x (scripts/run-bench.sh starts it there with VQ7310_NETNS_DEVICES=300): the devices
// are played by the vq7310-emulator program, a process of its own, so its work is not counted
// as the wizard's; the computer is 10.213.0.1, set as the adapter page sets it; the window is on
// Qt's offscreen platform.
//
// The wizard's side is what the user waits for: the main window CTovianDlg on the locate page,
// Start Search clicked, the search worker listening for its 10-second window at real clock
// speed, then probing the candidates and filling the list. The floor is a bare QDialog of the
// same size, shown and idle for the same spans, in a process of its own (this program, started
// again) so that its memory is that of one idle window. A warm-up search is not counted; then each
// round runs the search and the idle dialog, which goes first alternating, and the figures are
// taken round by round. A search lasts about 10 seconds of real time, so the rounds are few.
//
// Three figures, each block ending with its median:
//  (a) the CPU time of the process during the search window (the click to the bar's step to 50
//      at the window's end) as a share of its wall time; goal at most 1 %.
//  (b) the table holds exactly 256 devices and the list shows them (the program exits non-zero
//      otherwise), and the time from the click to the first paint of the full list is at most
//      the 10-second window plus 2 seconds.
//  (c) the whole search's peak memory and CPU time beside those of the idle dialog's process.
// CPU time is the process's own (getrusage: every thread of it); peak memory is its peak
// resident set, reset before each span (/proc/self/clear_refs).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMetaObject>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/tovian_dlg.h"
#include "bench/bench_support.h"
#include "discovery/device_record.h"
#include "discovery/device_search.h"
#include "discovery/discovery_protocol.h"
#include "link/http_connection.h"
#include "platform/socket.h"
#include "wizard/device_list.h"
#include "wizard/message_box.h"
#include "wizard/navigation.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_workers.h"

namespace {

using bench::Median;
using SteadyClock = std::chrono::steady_clock;
using bench::Seconds;
using bench::Verdict;

constexpr int kRounds = 3;  // counted rounds, after the warm-up search
constexpr int kDevices = 300;
constexpr int kTableRows = 256;
constexpr char kFirstDevice[] = "10.213.0.2";
constexpr std::uint32_t kComputerHost = (10u << 24) | (213u << 16) | 1u;
constexpr int kWindowEndProgress = 50;
constexpr double kCpuShareGoalPercent = 1.0;
constexpr double kFullListGoalSeconds = 10.0 + 2.0;
constexpr auto kSearchLimit = std::chrono::seconds(120);
constexpr auto kSettle = std::chrono::milliseconds(300);

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The peak resident set starts again from the current one.
bool ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return clear.good();
}

// The peak resident set since the last reset, in MiB; 0 when it cannot be read.
double PeakMemoryMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
  }
  return 0;
}

// Datagrams the discovery socket's receive buffer had no room for, from the system's table.
long DiscoveryDrops() {
  std::ifstream table("/proc/net/udp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode, refs,
        pointer;
    long drops = 0;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
        timeout >> inode >> refs >> pointer >> drops;
    if (local.size() > 5 && local.substr(local.size() - 5) == ":1450") {  // port 5200
      return drops;
    }
  }
  return -1;
}

std::string Dotted(std::uint32_t host) {
  return std::to_string(host >> 24) + "." + std::to_string((host >> 16) & 0xFF) + "." +
         std::to_string((host >> 8) & 0xFF) + "." + std::to_string(host & 0xFF);
}

// What the search's own threads note: the window's end (its step to 50) and the worker's end.
struct SearchMarks {
  std::atomic<bool> armed{false};
  std::atomic<SteadyClock::rep> windowEnd{0};
  std::atomic<double> windowEndCpu{0};
  std::atomic<SteadyClock::rep> workerEnd{0};
  std::atomic<double> workerEndCpu{0};
};
SearchMarks g_marks;
QEventLoop* g_searchLoop = nullptr;

// The main window, its message boxes answered without being shown; it notes the first step of
// the bar to 50 in a search, which the search makes when its window is over.
class BenchWindow : public CTovianDlg {
 public:
  void SetProgress(Control control, int position) override {
    if (position == kWindowEndProgress && g_marks.armed.exchange(false)) {
      g_marks.windowEndCpu = CpuSeconds();
      g_marks.windowEnd = SteadyClock::now().time_since_epoch().count();
    }
    CTovianDlg::SetProgress(control, position);
  }

 protected:
  MessageChoice RunMessageBox(const char*, MessageButtons) override { return MessageChoice::kOk; }
};

// The search worker as Start Search starts it, then a note of its end for the event loop.
void TimedSearchWorker(void* window) {
  SearchThread(window);
  g_marks.workerEndCpu = CpuSeconds();
  g_marks.workerEnd = SteadyClock::now().time_since_epoch().count();
  QMetaObject::invokeMethod(
      g_searchLoop, [] { g_searchLoop->quit(); }, Qt::QueuedConnection);
}

// Notes the first paint of the device list shown with every row after the search window: the
// rows of the search before are gone by then, and the new ones come only after it.
class FullListPaint : public QObject {
 public:
  explicit FullListPaint(QTreeWidget* list) : list_(list) {
    list_->viewport()->installEventFilter(this);
  }
  void Arm() {
    painted = false;
    armed_ = true;
  }
  bool painted = false;
  SteadyClock::time_point when;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (armed_ && event->type() == QEvent::Paint && g_marks.windowEnd != 0 && list_->isVisible() &&
        list_->topLevelItemCount() == kTableRows) {
      when = SteadyClock::now();
      painted = true;
      armed_ = false;
      if (g_marks.workerEnd != 0 && g_searchLoop != nullptr) {
        g_searchLoop->quit();
      }
    }
    return false;
  }

 private:
  QTreeWidget* list_;
  bool armed_ = false;
};

void ShowExposed(QWidget& widget) {
  widget.show();
  const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  while ((widget.windowHandle() == nullptr || !widget.windowHandle()->isExposed()) &&
         SteadyClock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Let the first paints and layouts pass before anything is measured.
  const auto settled = SteadyClock::now() + kSettle;
  while (SteadyClock::now() < settled) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

struct SearchRound {
  bool ok = false;
  std::string fault;
  double windowSeconds = 0;  // click to the window's end
  double windowCpu = 0;
  double fullListSeconds = 0;  // click to the first paint of the full list
  double searchSeconds = 0;    // click to the worker's end
  double searchCpu = 0;
  double startMiB = 0;  // resident at the click
  double peakMiB = 0;
  long drops = 0;  // answers the discovery socket had no room for during the search
};

// The table holds exactly 256 distinct devices of the network, and the list shows each of them
// on its row.
std::string CheckTableAndList(const QTreeWidget& list) {
  if (g_deviceCount != kTableRows) {
    return "the table holds " + std::to_string(g_deviceCount) + " devices, not " +
           std::to_string(kTableRows);
  }
  if (!list.isVisible() || list.topLevelItemCount() != kTableRows) {
    return "the list shows " + std::to_string(list.isVisible() ? list.topLevelItemCount() : 0) +
           " rows, not " + std::to_string(kTableRows);
  }
  const std::uint32_t first = NetToHost32(ParseDottedAddress(kFirstDevice));
  std::set<std::uint32_t> addresses;
  for (int row = 0; row < kTableRows; ++row) {
    const std::uint32_t address = g_devices[row].address;
    addresses.insert(address);
    if (address < first || address > first + kDevices + kDevices / 254 + 1) {
      return "row " + std::to_string(row) + " holds " + Dotted(address) + ", not a device";
    }
    if (list.topLevelItem(row)->text(kAddressColumn).toStdString() != Dotted(address)) {
      return "row " + std::to_string(row) + " of the list does not show " + Dotted(address);
    }
  }
  if (addresses.size() != static_cast<std::size_t>(kTableRows)) {
    return "the table holds a device twice";
  }
  return {};
}

SearchRound RunSearchRound(BenchWindow& window, QTreeWidget& list, FullListPaint& fullList) {
  SearchRound round;
  ShowExposed(window);
  QEventLoop loop;
  g_searchLoop = &loop;
  g_marks.windowEnd = 0;
  g_marks.workerEnd = 0;
  g_marks.armed = true;
  fullList.Arm();
  const long dropsBefore = DiscoveryDrops();
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, [&loop] { loop.quit(); });
  limit.start(std::chrono::duration_cast<std::chrono::milliseconds>(kSearchLimit));
  ResetPeakMemory();
  round.startMiB = PeakMemoryMiB();
  const double cpu = CpuSeconds();
  const SteadyClock::time_point click = SteadyClock::now();
  window.Widget<Control::SearchButton>()->click();
  while (g_marks.workerEnd == 0 || !fullList.painted) {
    if (!limit.isActive()) {
      break;
    }
    loop.exec();
  }
  round.peakMiB = PeakMemoryMiB();
  g_searchLoop = nullptr;
  round.drops = DiscoveryDrops() - dropsBefore;
  if (g_marks.workerEnd == 0 || g_marks.windowEnd == 0) {
    round.fault = "the search did not end";
    return round;
  }
  const SteadyClock::time_point windowEnd{SteadyClock::duration(g_marks.windowEnd.load())};
  const SteadyClock::time_point workerEnd{SteadyClock::duration(g_marks.workerEnd.load())};
  round.windowSeconds = Seconds(windowEnd - click);
  round.windowCpu = g_marks.windowEndCpu - cpu;
  round.searchSeconds = Seconds(workerEnd - click);
  round.searchCpu = g_marks.workerEndCpu - cpu;
  round.fault = fullList.painted ? CheckTableAndList(list) : "the full list was never painted";
  round.fullListSeconds = Seconds(fullList.when - click);
  round.ok = round.fault.empty();
  return round;
}

struct IdleRound {
  bool ok = false;
  double windowCpu = 0;  // over the search window's span
  double searchCpu = 0;  // over the whole search's span
  double peakMiB = 0;
};

// The floor, in a process of its own so that its memory is that of one window: a bare dialog
// of the main window's size, shown and idle for the spans of a search. Prints its figures.
int IdleDialogMain(int argc, char** argv) {
  if (argc != 6) {
    return 2;
  }
  QApplication application(argc, argv);
  QDialog dialog;
  dialog.resize(std::atoi(argv[4]), std::atoi(argv[5]));
  ShowExposed(dialog);
  QEventLoop loop;
  double windowCpu = 0;
  ResetPeakMemory();
  const double cpu = CpuSeconds();
  QTimer::singleShot(std::atoi(argv[2]), &loop, [&windowCpu] { windowCpu = CpuSeconds(); });
  QTimer::singleShot(std::atoi(argv[3]), &loop, [&loop] { loop.quit(); });
  loop.exec();
  std::printf("%.6f %.6f %.3f\n", windowCpu - cpu, CpuSeconds() - cpu, PeakMemoryMiB());
  return 0;
}

IdleRound RunIdleRound(const QSize& size, double windowSeconds, double searchSeconds) {
  IdleRound round;
  int output[2];
  if (pipe(output) != 0) {
    return round;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const std::string windowMs = std::to_string(static_cast<int>(windowSeconds * 1000));
  const std::string searchMs = std::to_string(static_cast<int>(searchSeconds * 1000));
  const std::string width = std::to_string(size.width());
  const std::string height = std::to_string(size.height());
  char self[] = "/proc/self/exe";
  char* arguments[] = {self,
                       const_cast<char*>("--idle-dialog"),
                       const_cast<char*>(windowMs.c_str()),
                       const_cast<char*>(searchMs.c_str()),
                       const_cast<char*>(width.c_str()),
                       const_cast<char*>(height.c_str()),
                       nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    return round;
  }
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(output[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::istringstream fields(text);
  round.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
             static_cast<bool>(fields >> round.windowCpu >> round.searchCpu >> round.peakMiB);
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  if (argc > 1 && std::string(argv[1]) == "--idle-dialog") {
    return IdleDialogMain(argc, argv);
  }
  QApplication application(argc, argv);
  BenchWindow window;
  SetMessageBoxOwner(&window);
  window.OnInitDialog();
  // The adapter page's choice: the namespace's computer address, then Next to the locate page,
  // which opens the discovery socket on it.
  g_adapters.searched = {kComputerHost};
  NextPressed(window);
  if (SearchChannels().empty()) {
    std::fprintf(stderr, "the discovery socket cannot open (run this in scripts/run-bench.sh)\n");
    return 1;
  }
  g_searchWorker = TimedSearchWorker;
  auto* list = window.Widget<Control::DeviceList>();
  FullListPaint fullList(list);

  bench::EmulatorProcess emulator;
  if (!emulator.Start(VQ7310_EMULATOR_PROGRAM, kFirstDevice, kDevices)) {
    std::fprintf(stderr,
                 "the emulator cannot start %d devices (run this in scripts/run-bench.sh)\n",
                 kDevices);
    return 1;
  }
  if (!ResetPeakMemory()) {
    std::fprintf(stderr, "the peak memory cannot be reset: peaks are those of the whole run\n");
  }

  std::vector<double> shares, idleShares, shareRatios;
  std::vector<double> fullLists, probesMs;
  std::vector<double> peaks, idlePeaks, peakRatios, cpus, idleCpus;
  int status = 0;
  SearchRound last;
  const auto search = [&] {
    SearchRound result = RunSearchRound(window, *list, fullList);
    last = result;
    return result;
  };
  // The spans of the round's search, or of the last one when the idle dialog goes first.
  const auto idle = [&] {
    window.hide();
    return RunIdleRound(window.size(), last.windowSeconds, last.searchSeconds);
  };
  for (int round = 0; round <= kRounds; ++round) {
    const bool searchFirst = round % 2 == 1;
    SearchRound searched;
    IdleRound idled;
    if (round == 0 || searchFirst) {
      searched = search();
      if (round > 0 && searched.ok) {
        idled = idle();
      }
    } else {
      idled = idle();
      searched = search();
    }
    if (!searched.ok) {
      std::fprintf(stderr, "round %d: %s\n", round, searched.fault.c_str());
      status = 1;
    } else if (round > 0 && !idled.ok) {
      std::fprintf(stderr, "round %d: the idle dialog's process failed\n", round);
      status = 1;
    }
    if (status != 0) {
      break;
    }
    const double share = 100.0 * searched.windowCpu / searched.windowSeconds;
    const double probeMs =
        1000.0 * (searched.fullListSeconds - searched.windowSeconds) / kTableRows;
    if (round == 0) {
      std::printf(
          "warm-up search: window %.2f s, CPU %.1f ms (%.3f %%); full list after %.2f s; search "
          "%.2f s, CPU %.0f ms, peak %.1f MiB; answers dropped %ld\n",
          searched.windowSeconds, 1000 * searched.windowCpu, share, searched.fullListSeconds,
          searched.searchSeconds, 1000 * searched.searchCpu, searched.peakMiB, searched.drops);
      continue;
    }
    const double idleShare = 100.0 * idled.windowCpu / searched.windowSeconds;
    std::printf(
        "round %d (%s first): search window %.2f s, CPU %.1f ms (%.3f %%), idle dialog CPU %.1f "
        "ms (%.3f %%); full list after %.2f s (%.2f ms a probe); search %.2f s, CPU %.0f ms, peak "
        "%.1f MiB (%.1f at the click); idle dialog CPU %.1f ms, peak %.1f MiB; answers dropped "
        "%ld\n",
        round, searchFirst ? "search" : "idle dialog", searched.windowSeconds,
        1000 * searched.windowCpu, share, 1000 * idled.windowCpu, idleShare,
        searched.fullListSeconds, probeMs, searched.searchSeconds, 1000 * searched.searchCpu,
        searched.peakMiB, searched.startMiB, 1000 * idled.searchCpu, idled.peakMiB, searched.drops);
    shares.push_back(share);
    idleShares.push_back(idleShare);
    if (idled.windowCpu > 0) {
      shareRatios.push_back(searched.windowCpu / idled.windowCpu);
    }
    fullLists.push_back(searched.fullListSeconds);
    probesMs.push_back(probeMs);
    peaks.push_back(searched.peakMiB);
    idlePeaks.push_back(idled.peakMiB);
    if (idled.peakMiB > 0) {
      peakRatios.push_back(searched.peakMiB / idled.peakMiB);
    }
    cpus.push_back(1000 * searched.searchCpu);
    idleCpus.push_back(1000 * idled.searchCpu);
  }
  g_searchWorker = SearchThread;
  if (status != 0) {
    return status;
  }

  std::printf("\n(a) CPU time of the 10-second search window, over %zu rounds\n", shares.size());
  if (!shareRatios.empty()) {
    std::printf("median ratio of the search window's CPU time to the idle dialog's: %.1f\n",
                Median(shareRatios));
  }
  std::printf("median share of the idle dialog: %.3f %%\n", Median(idleShares));
  const double share = Median(shares);
  std::printf("median CPU share of the search window: %.3f %% (goal at most %.0f %%: %s)\n", share,
              kCpuShareGoalPercent, Verdict(share <= kCpuShareGoalPercent));

  std::printf(
      "\n(b) %d devices on the network: the table and the list held exactly %d in every "
      "round\n",
      kDevices, kTableRows);
  std::printf("median time a probe and its row took: %.2f ms (the goal leaves less than 8 ms)\n",
              Median(probesMs));
  const double full = Median(fullLists);
  std::printf("median time from the click to the full list: %.2f s (goal at most %.0f s: %s)\n",
              full, kFullListGoalSeconds, Verdict(full <= kFullListGoalSeconds));

  std::printf("\n(c) the whole search beside one idle dialog for the same time\n");
  if (!peakRatios.empty()) {
    std::printf("median ratio of the peak memory (search/idle dialog): %.2f\n", Median(peakRatios));
  }
  std::printf(
      "median of the search: peak memory %.1f MiB, CPU %.0f ms; of the idle dialog: peak "
      "memory %.1f MiB, CPU %.1f ms\n",
      Median(peaks), Median(cpus), Median(idlePeaks), Median(idleCpus));
  return 0;
}

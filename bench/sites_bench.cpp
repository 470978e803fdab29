// A search from every adapter at once through the real window, on a computer with three
// adapters, each to a network of its own with devices on it.
//
// Runs inside a private network namespace (scripts/run-bench.sh starts it with
// tests/run_in_netns.sh) and refuses to run where the network holds more than loopback. In it,
// three sites (bench::Site): the computer's adapters vqs0, vqs1 and vqs2 carry 10.215.0.1,
// 10.216.0.1 and 10.217.0.1 (/24), each the end of a veth pair whose other end lives in a
// network namespace of its own with kDevicesPerSite device addresses (10.215.0.2 on, ...),
// played by a vq7310-emulator process started inside that namespace, so that the devices' work
// is never counted as the window's. The last site's last device answers the search but never
// sends its status page: its probe spends the page's whole time limit, and the list waits for
// it. The window (CTovianDlg on Qt's offscreen platform, its clock at real speed) lists the
// three adapters with "All adapters" chosen, as a user finds the page; Next opens the search on
// each of them.
//
// Each round clicks Start Search at the start of a second of the search's clock (the window
// counts whole seconds from the second the search starts in, so a click then gets the whole
// window: the longest a search can take; a click later in a second gets up to a second less)
// and waits for the first paint of the full list after the search's listening window, then
// checks it: every device listed exactly once, at its address, its adapter cell naming its own
// site's adapter and nothing else, the silent device's page not read (the program exits
// non-zero otherwise). The figure is the time from the click to that paint against the bound
// the search is built to keep: its listening window plus one status page's time limit (a
// search ends within its window plus one limit for every kMaxProbesAtOnce devices that never
// answer). Each round prints when the window ended, how long the probes took after it (to the
// list's first cell) and the rows and their paint after them; the median over the rounds and its
// ratio to the bound are printed last.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/tovian_dlg.h"
#include "bench/bench_support.h"
#include "bench/window_wait.h"
#include "discovery/discovery_protocol.h"
#include "link/http_connection.h"
#include "platform/clock.h"
#include "wizard/controls.h"
#include "wizard/device_list.h"
#include "wizard/device_list_texts.h"
#include "wizard/message_box.h"
#include "wizard/wizard_pages.h"

namespace {

using bench::Median;
using SteadyClock = std::chrono::steady_clock;
using bench::Seconds;
using bench::Verdict;
using bench::WaitUntil;

constexpr int kRounds = 3;
constexpr int kSiteCount = 3;
constexpr int kDevicesPerSite = 4;
constexpr int kDeviceCount = kSiteCount * kDevicesPerSite;
// The bound: the listening window plus the time limit of the one status page that never comes.
constexpr double kBoundSeconds =
    static_cast<double>(kSearchWindowSeconds) + static_cast<double>(kExchangeTimeLimitSeconds);
// What neither limit counts: the probe's thread start and connect, the timers' wake-ups, and the
// rows' drawing after the last probe. A search from one adapter after another would take three
// times the bound.
constexpr double kDrawingAllowanceSeconds = 0.1;
constexpr auto kSearchLimit = std::chrono::seconds(120);
constexpr auto kExposeLimit = std::chrono::seconds(5);

// One device of a site, as the list must show it.
struct SiteDevice {
  std::string address;
  std::string mac;          // as the list shows it: "0016E3401001"
  std::string macOption;    // as the emulator takes it: "00:16:E3:40:10:01"
  std::string adapterCell;  // "vqs0 (10.215.0.1)"
  bool pageNeverComes = false;
};

std::string SiteNetwork(int site) {
  return "10." + std::to_string(215 + site) + ".0.";
}
std::string SiteAdapter(int site) {
  return "vqs" + std::to_string(site);
}

// The crowd: kDevicesPerSite devices on each site, their MACs naming the site (fourth byte)
// and the device (last); the last site's last device never sends its status page.
std::vector<SiteDevice> Crowd() {
  std::vector<SiteDevice> devices;
  for (int site = 0; site < kSiteCount; ++site) {
    for (int n = 0; n < kDevicesPerSite; ++n) {
      char mac[13];
      std::snprintf(mac, sizeof mac, "0016E3%02X10%02X", 0x40 + site, n + 1);
      char macOption[18];
      std::snprintf(macOption, sizeof macOption, "00:16:E3:%02X:10:%02X", 0x40 + site, n + 1);
      devices.push_back({SiteNetwork(site) + std::to_string(2 + n), mac, macOption,
                         SiteAdapter(site) + " (" + SiteNetwork(site) + "1)",
                         site == kSiteCount - 1 && n == kDevicesPerSite - 1});
    }
  }
  return devices;
}

// The main window, its message boxes answered OK at once; it notes the search's step of the bar
// to the window's end, after which the rows come.
std::atomic<bool> g_windowEnded{false};
std::atomic<SteadyClock::rep> g_windowEnd{0};
// The first cell of the list written after the window: the probes have ended.
std::atomic<SteadyClock::rep> g_firstCell{0};
class BenchWindow : public CTovianDlg {
 public:
  void ListSetCellText(Control control, int row, int column, const char* text) override {
    if (control == Control::DeviceList && g_windowEnded && g_firstCell == 0) {
      g_firstCell = SteadyClock::now().time_since_epoch().count();
    }
    CTovianDlg::ListSetCellText(control, row, column, text);
  }
  void SetProgress(Control control, int position) override {
    if (position == kSearchWindowProgress && !g_windowEnded.exchange(true)) {
      g_windowEnd = SteadyClock::now().time_since_epoch().count();
    }
    CTovianDlg::SetProgress(control, position);
  }

 protected:
  MessageChoice RunMessageBox(const char*, MessageButtons) override { return MessageChoice::kOk; }
};

// Notes the first paint of the device list shown with every row after the search window: the
// search before's rows are gone by then, and the new ones come only after it.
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
    if (armed_ && event->type() == QEvent::Paint && g_windowEnded && list_->isVisible() &&
        list_->topLevelItemCount() == kDeviceCount) {
      when = SteadyClock::now();
      painted = true;
      armed_ = false;
    }
    return false;
  }

 private:
  QTreeWidget* list_;
  bool armed_ = false;
};

// Every device listed exactly once, at its address, with its own site's adapter alone; the
// silent device's page not read. Empty when so, else what is wrong.
std::string CheckList(const QTreeWidget& list, const std::vector<SiteDevice>& crowd) {
  if (g_deviceCount != kDeviceCount || list.topLevelItemCount() != kDeviceCount) {
    return "the list holds " + std::to_string(list.topLevelItemCount()) + " rows (the table " +
           std::to_string(g_deviceCount) + "), not " + std::to_string(kDeviceCount);
  }
  std::map<std::string, int> rowOfMac;
  for (int row = 0; row < list.topLevelItemCount(); ++row) {
    const std::string mac = list.topLevelItem(row)->text(kMacColumn).toStdString();
    if (!rowOfMac.emplace(mac, row).second) return mac + " is listed twice";
  }
  for (const SiteDevice& device : crowd) {
    const auto found = rowOfMac.find(device.mac);
    if (found == rowOfMac.end()) return device.mac + " is not listed";
    const QTreeWidgetItem* item = list.topLevelItem(found->second);
    const std::string address = item->text(kAddressColumn).toStdString();
    const std::string adapter = item->text(kAdapterColumn).toStdString();
    if (address != device.address) {
      return device.mac + " is listed at " + address + ", not " + device.address;
    }
    if (adapter != device.adapterCell) {
      return device.mac + " is listed as heard on \"" + adapter + "\", not \"" +
             device.adapterCell + "\"";
    }
    const bool notRead = item->text(kVersionColumn).toStdString() == kPageNotReadCell;
    if (notRead != device.pageNeverComes) {
      return device.mac + (notRead ? "'s page was not read" : "'s page was read");
    }
  }
  return {};
}

struct Round {
  std::string fault;
  double windowSeconds = 0;    // the click to the end of the listening window
  double probesSeconds = 0;    // the click to the first cell of the list: the probes' end
  double fullListSeconds = 0;  // the click to the first paint of the full list
  double searchSeconds = 0;    // the click to the search's end
};

Round RunRound(BenchWindow& window, QTreeWidget& list, FullListPaint& fullList,
               const std::vector<SiteDevice>& crowd) {
  Round round;
  g_windowEnded = false;
  g_firstCell = 0;
  fullList.Arm();
  // The window counts whole seconds of the search's clock from the second it starts in: a click
  // at the start of a second gets the whole window, the longest a search can take.
  constexpr std::int64_t kMicrosPerSecond = 1000000;
  usleep(static_cast<useconds_t>(kMicrosPerSecond - MonotonicMicroseconds() % kMicrosPerSecond));
  const SteadyClock::time_point click = SteadyClock::now();
  window.Widget<Control::SearchButton>()->click();
  const bool ended = WaitUntil(
      [&] {
        return g_searchRunning == 0 && window.Widget<Control::SearchButton>()->isEnabled() &&
               fullList.painted;
      },
      kSearchLimit);
  round.searchSeconds = Seconds(SteadyClock::now() - click);
  if (!ended) {
    round.fault = fullList.painted ? "the search did not end" : "the full list was never painted";
    if (g_searchRunning == 0) round.fault += "; " + CheckList(list, crowd);
    return round;
  }
  round.windowSeconds =
      Seconds(SteadyClock::time_point(SteadyClock::duration(g_windowEnd.load())) - click);
  round.probesSeconds =
      Seconds(SteadyClock::time_point(SteadyClock::duration(g_firstCell.load())) - click);
  round.fullListSeconds = Seconds(fullList.when - click);
  round.fault = CheckList(list, crowd);
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  if (!bench::InFreshNetwork()) {
    std::fprintf(stderr,
                 "this benchmark sets up networks of its own, only in a fresh network namespace: "
                 "run it in scripts/run-bench.sh\n");
    return 2;
  }
  const std::vector<SiteDevice> crowd = Crowd();
  std::vector<std::unique_ptr<bench::Site>> sites;
  for (int site = 0; site < kSiteCount; ++site) {
    sites.push_back(std::make_unique<bench::Site>());
    std::vector<std::string> addresses;
    std::vector<std::string> options;
    for (const SiteDevice& device : crowd) {
      if (device.adapterCell.rfind(SiteAdapter(site) + " ", 0) != 0) continue;
      addresses.push_back(device.address);
      options.insert(options.end(), {"--address", device.address, "--mac", device.macOption});
      if (device.pageNeverComes) options.insert(options.end(), {"--http-fault", "never-answer"});
    }
    if (!sites.back()->Make(SiteAdapter(site), "vqt" + std::to_string(site),
                            SiteNetwork(site) + "1") ||
        !sites.back()->AddAddresses(addresses)) {
      std::fprintf(stderr,
                   "site %d's network cannot be set up (run this in scripts/run-bench.sh)\n", site);
      return 1;
    }
    if (!sites.back()->StartEmulator(VQ7310_EMULATOR_PROGRAM, options, kDevicesPerSite)) {
      std::fprintf(stderr, "site %d's emulator cannot start its %d devices\n", site,
                   kDevicesPerSite);
      return 1;
    }
  }

  QApplication application(argc, argv);
  BenchWindow window;
  SetMessageBoxOwner(&window);
  window.OnInitDialog();
  window.show();
  const auto exposeEnd = SteadyClock::now() + kExposeLimit;
  while ((window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) &&
         SteadyClock::now() < exposeEnd) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // The page as a user finds it: the three adapters after "All adapters", which is chosen.
  if (g_adapters.listed.size() != static_cast<std::size_t>(kSiteCount) ||
      g_adapters.searched.size() != static_cast<std::size_t>(kSiteCount)) {
    std::fprintf(stderr, "the adapter page lists %zu adapters and searches %zu, not %d\n",
                 g_adapters.listed.size(), g_adapters.searched.size(), kSiteCount);
    return 1;
  }
  window.Widget<Control::NextButton>()->click();
  if (g_currentPage != LocatePage ||
      SearchChannels().size() != static_cast<std::size_t>(kSiteCount)) {
    std::fprintf(stderr, "the locate page does not open a discovery socket on each adapter\n");
    return 1;
  }
  QTreeWidget* list = window.Widget<Control::DeviceList>();
  FullListPaint fullList(list);

  std::vector<double> fullLists;
  for (int round = 1; round <= kRounds; ++round) {
    const Round result = RunRound(window, *list, fullList, crowd);
    if (!result.fault.empty()) {
      std::fprintf(stderr, "round %d: %s; the list:\n", round, result.fault.c_str());
      for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        std::fprintf(stderr, "  %s\n",
                     (item->text(kMacColumn) + " | " + item->text(kAddressColumn) + " | " +
                      item->text(kVersionColumn) + " | " + item->text(kAdapterColumn))
                         .toStdString()
                         .c_str());
      }
      return 1;
    }
    fullLists.push_back(result.fullListSeconds);
    std::printf(
        "round %d: every one of the %d devices listed once with its own adapter; the window "
        "ended after %.3f s, the full list came after %.3f s (the probes %.3f s, the rows and "
        "the paint %.3f s), the search ended after %.3f s\n",
        round, kDeviceCount, result.windowSeconds, result.fullListSeconds,
        result.probesSeconds - result.windowSeconds, result.fullListSeconds - result.probesSeconds,
        result.searchSeconds);
    std::fflush(stdout);
  }

  const double full = Median(fullLists);
  std::printf(
      "\n%d sites of %d devices behind %d adapters, one device's status page never coming: "
      "median time from the click to the full list %.3f s over %zu rounds; bound: the %lld-second "
      "window plus the %ld-second page limit, %.0f s\n",
      kSiteCount, kDevicesPerSite, kSiteCount, full, fullLists.size(),
      static_cast<long long>(kSearchWindowSeconds), kExchangeTimeLimitSeconds, kBoundSeconds);
  std::printf(
      "ratio of the median to the bound: %.4f (goal: within the bound and %.1f s for the drawing: "
      "%s)\n",
      full / kBoundSeconds, kDrawingAllowanceSeconds,
      Verdict(full <= kBoundSeconds + kDrawingAllowanceSeconds));
  return 0;
}

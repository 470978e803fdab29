// The firmware upload through the real window, against curl posting the same request.
//
// Runs inside a private network namespace (scripts/run-bench.sh builds the release build and
// starts it there): the emulated device on 10.213.0.2, the computer on 10.213.0.1, the window on
// Qt's offscreen platform.
//
// The wizard's side is what the user waits for during an upgrade: the main window CTovianDlg on
// the screen with its GUI thread in its event loop, and UploadFirmware on a worker thread moving
// the window's progress bar and repainting it after every piece (through the window's sink, as
// an upgrade run does). The floor is curl (its library, in this process) posting the same
// headers and the same multipart body from the same local address.
//
// What is timed, on the client's side, from the connect until the device has acknowledged the
// last byte of the request: the upload is done only when the device has the bytes, not when
// the last of them is handed to the socket. The wizard: from the call of UploadFirmware, whose
// first act is the connect, to the start of its fixed pause before the close (the clock's pause
// observer sees it begin; UploadFirmware waits for the acknowledgement before it); the pause
// itself is the device's time to take the image, not transfer time, and is reported on its own
// line. curl: from the opening of its socket until, after the last piece of the request it
// hands over (its debug callback sees every piece sent), the socket holds nothing the device
// has not acknowledged (read at once and again without a pause, the fastest a client can know). A
// warm-up round is not counted; then the two alternate which goes first, the ratio is taken round
// by round, and the median ratio is the last line printed.
#include <curl/curl.h>
#include <sys/socket.h>

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QProgressBar>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window_template.h"
#include "app/tovian_dlg.h"
#include "link/device_link.h"
#include "link/firmware_images.h"
#include "link/firmware_upload.h"
#include "link/http_connection.h"
#include "link/run_journal.h"
#include "platform/clock.h"
#include "platform/socket.h"
#include "tools/emulator/emulator.h"
#include "wizard/message_box.h"
#include "wizard/window_sink.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kRounds = 31;  // counted rounds, after the warm-up
constexpr char kDevice[] = "10.213.0.2";
constexpr char kComputer[] = "10.213.0.1";
constexpr std::uint32_t kComputerHost = (10u << 24) | (213u << 16) | 1u;
constexpr char kBoundary[] = "-------------------------7asd821738as7dasd9";
constexpr auto kUploadWait = std::chrono::seconds(20);

// The main window, its message boxes answered without being shown (the namespace has no
// adapter to list, which the adapter page reports).
class BenchWindow : public CTovianDlg {
 protected:
  MessageChoice RunMessageBox(const char*, MessageButtons) override { return MessageChoice::kOk; }
};

// The window as the upgrading page shows it: the title, the status line, the bar and the
// buttons; the pages' lists and boxes hidden.
void ShowAsUpgradingPage(BenchWindow& window) {
  for (const TemplateControl& item : kMainWindowTemplate) {
    const bool shown = item.id == Control::PageTitle || item.id == Control::StatusLine ||
                       item.id == Control::ProgressBar || item.id == Control::BackButton ||
                       item.id == Control::NextButton || item.id == Control::HelpButton;
    window.Show(item.id, shown);
  }
  window.SetProgress(Control::ProgressBar, 0);
  window.show();
  const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  while ((window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) &&
         SteadyClock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

// Counts the window's paints of the progress bar and notes the position last painted.
class BarPaints : public QObject {
 public:
  explicit BarPaints(QWidget* bar) : bar_(qobject_cast<QProgressBar*>(bar)) {
    bar_->installEventFilter(this);
  }
  int count = 0;
  int lastShown = -1;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++count;
      lastShown = bar_->value();
    }
    return false;
  }

 private:
  QProgressBar* bar_;
};

// When the upload's pause before the close began: the last byte had been handed over.
std::atomic<SteadyClock::rep> g_pauseStarted{0};

void NotePause(std::uint32_t milliseconds) {
  if (milliseconds == kUploadClosePauseMs) {
    g_pauseStarted = SteadyClock::now().time_since_epoch().count();
  }
}

double Ms(SteadyClock::duration span) {
  return std::chrono::duration<double, std::milli>(span).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct WizardRound {
  bool ok = false;
  double uploadMs = 0;  // connect to the device's acknowledgement of the last byte
  double pauseMs = 0;   // the pause before the close
  int barPaints = 0;    // paints of the bar from the connect to the close
};

// One upload by the wizard: the worker sends while this thread runs the window's event loop.
WizardRound RunWizard(BenchWindow& window, BarPaints& paints) {
  window.SetProgress(Control::ProgressBar, 0);
  QCoreApplication::processEvents();
  paints.count = 0;
  g_pauseStarted = 0;
  QEventLoop loop;
  WizardRound round;
  SteadyClock::time_point start;
  SteadyClock::time_point end;
  int result = -1;
  // The run's link as an upgrade run makes it: the adapter, the run's journal, and the window's
  // sink, which moves the bar and repaints it.
  RunJournal journal;
  WindowSink sink(window, &journal);
  const DeviceLink link{kComputerHost, &journal, &sink};
  std::thread worker([&] {
    start = SteadyClock::now();
    result = UploadFirmware(link, HostToNet32(kComputerHost + 1), 0);
    end = SteadyClock::now();
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  const SteadyClock::time_point pause{SteadyClock::duration(g_pauseStarted.load())};
  round.barPaints = paints.count;
  // The bar ends at 100 on the screen.
  round.ok = result == 0 && g_pauseStarted != 0 && paints.lastShown == 100;
  round.uploadMs = Ms(pause - start);
  round.pauseMs = Ms(end - pause);
  return round;
}

// curl's side: the socket's opening, and the device's acknowledgement of the last byte.
struct CurlTimes {
  SteadyClock::time_point opened;
  SteadyClock::time_point acknowledged;
  curl_socket_t socket = CURL_SOCKET_BAD;
  std::size_t bodyBytes = 0;  // the body's length: once that much went out, the request has
  std::size_t bodySent = 0;
};

curl_socket_t OpenSocket(void* data, curlsocktype, curl_sockaddr* address) {
  auto* times = static_cast<CurlTimes*>(data);
  times->opened = SteadyClock::now();
  times->socket = socket(address->family, address->socktype, address->protocol);
  return times->socket;
}

// After the body's last piece, waits until the socket holds nothing unacknowledged.
int NoteSent(CURL*, curl_infotype type, char*, std::size_t size, void* data) {
  auto* times = static_cast<CurlTimes*>(data);
  if (type != CURLINFO_DATA_OUT) {
    return 0;
  }
  times->bodySent += size;
  if (times->bodySent < times->bodyBytes) {
    return 0;
  }
  const auto giveUp = SteadyClock::now() + kUploadWait;
  SocketSendQueue queue;
  while (SocketReadSendQueue(times->socket, &queue) == 0 && !queue.ended &&
         queue.unsent + queue.unacknowledged > 0 && SteadyClock::now() < giveUp) {
  }
  if (queue.unsent + queue.unacknowledged == 0) {
    times->acknowledged = SteadyClock::now();
  }
  return 0;
}

std::size_t Discard(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

// The multipart body the wizard sends, for curl to post.
std::string Body() {
  std::string body = std::string("--") + kBoundary + "\r\n" +
                     "Content-Disposition: form-data; name=\"HTTPFILE\"; filename=\"current\"\r\n" +
                     "Content-Type: application/octet-stream\r\n\r\n";
  body.append(reinterpret_cast<const char*>(g_carriedImage.primary.data),
              static_cast<std::size_t>(g_carriedImage.primary.size));
  body += std::string("\r\n--") + kBoundary + "--\r\n";
  return body;
}

// One upload by curl; the upload time, or a negative figure when it failed.
double RunCurl(const std::string& body) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    return -1;
  }
  CurlTimes times;
  times.bodyBytes = body.size();
  curl_slist* headers = nullptr;
  const std::string contentType =
      std::string("Content-Type: multipart/form-data; boundary=") + kBoundary;
  for (const char* header : {"Host:", "User-Agent:", "Accept:", "Expect:", "Connection: Keep-Alive",
                             contentType.c_str()}) {
    headers = curl_slist_append(headers, header);
  }
  const std::string url = std::string("http://") + kDevice + "/dummy.htm";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_INTERFACE, kComputer);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenSocket);
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &times);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, NoteSent);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &times);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  const CURLcode code = curl_easy_perform(curl);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK || times.acknowledged == SteadyClock::time_point{}) {
    return -1;
  }
  return Ms(times.acknowledged - times.opened);
}

// The device got the upload whole, as the wizard sends it.
bool LastUploadWhole(const vq7310emu::Emulator& emulator, std::size_t count, long bodyLength) {
  if (!emulator.WaitForUploads(0, count, kUploadWait)) {
    return false;
  }
  const auto uploads = emulator.Uploads(0);
  const auto& last = uploads.at(count - 1);
  return last.parsed && last.declaredLength == bodyLength &&
         last.file.size() == static_cast<std::size_t>(g_carriedImage.primary.size);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  BenchWindow window;
  SetMessageBoxOwner(&window);
  window.OnInitDialog();
  if (!SlotHoldsImage(g_carriedImage.primary)) {
    std::fprintf(stderr, "no firmware image\n");
    return 1;
  }
  ShowAsUpgradingPage(window);
  BarPaints paints(window.ControlWidget(Control::ProgressBar));
  SetPauseObserver(NotePause);

  vq7310emu::Emulator emulator;
  vq7310emu::DeviceScenario device;
  device.address = kDevice;
  if (emulator.AddDevice(device) < 0 || emulator.Start() != 0) {
    std::fprintf(stderr, "the emulator cannot start (run this inside scripts/run-bench.sh)\n");
    return 1;
  }
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fprintf(stderr, "curl cannot start\n");
    return 1;
  }
  const std::string body = Body();
  const long bodyLength = static_cast<long>(body.size());

  std::vector<double> wizard;
  std::vector<double> reference;
  std::vector<double> ratios;
  std::vector<double> pauses;
  std::vector<double> barPaints;
  int status = 0;
  // Round 0 warms up both and is not counted.
  for (int round = 0; round <= kRounds && status == 0; ++round) {
    emulator.ClearRecords();
    std::size_t uploads = 0;
    WizardRound ours;
    double curlMs = -1;
    const bool wizardFirst = round % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == wizardFirst) {
        ours = RunWizard(window, paints);
        ++uploads;
        if (!ours.ok || !LastUploadWhole(emulator, uploads, bodyLength)) {
          std::fprintf(stderr, "round %d: the wizard's upload failed\n", round);
          status = 1;
          break;
        }
      } else {
        curlMs = RunCurl(body);
        ++uploads;
        if (curlMs <= 0 || !LastUploadWhole(emulator, uploads, bodyLength)) {
          std::fprintf(stderr, "round %d: curl's upload failed\n", round);
          status = 1;
          break;
        }
      }
    }
    if (status != 0) {
      break;
    }
    const double ratio = ours.uploadMs / curlMs;
    std::printf("round %d%s: wizard %.2f ms, curl %.2f ms, ratio %.2f\n", round,
                round == 0 ? " (warm-up)" : "", ours.uploadMs, curlMs, ratio);
    if (round > 0) {
      wizard.push_back(ours.uploadMs);
      reference.push_back(curlMs);
      ratios.push_back(ratio);
      pauses.push_back(ours.pauseMs);
      barPaints.push_back(ours.barPaints);
    }
  }
  emulator.Stop();
  curl_global_cleanup();
  SetPauseObserver(nullptr);
  if (status != 0 || ratios.empty()) {
    return 1;
  }
  std::printf("progress bar painted per upload: median %.0f times, ending at 100\n",
              Median(barPaints));
  std::printf("wizard's pause before the close (not counted): median %.1f ms\n", Median(pauses));
  std::printf("median upload: wizard %.2f ms, curl %.2f ms, over %zu rounds\n", Median(wizard),
              Median(reference), ratios.size());
  std::printf("median ratio (wizard/curl): %.2f\n", Median(ratios));
  return 0;
}

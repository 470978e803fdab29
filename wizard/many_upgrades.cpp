#include "wizard/many_upgrades.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "discovery/device_record.h"
#include "link/firmware_images.h"
#include "link/run_journal.h"
#include "platform/sleep_inhibitor.h"
#include "platform/thread.h"
#include "platform/translation.h"
#include "upgrade/preflight.h"
#include "upgrade/upgrade_sequence.h"
#include "upgrade/upgrade_texts.h"
#include "wizard/answer_relay.h"
#include "wizard/device_list.h"
#include "wizard/navigation.h"
#include "wizard/page_table.h"
#include "wizard/wizard_pages.h"
#include "wizard/wizard_texts.h"

std::atomic<int> g_manyRunsLeft{0};
std::atomic<bool> g_manyRunsUnderWay{false};

namespace {

// A row's status cell while its run shows a step with its progress: "Uploading ... 40 %".
constexpr char kStepProgressFormat[] = "%s %d %%";

std::string MacText(const DeviceRecord& record) {
  char mac[kMacTextCapacity] = {};
  FormatMac(record.mac, mac, sizeof mac);
  return mac;
}

std::string AddressText(std::uint32_t address) {
  char dotted[kDottedAddressCapacity] = {};
  FormatDottedAddress(address, dotted, sizeof dotted);
  return dotted;
}

std::string VersionText(const char* text, int deviceText) {
  char version[48] = {};
  FormatVersion(ReadVersion(text, deviceText), version, sizeof version);
  return version;
}

// The first line of a message, for a cell.
std::string FirstLine(const std::string& text) {
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// "0016E30A0B0C  10.213.0.2  0.3.18 -> 0.3.19"
std::string DeviceLine(const DeviceRecord& record) {
  return MacText(record) + "  " + AddressText(record.address) + "  " +
         VersionText(record.versionText, 1) + " -> " +
         VersionText(g_carriedImage.primaryVersion, 0);
}

std::string Formatted(const char* format, int value) {
  char text[512] = {};
  std::snprintf(text, sizeof text, Translate(format), value);
  return text;
}

enum class RunEnd { kSucceeded, kFailed, kUnconfirmed };

// What one run tells: its row's status cell (the step, with its progress while it moves), the
// record it reads again, and its messages, which go into its journal; only the question that
// waits for the user (power-cycle the device) is put before the user, naming the device.
class RowSink final : public UpgradeSink {
 public:
  RowSink(WindowOps& window, int row, RunJournal* journal, bool passwordGiven)
      : window_(window), row_(row), journal_(journal), passwordGiven_(passwordGiven) {}

  void Status(const char* text) override {
    status_ = Translate(text);
    progress_ = -1;
    ShowCell(status_);
  }
  // A step's bar that has not moved yet (a wait starting, the connection) shows no figure.
  void Progress(int position) override {
    if (position == progress_ || status_.empty() || position <= 0) return;
    progress_ = position;
    char cell[256] = {};
    std::snprintf(cell, sizeof cell, kStepProgressFormat, status_.c_str(), position);
    ShowCell(cell);
  }
  MessageChoice Ask(const char* text, MessageButtons buttons) override {
    const std::string said = Translate(text);
    journal_->Note("message: %s", said.c_str());
    lastMessage_ = said;
    if (std::strcmp(text, kNormalRebootFailedMessage) == 0) {
      const std::string named = device_ + ":\n\n" + said;
      return window_.MessageBox(named.c_str(), buttons);
    }
    return buttons == MessageButtons::kOk ? MessageChoice::kOk : MessageChoice::kCancel;
  }
  // The one prompt before the runs was answered: its password (also an empty one) is the run's.
  MessageChoice RequestPassword(char*, int) override {
    return passwordGiven_ ? MessageChoice::kOk : MessageChoice::kCancel;
  }
  void DeviceRead(const DeviceRecord& record) override {
    WindowOps& window = window_;
    const int row = row_;
    // The record and its row are the window's: both change on its thread, together.
    auto show = [&] {
      if (row >= 0 && row < g_deviceCount) g_devices[row] = record;
      ShowDeviceRow(window, record, row);
    };
    window_.OnWindowThread(show);
  }

  void NameDevice(std::string device) { device_ = std::move(device); }
  // The cell as the run ended: the last status it showed, else its last message.
  void End(RunEnd end, const std::string& because) {
    std::string cell = because.empty() ? status_ : because;
    if (cell.empty()) cell = FirstLine(lastMessage_);
    ShowCell(cell);
    if (end == RunEnd::kUnconfirmed) {
      window_.ListSetRowPicture(Control::DeviceList, row_, kPictureUnknown);
    }
    window_.RepaintNow();
  }
  [[nodiscard]] const std::string& LastMessage() const { return lastMessage_; }

 private:
  void ShowCell(const std::string& text) {
    if (text == shown_) return;
    shown_ = text;
    window_.ListSetCellText(Control::DeviceList, row_, kStatusColumn, text.c_str());
  }

  WindowOps& window_;
  int row_;
  RunJournal* journal_;
  bool passwordGiven_;
  std::string device_;
  std::string status_;
  int progress_ = -1;
  std::string shown_;
  std::string lastMessage_;
};

// One device's run with everything it holds: the run, its sink, its own channel on the relay.
struct DeviceJob {
  int row = -1;
  const DiscoveryChannel* windowChannel = nullptr;
  DiscoveryChannel ownChannel;
  std::unique_ptr<UpgradeRun> run;
  std::unique_ptr<RowSink> sink;
  RunEnd end = RunEnd::kFailed;
};

struct ManyRuns {
  WindowOps* window = nullptr;
  int maxAtOnce = kMaxRunsAtOnce;
  std::vector<std::unique_ptr<DeviceJob>> jobs;
};

// Before the password or the firmware goes to the address, the device there must be the one
// its check read: a run that waited its turn may start minutes after the question. Then the
// upgrade.
void RunDevice(DeviceJob& job, AnswerRelay& relay) {
  UpgradeRun& run = *job.run;
  RowSink& sink = *job.sink;
  if (relay.Attach(*job.windowChannel, run.device.mac, &job.ownChannel) == 0) {
    run.channel = &job.ownChannel;
  }
  JournalDevice(run);
  char login[256] = {};
  std::snprintf(login, sizeof login, Translate(kWaitingForLoginFormat),
                AddressText(run.address).c_str());
  const ChainOutcome chain = ConnectAndLogIn(run, kConnectingStatusText, login);
  switch (chain.end) {
    case ChainEnd::kGoOn: {
      const UpgradeStep ended = RunUpgrade(run);
      job.end = ended == UpgradeStep::kSucceeded     ? RunEnd::kSucceeded
                : ended == UpgradeStep::kUnconfirmed ? RunEnd::kUnconfirmed
                                                     : RunEnd::kFailed;
      sink.End(job.end, {});
      break;
    }
    case ChainEnd::kRefused:
      job.end = RunEnd::kFailed;
      sink.End(job.end, FirstLine(chain.refusal.message));
      break;
    case ChainEnd::kCancelled:
    case ChainEnd::kFailed:
      // The login's own message says why (a wrong password, no answer).
      job.end = RunEnd::kFailed;
      sink.End(job.end, FirstLine(sink.LastMessage()));
      break;
  }
  relay.Detach(&job.ownChannel);
  run.channel = job.windowChannel;
  g_manyRunsLeft.fetch_sub(1);
}

void ManyRunsThread(void* parameter) {
  std::unique_ptr<ManyRuns> work(static_cast<ManyRuns*>(parameter));
  WindowOps& window = *work->window;
  const int count = static_cast<int>(work->jobs.size());
  {
    // The computer must not suspend while any device is in the middle of its upgrade.
    SleepInhibitorGuard stayAwake;
    AnswerRelay relay;
    (void)relay.Start();
    RunJobsConcurrently(
        count, work->maxAtOnce,
        [&](int job) { RunDevice(*work->jobs[static_cast<std::size_t>(job)], relay); }, [](int) {});
    relay.Stop();
  }
  int succeeded = 0;
  int failed = 0;
  int unconfirmed = 0;
  std::string details;
  for (const auto& job : work->jobs) {
    (job->end == RunEnd::kSucceeded     ? succeeded
     : job->end == RunEnd::kUnconfirmed ? unconfirmed
                                        : failed) += 1;
    details += "=== " + MacText(job->run->device) + " at " + AddressText(job->run->address) +
               " ===\n" + job->run->journal.Text() + "\n";
  }
  char summary[1024] = {};
  std::snprintf(summary, sizeof summary, Translate(kManySummaryFormat), count, succeeded, failed,
                unconfirmed);
  // Every run has ended: closing the window no longer asks.
  g_manyRunsLeft.store(0);
  window.RequestAttention();
  window.MessageBoxWithDetails(summary, MessageButtons::kOk, details);
  auto finish = [&] {
    g_upgradeRunning = 0;
    g_manyRunsUnderWay = false;
    EndManyRunsView(window);
  };
  window.OnWindowThread(finish);
}

// Every device not upgraded, with its reason, one a line.
std::string RefusedLines(const std::vector<ChosenRow>& rows) {
  std::string lines;
  for (const ChosenRow& chosen : rows) {
    if (chosen.refusal) {
      lines += '\n';
      lines += MacText(chosen.record) + "  " + AddressText(chosen.record.address) + ": " +
               chosen.refusal.message;
    }
  }
  return lines;
}

}  // namespace

std::vector<ChosenRow> CheckChosenRows(const std::vector<int>& rows) {
  std::vector<DeviceRecord> searched;
  for (std::int32_t row = 0; row < g_deviceCount && row < kMaxDevices; ++row) {
    searched.push_back(g_devices[row]);
  }
  std::vector<ChosenRow> chosen;
  for (int row : rows) {
    if (row < 0 || row >= g_deviceCount) continue;
    UpgradeRun check;
    check.listed = true;
    check.device = g_devices[row];
    check.address = check.device.address;
    check.channel = ChannelForDevice(check.device);
    ChosenRow one;
    one.row = row;
    one.refusal = CheckChosenDevice(check, searched, nullptr);
    one.record = check.device;
    chosen.push_back(std::move(one));
  }
  return chosen;
}

std::string ManyDevicesQuestion(const std::vector<ChosenRow>& rows) {
  std::string upgrades;
  std::string downgrades;
  std::string reinstalls;
  int count = 0;
  for (const ChosenRow& chosen : rows) {
    if (chosen.refusal) continue;
    ++count;
    std::string& into = chosen.record.versionStatus == VersionDeviceNewer ? downgrades
                        : chosen.record.versionStatus == VersionSame      ? reinstalls
                                                                          : upgrades;
    into += '\n';
    into += DeviceLine(chosen.record);
  }
  std::string question = Formatted(kManyQuestionFormat, count);
  if (!upgrades.empty()) question += "\n" + upgrades;
  if (!downgrades.empty())
    question += "\n\n" + std::string(Translate(kManyDowngradeHeading)) + downgrades;
  if (!reinstalls.empty())
    question += "\n\n" + std::string(Translate(kManyReinstallHeading)) + reinstalls;
  if (const std::string refused = RefusedLines(rows); !refused.empty()) {
    question += "\n\n" + std::string(Translate(kManyRefusedHeading)) + refused;
  }
  return question;
}

MessageButtons ManyDevicesButtons(const std::vector<ChosenRow>& rows) {
  for (const ChosenRow& chosen : rows) {
    if (!chosen.refusal && ConfirmationButtons(chosen.record) != MessageButtons::kOkCancel) {
      return MessageButtons::kOkCancelDefaultCancel;
    }
  }
  return MessageButtons::kOkCancel;
}

int StartManyUpgrades(WindowOps& window, const std::vector<int>& rows, int maxAtOnce) {
  const std::vector<ChosenRow> chosen = CheckChosenRows(rows);
  bool anyToUpgrade = false;
  bool anyProtected = false;
  for (const ChosenRow& one : chosen) {
    if (!one.refusal) {
      anyToUpgrade = true;
      anyProtected = anyProtected || one.record.passwordRequired != 0;
    }
  }
  if (!anyToUpgrade) {
    const std::string message = std::string(Translate(kNoneToUpgradeText)) + RefusedLines(chosen);
    window.MessageBox(message.c_str(), MessageButtons::kOk);
    window.RepaintNow();
    return -1;
  }
  const std::string question = ManyDevicesQuestion(chosen);
  if (window.MessageBox(question.c_str(), ManyDevicesButtons(chosen)) != MessageChoice::kOk) {
    return -1;
  }
  // One password for every protected device; wiped once each run has its copy.
  RunPassword password;
  if (anyProtected &&
      window.PromptPassword(password.data(), RunPassword::capacity()) != MessageChoice::kOk) {
    return -1;
  }

  auto work = std::make_unique<ManyRuns>();
  work->window = &window;
  work->maxAtOnce = maxAtOnce > 0 ? maxAtOnce : 1;
  for (const ChosenRow& one : chosen) {
    if (one.refusal) {
      char cell[512] = {};
      std::snprintf(cell, sizeof cell, Translate(kNotUpgradedCellFormat),
                    FirstLine(one.refusal.message).c_str());
      window.ListSetCellText(Control::DeviceList, one.row, kStatusColumn, cell);
      continue;
    }
    auto job = std::make_unique<DeviceJob>();
    job->row = one.row;
    job->run = std::make_unique<UpgradeRun>();
    job->run->journal.Start("Upgrade of a VQ7310");
    job->run->listed = true;
    job->run->device = one.record;
    job->run->address = one.record.address;
    job->windowChannel = ChannelForDevice(one.record);
    job->run->channel = job->windowChannel;
    const bool protectedDevice = one.record.passwordRequired != 0;
    if (protectedDevice) job->run->password.Set(password.c_str());
    job->sink = std::make_unique<RowSink>(window, one.row, &job->run->journal, protectedDevice);
    job->sink->NameDevice(MacText(one.record) + " (" + AddressText(one.record.address) + ")");
    job->run->sink = job->sink.get();
    window.ListSetCellText(Control::DeviceList, one.row, kStatusColumn, kWaitingTurnCell);
    work->jobs.push_back(std::move(job));
  }
  password.Wipe();

  ApplyPageView(window, PageView::kRunningMany);
  g_upgradeRunning = 1;
  g_manyRunsUnderWay = true;
  g_manyRunsLeft.store(static_cast<int>(work->jobs.size()));
  ManyRuns* handed = work.release();
  if (StartWorkerThread(ManyRunsThread, handed) != 0) {
    for (const auto& job : handed->jobs) {
      window.ListSetCellText(Control::DeviceList, job->row, kStatusColumn, "");
    }
    delete handed;
    g_manyRunsLeft.store(0);
    g_upgradeRunning = 0;
    g_manyRunsUnderWay = false;
    window.MessageBox(kWorkerStartFailedText, MessageButtons::kOk);
    EndManyRunsView(window);
    return -1;
  }
  window.RepaintNow();
  return 0;
}

void EndManyRunsView(WindowOps& window) {
  ApplyPageView(window, PageView::kLocate);
  g_nextShowsMany = false;
  window.SetCheck(Control::AutoSearchOption, true);
  window.SetCheck(Control::ManualAddressOption, false);
  // The locate page keeps these controls' state; the runs' view held them.
  for (Control control :
       {Control::AutoSearchOption, Control::ManualAddressOption, Control::BackButton}) {
    window.Enable(control, true);
  }
  // Next as the rows chosen now have it: several, one (its address in the boxes), or the
  // address the boxes hold.
  const std::vector<int> rows = window.ListSelectedRows(Control::DeviceList);
  if (rows.size() == 1) {
    (void)DeviceRowChosen(window, rows.front());
  } else if (rows.empty()) {
    SyncManualAddress(window);
  }
  SyncSelectionButtons(window);
  window.RepaintNow();
}

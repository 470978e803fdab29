#include "ctl/report.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "link/firmware_images.h"

namespace {

using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// Makes a message fit on one line: "A.\n\nB." first becomes "A.  B." and then "A. B.". The search
// position stays put after an erase, so a run of three or more spaces also shrinks to one.
std::string Quoted(const std::string& text) {
  std::string result;
  for (char c : text) {
    result += c == '\n' ? ' ' : c;
  }
  // Paragraphs run together on one line; their double spaces go.
  std::string::size_type at = 0;
  while ((at = result.find("  ", at)) != std::string::npos) result.erase(at, 1);
  return result;
}

// A device that never showed itself as a VQ7310 has no MAC address here.
bool MacKnown(const DeviceRecord& record) {
  // An all-zero address stands for "not known", which is what the record of a job holds when
  // nothing was copied into it.
  static constexpr unsigned char kNoMac[kMacLength] = {};
  return std::memcmp(record.mac, kNoMac, kMacLength) != 0;
}

std::string Label(const DeviceJob& job) {
  return AddressText(job.address);
}

// "succeeded, now at 10.213.0.20" for a device found at another address after its restart.
std::string NowAt(const DeviceJob& job) {
  return job.addressAfter != 0 ? ", now at " + AddressText(job.addressAfter) : "";
}

std::vector<std::vector<std::string>> SummaryRows(const std::vector<DeviceJob>& jobs) {
  std::vector<std::vector<std::string>> rows = {
      {"ADDRESS", "MAC", "BEFORE", "AFTER", "OUTCOME", "ADAPTER"}};
  for (const DeviceJob& job : jobs) {
    const std::string before = VersionShown(job.record);
    rows.push_back({Label(job), MacKnown(job.record) ? MacText(job.record.mac) : "-",
                    before.empty() ? "unknown" : before,
                    job.versionAfter.empty() ? "-" : job.versionAfter,
                    JobOutcomeName(job.outcome) + NowAt(job),
                    job.adapterName.empty() ? "-" : job.adapterName});
  }
  return rows;
}

// The reasons, one device after another, for every device that did not end on the carried
// version.
std::string Reasons(const std::vector<DeviceJob>& jobs) {
  std::string text;
  for (const DeviceJob& job : jobs) {
    // The last message is taken as the reason, since it is the one closest to the end of the run.
    // A job without messages adds no line.
    if (job.outcome == JobOutcome::kSucceeded || job.messages.empty()) continue;
    text += Label(job) + ": " + Quoted(job.messages.back()) + "\n";
  }
  return text;
}

// Each step of a run once, with the status text it set: a step is told when its status
// arrives, or alone when the next step begins before it set one.
class Steps {
 public:
  // The line to tell now, if any: "Step: status", or "Step".
  std::optional<std::string> Take(const DeviceJob& job) {
    // A new step first releases the old one if it is still waiting, then notes the status present
    // at that moment. For a step "A" with status "", nothing is told yet; when the status becomes
    // "x", "A: x" is returned, and later changes within "A" stay silent.
    if (job.step != step_) {
      std::optional<std::string> told = Flush();
      step_ = job.step;
      status_ = job.status;
      // An empty step name, as before a run has begun, is not worth a line and so never waits.
      pending_ = !step_.empty();
      return told;
    }
    if (pending_ && job.status != status_) {
      status_ = job.status;
      pending_ = false;
      return step_ + ": " + status_;
    }
    return std::nullopt;
  }
  // A step still waiting for its status is told without one.
  std::optional<std::string> Flush() {
    if (!pending_) return std::nullopt;
    pending_ = false;
    return step_;
  }

 private:
  std::string step_;
  std::string status_;
  bool pending_ = false;
};

// The person is asked on standard error, which is the terminal whenever anyone is asked.
void AskOnTerminal(const std::string& question) {
  std::fprintf(stderr, "%s\n", question.c_str());
}

// ---- One plain line per device and step.

class PlainReport : public Report {
 public:
  explicit PlainReport(std::FILE* out) : out_(out) {}
  void Begin(const std::vector<DeviceJob>&) override {}
  void Changed(const DeviceJob& job) override {
    if (const std::optional<std::string> line = steps_[&job].Take(job)) {
      std::fprintf(out_, "%s %s\n", Label(job).c_str(), line->c_str());
      std::fflush(out_);
    }
  }
  void Said(const DeviceJob& job, const std::string& message) override {
    Flush(job);
    std::fprintf(out_, "%s message: %s\n", Label(job).c_str(), Quoted(message).c_str());
    std::fflush(out_);
  }
  void Finished(const DeviceJob& job) override {
    Flush(job);
    std::fprintf(out_, "%s %s%s%s\n", Label(job).c_str(), JobOutcomeName(job.outcome),
                 job.versionAfter.empty() ? "" : (", firmware " + job.versionAfter).c_str(),
                 NowAt(job).c_str());
    std::fflush(out_);
  }
  void Note(const std::string& text) override {
    std::fprintf(out_, "%s\n", Quoted(text).c_str());
    std::fflush(out_);
  }
  // The question goes to the terminal, and the log says what the run waits for.
  void Asked(const DeviceJob& job, const std::string& question) override {
    Flush(job);
    std::fprintf(out_, "%s waiting: %s\n", Label(job).c_str(), question.c_str());
    std::fflush(out_);
    AskOnTerminal(question);
  }
  void Answered(const DeviceJob&) override {}
  void End(const std::vector<DeviceJob>& jobs, int) override {
    std::fprintf(out_, "\n%s", FormatTable(SummaryRows(jobs)).c_str());
    const std::string reasons = Reasons(jobs);
    if (!reasons.empty()) std::fprintf(out_, "\n%s", reasons.c_str());
    std::fflush(out_);
  }

 private:
  void Flush(const DeviceJob& job) {
    if (const std::optional<std::string> line = steps_[&job].Flush()) {
      std::fprintf(out_, "%s %s\n", Label(job).c_str(), line->c_str());
    }
  }

  std::FILE* out_;
  std::map<const DeviceJob*, Steps> steps_;
};

// ---- Live lines on a terminal: a line for each running device, redrawn in place, with what is
// done and said printed above them.

class LiveReport : public Report {
 public:
  explicit LiveReport(std::FILE* out) : out_(out) {}
  void Begin(const std::vector<DeviceJob>& jobs) override { jobs_ = &jobs; }
  void Changed(const DeviceJob&) override { Draw(false); }
  void Said(const DeviceJob& job, const std::string& message) override {
    Above(Label(job) + ": " + Quoted(message));
  }
  void Finished(const DeviceJob& job) override {
    Above(Label(job) + "  " + JobOutcomeName(job.outcome) +
          (job.versionAfter.empty() ? "" : ", firmware " + job.versionAfter) + NowAt(job));
  }
  void Note(const std::string& text) override { Above(Quoted(text)); }
  // While a question is open the running devices' lines are not drawn: the Enter that answers
  // it moves the cursor down a line.
  void Asked(const DeviceJob&, const std::string& question) override {
    Erase();
    std::fprintf(out_, "%s\n", question.c_str());
    std::fflush(out_);
    asking_ = true;
  }
  void Answered(const DeviceJob&) override {
    asking_ = false;
    Draw(true);
  }
  void End(const std::vector<DeviceJob>& jobs, int) override {
    Erase();
    std::fprintf(out_, "\n%s", FormatTable(SummaryRows(jobs)).c_str());
    std::fflush(out_);
  }

 private:
  // Asked anew at each redraw, so a resized window is followed. A failed query or a width of 20 or
  // less falls back to 80 columns.
  int Width() const {
    winsize size{};
    if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col;
    return 80;
  }
  int Height() const {
    winsize size{};
    if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_row > 4) return size.ws_row;
    return 24;
  }

  void Erase() {
    // Moves up one row and clears it for each row drawn last time. This works only while drawn_
    // equals the rows really used on the screen, which the limits in Draw see to.
    for (int i = 0; i < drawn_; ++i) std::fputs("\033[1A\033[2K", out_);
    std::fputs("\r", out_);
    drawn_ = 0;
  }

  // Removes the live lines, prints the lasting line in their place and draws them again below it.
  // The forced redraw skips the time limit; without it the live lines could be missing until a
  // later change.
  void Above(const std::string& line) {
    Erase();
    std::fprintf(out_, "%s\n", line.c_str());
    Draw(true);
  }

  void Draw(bool now) {
    if (asking_) return;
    const auto at = SteadyClock::now();
    if (!now && at - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = at;
    Erase();
    if (jobs_ == nullptr) return;
    const int width = Width();
    const int room = std::max(1, Height() - 2);
    int waiting = 0;
    int done = 0;
    int shown = 0;
    int running = 0;
    for (const DeviceJob& job : *jobs_) {
      if (job.outcome == JobOutcome::kWaiting) {
        ++waiting;
      } else if (job.outcome != JobOutcome::kRunning) {
        ++done;
      } else {
        ++running;
        if (shown >= room) continue;
        char percent[8] = {};
        std::snprintf(percent, sizeof percent, "%3d%%", job.progress);
        std::string label = Label(job);
        label.resize(std::max<std::size_t>(label.size(), 15), ' ');
        std::string line =
            label + " " + percent + "  " + (job.status.empty() ? job.step : job.status);
        if (static_cast<int>(line.size()) >= width)
          line.resize(static_cast<std::size_t>(width - 1));
        std::fprintf(out_, "%s\n", line.c_str());
        ++shown;
      }
    }
    std::fprintf(out_, "%d running, %d waiting, %d done\n", running, waiting, done);
    drawn_ = shown + 1;
    std::fflush(out_);
  }

  std::FILE* out_;
  const std::vector<DeviceJob>* jobs_ = nullptr;
  int drawn_ = 0;
  bool asking_ = false;
  SteadyClock::time_point lastDraw_{};
};

// ---- One JSON object per line.

// Every line of a device names it and the adapter its run goes through.
json DeviceObject(const DeviceJob& job) {
  return {{"address", Label(job)},
          {"mac", MacKnown(job.record) ? json(MacText(job.record.mac)) : json(nullptr)},
          {"adapter", job.adapterName.empty() ? json(nullptr) : json(job.adapterName)},
          {"adapter_address", job.adapter != 0 ? json(AddressText(job.adapter)) : json(nullptr)}};
}

class JsonReport : public Report {
 public:
  explicit JsonReport(std::FILE* out) : out_(out) {}
  void Begin(const std::vector<DeviceJob>&) override {}
  void Changed(const DeviceJob& job) override {
    if (const std::optional<std::string> line = steps_[&job].Take(job)) WriteStep(job, *line);
  }
  void Said(const DeviceJob& job, const std::string& message) override {
    Flush(job);
    json line = DeviceObject(job);
    line["type"] = "message";
    line["text"] = message;
    Write(line);
  }
  void Finished(const DeviceJob& job) override {
    Flush(job);
    json line = DeviceObject(job);
    line["type"] = "outcome";
    line["outcome"] = JobOutcomeName(job.outcome);
    const std::string before = VersionShown(job.record);
    line["version_before"] = before.empty() ? json(nullptr) : json(before);
    line["version_after"] = job.versionAfter.empty() ? json(nullptr) : json(job.versionAfter);
    if (job.outcome == JobOutcome::kLeftOut) line["reason"] = LeftOutRow(job.leftOut).name;
    line["messages"] = job.messages;
    line["now_at"] = job.addressAfter != 0 ? json(AddressText(job.addressAfter)) : json(nullptr);
    line["same_mac_at"] =
        job.sameMacAt != 0 ? json::array({AddressText(job.sameMacAt)}) : json::array();
    if (!job.reason.empty()) line["reason"] = job.reason;
    Write(line);
  }
  void Note(const std::string& text) override { Write({{"type", "note"}, {"text", text}}); }
  void Asked(const DeviceJob& job, const std::string& question) override {
    Flush(job);
    json line = DeviceObject(job);
    line["type"] = "question";
    line["text"] = question;
    Write(line);
    AskOnTerminal(question);
  }
  void Answered(const DeviceJob&) override {}
  void End(const std::vector<DeviceJob>& jobs, int exitCode) override {
    json counts = json::object();
    for (const DeviceJob& job : jobs) {
      const std::string name = JobOutcomeName(job.outcome);
      counts[name] = counts.value(name, 0) + 1;
    }
    Write({{"type", "summary"},
           {"devices", jobs.size()},
           {"carried_version", CarriedVersion()},
           {"outcomes", counts},
           {"exit_code", exitCode}});
  }

 private:
  void Write(const json& line) {
    std::fprintf(out_, "%s\n", line.dump().c_str());
    // Flushed after each object, so a program reading from a pipe gets it at once.
    std::fflush(out_);
  }
  void Flush(const DeviceJob& job) {
    if (const std::optional<std::string> line = steps_[&job].Flush()) WriteStep(job, *line);
  }
  // The line is "Step: status" or "Step".
  void WriteStep(const DeviceJob& job, const std::string& text) {
    json line = DeviceObject(job);
    line["type"] = "step";
    // Splits at the first ": ", so "A: b: c" gives step "A" and status "b: c". Step names must
    // therefore not contain that pair. Without it, substr up to npos takes the whole text and the
    // status is empty.
    const std::size_t colon = text.find(": ");
    line["step"] = text.substr(0, colon);
    line["status"] = colon == std::string::npos ? "" : text.substr(colon + 2);
    Write(line);
  }

  std::FILE* out_;
  std::map<const DeviceJob*, Steps> steps_;
};

}  // namespace

std::string MacText(const unsigned char* mac) {
  // Six pairs of digits and five colons make 17 characters, plus the terminator.
  char text[18] = {};
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

std::string AddressText(std::uint32_t address) {
  char text[kDottedAddressCapacity] = {};
  FormatDottedAddress(address, text, sizeof text);
  return text;
}

std::string VersionShown(const DeviceRecord& record) {
  const VersionParts parts = ReadVersion(record.versionText, 1);
  // Empty is the agreed sign for an unknown version; callers turn it into null or "unknown".
  if (IsUnknownVersion(parts)) return {};
  char text[48] = {};
  FormatVersion(parts, text, sizeof text);
  return text;
}

std::string CarriedVersion() {
  char text[48] = {};
  FormatVersion(ReadVersion(g_carriedImage.primaryVersion, 0), text, sizeof text);
  return text;
}

const char* VerdictName(VersionStatus status) {
  switch (status) {
    case VersionDeviceOlder:
      return "older";
    case VersionSame:
      return "same";
    case VersionDeviceNewer:
      return "newer";
    case VersionUnknown:
      break;
  }
  return "unknown";
}

// Two passes: the first finds the widest cell of each column, the second pads to it. A column of
// 17-character MAC addresses puts 17 - 3 + 2 = 16 spaces after the heading "MAC".
std::string FormatTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    widths.resize(std::max(widths.size(), row.size()), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // The last cell of a row gets no padding, so lines carry no trailing spaces.
      if (i + 1 < row.size()) line.append(widths[i] - row[i].size() + 2, ' ');
    }
    text += line + "\n";
  }
  return text;
}

// The caller owns the report, while the stream stays the caller's too: the reports write to it and
// never close it.
std::unique_ptr<Report> Report::Make(OutputForm form, std::FILE* out) {
  switch (form) {
    case OutputForm::kLive:
      return std::make_unique<LiveReport>(out);
    case OutputForm::kJson:
      return std::make_unique<JsonReport>(out);
    case OutputForm::kPlain:
      break;
  }
  return std::make_unique<PlainReport>(out);
}

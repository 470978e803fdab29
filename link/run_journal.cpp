#include "link/run_journal.h"

#include <cstdarg>
#include <cstdio>

#include "platform/clock.h"

namespace {

constexpr std::size_t kRequestLineCapacity = 80;

}  // namespace

void RunJournal::AddLine(std::string line) {
  if (lines_.size() < static_cast<std::size_t>(kJournalMaxLines)) {
    lines_.push_back(std::move(line));
  } else if (!full_) {
    full_ = true;
    lines_.back() = "(further lines left out)";
  }
}

std::string RunJournal::Stamp() const {
  const std::int64_t elapsed = MonotonicMicroseconds() - start_;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%7.1f s  ", static_cast<double>(elapsed) / 1e6);
  return stamp;
}

void RunJournal::Start(const char* what) {
  const std::string clock = LocalDateTimeText(WallClockSeconds());
  std::lock_guard lock(mutex_);
  lines_.clear();
  full_ = false;
  start_ = MonotonicMicroseconds();
  AddLine(Stamp() + (what != nullptr ? what : "") + ", " + clock);
}

void RunJournal::Note(const char* format, ...) {
  char line[kJournalLineCapacity];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  std::lock_guard lock(mutex_);
  AddLine(Stamp() + line);
}

void RunJournal::Request(std::uint32_t addressNet, const char* request, const char* outcome) {
  // Only the request line: the body of a form may hold the password.
  std::string first = request != nullptr ? request : "";
  first = first.substr(0, first.find("\r\n")).substr(0, kRequestLineCapacity);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&addressNet);
  Note("%s to %u.%u.%u.%u: %s", first.c_str(), bytes[0], bytes[1], bytes[2], bytes[3],
       outcome != nullptr ? outcome : "");
}

std::string RunJournal::Text() const {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

void RunJournal::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
  full_ = false;
}

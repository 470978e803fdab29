/*
 * Keeps the run's notes as a list of time-stamped lines in memory. JournalRequest shortens a
 * request and passes it to JournalNote, which formats the line and appends it through AddLine. One
 * mutex guards the lines, the start time and the full flag.
 */
#include "link/run_journal.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace {

constexpr std::size_t kRequestLineCapacity = 80;

std::mutex g_journalMutex;
std::vector<std::string> g_journalLines;
std::int64_t g_journalStart = 0;  // monotonic microseconds
bool g_journalFull = false;

// The caller holds g_journalMutex, here and in Stamp; neither locks it, as the mutex is not
// recursive.
void AddLine(std::string line) {
  if (g_journalLines.size() < static_cast<std::size_t>(kJournalMaxLines)) {
    g_journalLines.push_back(std::move(line));
  } else if (!g_journalFull) {
    g_journalFull = true;
    // With 1000 lines stored, the next one overwrites the 1000th with this notice, and later ones
    // are dropped.
    g_journalLines.back() = "(further lines left out)";
  }
}

std::string Stamp() {
  const std::int64_t elapsed = MonotonicMicroseconds() - g_journalStart;
  char stamp[32];
  // The width of 7 lines up the times: 1500000 microseconds print as "1.5 s" behind four spaces.
  std::snprintf(stamp, sizeof stamp, "%7.1f s  ", static_cast<double>(elapsed) / 1e6);
  return stamp;
}

}  // namespace

void JournalStart(const char* what) {
  const std::string clock = LocalDateTimeText(WallClockSeconds());
  std::lock_guard lock(g_journalMutex);
  g_journalLines.clear();
  g_journalFull = false;
  g_journalStart = MonotonicMicroseconds();
  AddLine(Stamp() + (what != nullptr ? what : "") + ", " + clock);
}

void JournalNote(const char* format, ...) {
  char line[kJournalLineCapacity];
  va_list arguments;
  va_start(arguments, format);
  // Cuts the text to 239 characters; the stamp is added afterwards and does not count.
  std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  std::lock_guard lock(g_journalMutex);
  AddLine(Stamp() + line);
}

void JournalRequest(std::uint32_t addressNet, const char* request, const char* outcome) {
  // Only the request line: the body of a form may hold the password.
  std::string first = request != nullptr ? request : "";
  first = first.substr(0, first.find("\r\n")).substr(0, kRequestLineCapacity);
  // Network byte order puts the first octet first in memory, so reading byte by byte prints the
  // dotted address on any host.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&addressNet);
  JournalNote("%s to %u.%u.%u.%u: %s", first.c_str(), bytes[0], bytes[1], bytes[2], bytes[3],
              outcome != nullptr ? outcome : "");
}

std::string JournalText() {
  std::lock_guard lock(g_journalMutex);
  std::string text;
  for (const std::string& line : g_journalLines) {
    text += line;
    text += '\n';
  }
  return text;
}

void JournalClear() {
  std::lock_guard lock(g_journalMutex);
  g_journalLines.clear();
  g_journalFull = false;
}

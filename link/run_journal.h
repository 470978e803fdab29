// What one run did, kept in memory only, so that a failure message can offer it as details a
// helpdesk can use: each step with its time, the adapter, the device's address and MAC address,
// the versions before and after, and each request with the device's HTTP status or what became
// of it. Each run (a search, or an upgrade from its checks on) owns a journal of its own, so
// two runs never mix their lines. Nothing is written to disk, and no secret goes in: a request
// is noted by its first line only, never by its body.
//
// Safe to call from any thread: the probes of a search note their requests at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

inline constexpr int kJournalMaxLines = 1000;
inline constexpr int kJournalLineCapacity = 240;

class RunJournal {
 public:
  // Forgets what was noted and notes the start of this run, with the time of day.
  void Start(const char* what);
  // One line, printf-style, behind the time since the start; cut to kJournalLineCapacity. Lines
  // past kJournalMaxLines are dropped, and the last line says so.
  void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A request the device link made to addressNet: its first line and how it went.
  void Request(std::uint32_t addressNet, const char* request, const char* outcome);
  // The journal so far, one line each; "" before any run.
  [[nodiscard]] std::string Text() const;
  // Nothing noted.
  void Clear();

 private:
  void AddLine(std::string line);
  [[nodiscard]] std::string Stamp() const;

  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::int64_t start_ = 0;  // monotonic microseconds
  bool full_ = false;
};

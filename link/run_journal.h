// What the current run did, kept in memory only, so that a failure message can offer it as
// details a helpdesk can use: each step with its time, the adapter, the device's address and
// MAC address, the versions before and after, and each request with the device's HTTP status
// or what became of it. A run (a search, or an upgrade from its pre-flight on) starts the
// journal afresh. Nothing is written to disk, and no secret goes in: a request is noted by its
// first line only, never by its body.
//
// Safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kJournalMaxLines = 1000;
inline constexpr int kJournalLineCapacity = 240;

// Forgets the last run and notes the start of this one, with the time of day.
void JournalStart(const char* what);
// One line, printf-style, behind the time since the start; cut to kJournalLineCapacity. Lines
// past kJournalMaxLines are dropped, and the last line says so.
void JournalNote(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A request the device link made to addressNet: its first line and how it went.
void JournalRequest(std::uint32_t addressNet, const char* request, const char* outcome);
// The journal so far, one line each; "" before any run.
[[nodiscard]] std::string JournalText();
// For tests: nothing noted.
void JournalClear();

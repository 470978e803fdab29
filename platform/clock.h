// The one clock. Every pause and every socket wait of the system goes through here.
//
// Tests may run the clock faster (SetClockRate): a pause of 2000 ms then takes 2000 / rate ms
// of real time, socket time limits shrink the same way, and the wall clock runs `rate` times
// as fast (and so does the monotonic clock). The system's own figures (30 s, 2 s x 15, 1000 ms ...)
// stay as they are in the code.
#pragma once

#include <cstdint>
#include <string>

// Pause the calling thread for the given number of milliseconds.
void Sleep(std::uint32_t milliseconds);

// Wall-clock time in whole seconds since 1970.
[[nodiscard]] std::int64_t WallClockSeconds();

// A wall-clock time (seconds since 1970, as WallClockSeconds gives it) as the local date and
// time of day, "2024-05-17 14:03:09"; empty when it has no local time.
[[nodiscard]] std::string LocalDateTimeText(std::int64_t secondsSince1970);

// A clock that only moves forward, at a steady pace, whatever the computer's clock is set to;
// its zero is arbitrary. Windows measured on it are neither cut short nor stretched when the
// wall clock is changed. Under SetClockRate it runs `rate` times as fast, like the wall clock,
// and never jumps back when the rate changes.
[[nodiscard]] std::int64_t MonotonicSeconds();
// The same clock in microseconds, for waits that must end by its next whole second.
[[nodiscard]] std::int64_t MonotonicMicroseconds();

// The real duration, in microseconds, of a wait of `microseconds` on this clock.
[[nodiscard]] std::int64_t RealMicroseconds(std::int64_t microseconds);

// For tests: 1 is real time (the default), N runs the clock N times as fast.
void SetClockRate(int rate);
[[nodiscard]] int ClockRate();

// For tests: called with every Sleep's milliseconds, on the sleeping thread, before it sleeps.
using PauseObserver = void (*)(std::uint32_t milliseconds);
void SetPauseObserver(PauseObserver observer);

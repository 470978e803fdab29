/*
 * Derives the program's time from the system's steady and wall clocks. SetClockRate records a
 * starting point on each, and later readings add the steady time elapsed since then, multiplied by
 * the rate. At rate 1 the wall clock comes straight from the system, while the monotonic one still
 * counts from its starting point. Sleep shortens its pauses through RealMicroseconds.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

std::atomic<int> g_clockRate{1};
std::atomic<PauseObserver> g_pauseObserver{nullptr};

// The faster test clock starts from the real time at the moment the rate was set.
std::atomic<std::int64_t> g_rateSetAtWallMicros{0};
// While these are still zero and the rate is 1, MonotonicMicroseconds equals the plain steady
// reading.
std::atomic<std::int64_t> g_rateSetAtSteadyMicros{0};
// The monotonic clock's reading at the moment the rate was set; it goes on from there.
std::atomic<std::int64_t> g_rateSetAtMonotonicMicros{0};

std::int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t WallMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void Sleep(std::uint32_t milliseconds) {
  // Loaded once, so the pointer tested is the pointer called even if another thread changes the
  // observer.
  if (PauseObserver observer = g_pauseObserver.load(); observer != nullptr) {
    observer(milliseconds);
  }
  std::this_thread::sleep_for(
      std::chrono::microseconds(RealMicroseconds(std::int64_t{milliseconds} * 1000)));
}

std::int64_t WallClockSeconds() {
  const int rate = g_clockRate.load();
  if (rate <= 1) {
    return static_cast<std::int64_t>(std::time(nullptr));
  }
  // At rate 10, 3 real seconds after the rate was set move the wall clock on by 30.
  const std::int64_t elapsed = SteadyMicros() - g_rateSetAtSteadyMicros.load();
  return (g_rateSetAtWallMicros.load() + elapsed * rate) / 1000000;
}

std::string LocalDateTimeText(std::int64_t secondsSince1970) {
  const std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    return {};
  }
  char text[32] = "";
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
    return {};
  }
  return text;
}

std::int64_t MonotonicMicroseconds() {
  const int rate = g_clockRate.load();
  const std::int64_t elapsed = SteadyMicros() - g_rateSetAtSteadyMicros.load();
  return g_rateSetAtMonotonicMicros.load() + elapsed * rate;
}

std::int64_t MonotonicSeconds() {
  return MonotonicMicroseconds() / 1000000;
}

std::int64_t RealMicroseconds(std::int64_t microseconds) {
  const int rate = g_clockRate.load();
  // At rate 10, 2000000 becomes 200000; the division drops fractions, so a wait of 5 becomes 0.
  return rate <= 1 ? microseconds : microseconds / rate;
}

void SetClockRate(int rate) {
  // Must be read before the stores below, while the old rate and starting point still apply; that
  // is what keeps the clock from jumping.
  const std::int64_t monotonic = MonotonicMicroseconds();
  g_rateSetAtWallMicros.store(WallMicros());
  g_rateSetAtMonotonicMicros.store(monotonic);
  g_rateSetAtSteadyMicros.store(SteadyMicros());
  g_clockRate.store(rate < 1 ? 1 : rate);
}

int ClockRate() {
  return g_clockRate.load();
}

void SetPauseObserver(PauseObserver observer) {
  g_pauseObserver.store(observer);
}

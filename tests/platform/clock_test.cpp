#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// The monotonic clock runs `rate` times as fast under a test rate, and a change of the rate
// continues from where it stood instead of jumping back to the real clock.
TEST(MonotonicClock, RunsAtTheTestRateAndNeverGoesBackWhenTheRateChanges) {
  SetClockRate(10);
  const std::int64_t start = MonotonicMicroseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::int64_t fast = MonotonicMicroseconds();
  EXPECT_GE(fast - start, 2000000);  // 200 ms of real time are 2 s on the clock
  EXPECT_LT(fast - start, 3500000);
  EXPECT_EQ(MonotonicSeconds(), MonotonicMicroseconds() / 1000000);

  SetClockRate(1);
  const std::int64_t real = MonotonicMicroseconds();
  EXPECT_GE(real, fast);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::int64_t later = MonotonicMicroseconds();
  EXPECT_GE(later - real, 50000);
  EXPECT_LT(later - real, 500000);
}

}  // namespace

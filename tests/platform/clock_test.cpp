#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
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

// Sets the local time zone (a POSIX TZ rule, which needs no zone files) for its lifetime and
// puts back the one before.
class LocalZone {
 public:
  explicit LocalZone(const char* rule) {
    if (const char* before = std::getenv("TZ"); before != nullptr) before_ = before;
    setenv("TZ", rule, 1);
    tzset();
  }
  ~LocalZone() {
    if (before_) {
      setenv("TZ", before_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  std::optional<std::string> before_;
};

struct LocalTimeCase {
  const char* name;
  const char* zone;
  std::int64_t seconds;
  const char* text;
};

TEST(LocalDateTimeText, GivesTheLocalDateAndTimeOfDayToTheSecond) {
  const LocalTimeCase cases[] = {
      {"the start of 1970 in UTC", "UTC0", 0, "1970-01-01 00:00:00"},
      {"an afternoon in UTC", "UTC0", 1715954589, "2024-05-17 14:03:09"},
      {"the same moment two hours east", "VQT-2", 1715954589, "2024-05-17 16:03:09"},
      {"a moment that is the day before five hours west", "VQT5", 1715920000,
       "2024-05-16 23:26:40"},
  };
  for (const LocalTimeCase& c : cases) {
    LocalZone zone(c.zone);
    EXPECT_EQ(LocalDateTimeText(c.seconds), c.text) << c.name;
  }
}

}  // namespace

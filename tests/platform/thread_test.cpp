#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Many jobs, a few at a time: every job runs once, never more than the bound at the same time,
// and each end is told once, on the calling thread.
TEST(JobsConcurrently, RunEachJobOnceWithinTheBoundAndTellEachEndOnTheCallingThread) {
  constexpr int kJobs = 40;
  constexpr int kAtOnce = 6;
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::vector<std::atomic<int>> runs(kJobs);
  std::vector<int> told(kJobs, 0);
  int toldElsewhere = 0;
  const std::thread::id caller = std::this_thread::get_id();

  RunJobsConcurrently(
      kJobs, kAtOnce,
      [&](int job) {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        ++runs[static_cast<std::size_t>(job)];
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --running;
      },
      [&](int job) {
        ++told[static_cast<std::size_t>(job)];
        if (std::this_thread::get_id() != caller) ++toldElsewhere;
      });

  EXPECT_LE(most.load(), kAtOnce);
  EXPECT_GT(most.load(), 1) << "the jobs ran one after another";
  for (int job = 0; job < kJobs; ++job) {
    EXPECT_EQ(runs[static_cast<std::size_t>(job)].load(), 1) << job;
    EXPECT_EQ(told[static_cast<std::size_t>(job)], 1) << job;
  }
  EXPECT_EQ(toldElsewhere, 0);
}

}  // namespace

#include "platform/thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> g_workerStartFails{false};

// What the threads of one group share with the thread that waits for them.
struct JobGroup {
  JobGroup(const std::function<void(int)>& body, int jobs) : job(body), count(jobs) {}
  const std::function<void(int)>& job;
  const int count;
  std::atomic<int> next{0};  // the number of the next job to start
  std::mutex lock;
  std::condition_variable jobEnded;
  std::deque<int> ended;  // jobs that returned and whose end has not been told yet
};

// One thread of a group: takes the next job until none is left.
void RunGroupThread(JobGroup* group) {
  for (int i = group->next++; i < group->count; i = group->next++) {
    group->job(i);
    {
      std::lock_guard held(group->lock);
      group->ended.push_back(i);
    }
    group->jobEnded.notify_one();
  }
}

}  // namespace

int StartWorkerThread(void (*body)(void* parameter), void* parameter) {
  if (body == nullptr || g_workerStartFails) {
    return -1;
  }
  try {
    std::thread(body, parameter).detach();
  } catch (const std::system_error&) {
    // The std::thread constructor throws when the system refuses a thread.
    return -1;
  }
  return 0;
}

void SetWorkerStartFailsForTesting(bool fails) {
  g_workerStartFails = fails;
}

void RunJobsConcurrently(int count, int maxAtOnce, const std::function<void(int job)>& job,
                         const std::function<void(int job)>& ended) {
  if (count <= 0) {
    return;
  }
  JobGroup group(job, count);
  std::vector<std::thread> threads;
  const int wanted = std::clamp(maxAtOnce, 1, count);
  threads.reserve(static_cast<std::size_t>(wanted));
  for (int t = 0; t < wanted; ++t) {
    try {
      threads.emplace_back(RunGroupThread, &group);
    } catch (const std::system_error&) {
      // The threads started take every job; without any, the caller runs them.
      break;
    }
  }
  if (threads.empty()) {
    for (int i = 0; i < count; ++i) {
      job(i);
      if (ended) ended(i);
    }
    return;
  }
  for (int told = 0; told < count; ++told) {
    int i = 0;
    {
      std::unique_lock held(group.lock);
      group.jobEnded.wait(held, [&group] { return !group.ended.empty(); });
      i = group.ended.front();
      group.ended.pop_front();
    }
    if (ended) ended(i);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

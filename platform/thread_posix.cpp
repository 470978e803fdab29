/*
 * Starts detached std::thread workers and reports a failed start as -1, a result that an atomic
 * test switch can also force.
 */
#include "platform/thread.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace {

std::atomic<bool> g_workerStartFails{false};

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

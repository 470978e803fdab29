#include "platform/thread.h"

#include <system_error>
#include <thread>

int StartWorkerThread(void (*body)(void* parameter), void* parameter) {
  if (body == nullptr) {
    return -1;
  }
  try {
    std::thread(body, parameter).detach();
  } catch (const std::system_error&) {
    return -1;
  }
  return 0;
}

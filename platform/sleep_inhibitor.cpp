#include "platform/sleep_inhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

#include "platform/clock.h"
#include "platform/program_info.h"

namespace {

// The lock's descriptor, -1 while none is held. Only the upgrade worker takes and gives it.
int g_sleepInhibitorFd = -1;

struct InhibitCall {
  bool answered = false;
  int fd = -1;
};

// The login manager's answer: a descriptor of our own, or nothing on an error (which is also
// what the bus makes of a timeout or a lost connection).
int OnInhibitAnswer(sd_bus_message* answer, void* userdata, sd_bus_error* /*error*/) {
  auto* call = static_cast<InhibitCall*>(userdata);
  call->answered = true;
  int fd = -1;
  if (sd_bus_message_is_method_error(answer, nullptr) == 0 &&
      sd_bus_message_read(answer, "h", &fd) > 0) {
    // The message owns its descriptor and closes it when it goes.
    call->fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  }
  return 0;
}

std::int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct BusGuard {
  sd_bus* bus = nullptr;
  sd_bus_message* call = nullptr;
  sd_bus_slot* slot = nullptr;
  ~BusGuard() {
    sd_bus_slot_unref(slot);
    sd_bus_message_unref(call);
    sd_bus_close_unref(bus);
  }
};

}  // namespace

int AcquireSleepInhibitor() {
  if (g_sleepInhibitorFd >= 0) {
    return 0;
  }
  BusGuard guard;
  if (sd_bus_open_system(&guard.bus) < 0) {
    return -1;
  }
  if (sd_bus_message_new_method_call(guard.bus, &guard.call, "org.freedesktop.login1",
                                     "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                     "Inhibit") < 0 ||
      sd_bus_message_append(guard.call, "ssss", "sleep", ProgramName(), kSleepInhibitorReason,
                            "block") < 0) {
    return -1;
  }
  // One time limit covers everything, since the bus's own waits for the authentication and
  // its greeting are far longer: the loop below, not a blocking call, does the waiting.
  const std::int64_t limit =
      RealMicroseconds(std::int64_t{kSleepInhibitorTimeoutSeconds} * 1000000);
  InhibitCall call;
  if (sd_bus_call_async(guard.bus, &guard.slot, guard.call, OnInhibitAnswer, &call,
                        static_cast<std::uint64_t>(limit)) < 0) {
    return -1;
  }
  const std::int64_t deadline = SteadyMicros() + limit;
  while (!call.answered) {
    const int processed = sd_bus_process(guard.bus, nullptr);
    if (processed < 0) {
      break;
    }
    if (processed > 0) {
      continue;
    }
    const std::int64_t left = deadline - SteadyMicros();
    if (left <= 0 || sd_bus_wait(guard.bus, static_cast<std::uint64_t>(left)) < 0) {
      break;
    }
  }
  if (call.fd < 0) {
    return -1;
  }
  g_sleepInhibitorFd = call.fd;
  return 0;
}

void ReleaseSleepInhibitor() {
  if (g_sleepInhibitorFd >= 0) {
    close(g_sleepInhibitorFd);
    g_sleepInhibitorFd = -1;
  }
}

int SleepInhibitorHeld() {
  return g_sleepInhibitorFd >= 0 ? 1 : 0;
}

#include "platform/sleep_inhibitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "platform/clock.h"
#include "platform/program_info.h"
#include "platform/system_bus.h"
#include "platform/translation.h"

namespace {

// The lock's descriptor, -1 while none is held. Only the upgrade worker takes and gives it.
int g_sleepInhibitorFd = -1;

}  // namespace

int AcquireSleepInhibitor() {
  if (g_sleepInhibitorFd >= 0) {
    return 0;
  }
  SystemBusSession session(RealMicroseconds(std::int64_t{kSleepInhibitorTimeoutSeconds} * 1000000));
  if (!session.Open()) {
    return -1;
  }
  sd_bus_message* call = session.NewCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", "Inhibit");
  // The login manager shows the reason to the user as it is given, so it goes in the user's
  // language.
  if (call == nullptr || sd_bus_message_append(call, "ssss", "sleep", ProgramName(),
                                               Translate(kSleepInhibitorReason), "block") < 0) {
    sd_bus_message_unref(call);
    return -1;
  }
  // The login manager's answer: a descriptor of our own, or nothing on an error (which is
  // also what the bus makes of a timeout or a lost connection).
  int lock = -1;
  (void)session.Call(call, [&lock](sd_bus_message* answer) {
    int fd = -1;
    if (sd_bus_message_is_method_error(answer, nullptr) == 0 &&
        sd_bus_message_read(answer, "h", &fd) > 0) {
      // The message owns its descriptor and closes it when it goes.
      lock = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
  });
  if (lock < 0) {
    return -1;
  }
  g_sleepInhibitorFd = lock;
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

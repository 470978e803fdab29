// A stand-in for the login manager on a private system bus (DBUS_SYSTEM_BUS_ADDRESS), for the
// sleep inhibitor's tests. It owns org.freedesktop.login1 and answers Manager.Inhibit the way
// the argument says:
//   grant   hands out a lock: the write end of a pipe whose read end it keeps;
//   refuse  answers with an access-denied error;
//   silent  never answers.
// It reports on standard output, one line each:
//   "ready" once it owns the name;
//   "inhibit<TAB>what<TAB>who<TAB>why<TAB>mode" for every call;
//   "released" when every copy of a lock it handed out has been closed.
#include <fcntl.h>
#include <sys/epoll.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

enum class Mode { kGrant, kRefuse, kSilent };

Mode g_mode = Mode::kGrant;
sd_event* g_event = nullptr;
// Calls left unanswered in silent mode, kept so the bus does not answer them either.
sd_bus_message* g_unanswered[16] = {};
int g_unansweredCount = 0;

void Report(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int OnLockEvent(sd_event_source* source, int fd, std::uint32_t /*events*/, void* /*userdata*/) {
  char byte;
  if (read(fd, &byte, 1) > 0) {
    return 0;
  }
  Report("released");
  sd_event_source_set_enabled(source, SD_EVENT_OFF);
  close(fd);
  return 0;
}

int OnInhibit(sd_bus_message* call, void* /*userdata*/, sd_bus_error* error) {
  const char* what = nullptr;
  const char* who = nullptr;
  const char* why = nullptr;
  const char* mode = nullptr;
  const int read = sd_bus_message_read(call, "ssss", &what, &who, &why, &mode);
  if (read < 0) {
    return read;
  }
  char line[1024];
  std::snprintf(line, sizeof line, "inhibit\t%s\t%s\t%s\t%s", what, who, why, mode);
  Report(line);
  switch (g_mode) {
    case Mode::kRefuse:
      return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "Not allowed here.");
    case Mode::kSilent:
      if (g_unansweredCount < 16) {
        g_unanswered[g_unansweredCount++] = sd_bus_message_ref(call);
      }
      return 1;
    case Mode::kGrant:
      break;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    return -errno;
  }
  const int replied = sd_bus_reply_method_return(call, "h", ends[1]);
  close(ends[1]);
  if (replied < 0) {
    close(ends[0]);
    return replied;
  }
  return sd_event_add_io(g_event, nullptr, ends[0], EPOLLIN, OnLockEvent, nullptr);
}

const sd_bus_vtable kManagerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", OnInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s grant|refuse|silent\n", argv[0]);
    return 2;
  }
  if (std::strcmp(argv[1], "refuse") == 0) {
    g_mode = Mode::kRefuse;
  } else if (std::strcmp(argv[1], "silent") == 0) {
    g_mode = Mode::kSilent;
  }
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0 || sd_event_default(&g_event) < 0 ||
      sd_bus_attach_event(bus, g_event, 0) < 0 ||
      sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", kManagerVtable, nullptr) < 0 ||
      sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0) {
    std::fprintf(stderr, "%s: cannot serve on the system bus\n", argv[0]);
    return 1;
  }
  Report("ready");
  return sd_event_loop(g_event) < 0 ? 1 : 0;
}

// A stand-in for the service manager on a private system bus (DBUS_SYSTEM_BUS_ADDRESS), for the
// firewall probe's tests. It owns org.freedesktop.systemd1 and knows the units its arguments
// name, each as UNIT=STATE ("firewalld.service=active"): Manager.GetUnit gives a known unit's
// object, whose ActiveState property is that state, and answers any other unit with the
// service manager's "no such unit" error. With the argument "silent" it never answers.
// It prints "ready" once it owns the name.
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Unit {
  std::string name;
  std::string state;
  std::string path;
};

std::vector<Unit> g_units;
bool g_silent = false;
std::vector<sd_bus_message*> g_unanswered;

int OnGetUnit(sd_bus_message* call, void* /*userdata*/, sd_bus_error* error) {
  const char* name = nullptr;
  const int read = sd_bus_message_read(call, "s", &name);
  if (read < 0) {
    return read;
  }
  if (g_silent) {
    g_unanswered.push_back(sd_bus_message_ref(call));
    return 1;
  }
  for (const Unit& unit : g_units) {
    if (unit.name == name) {
      return sd_bus_reply_method_return(call, "o", unit.path.c_str());
    }
  }
  return sd_bus_error_setf(error, "org.freedesktop.systemd1.NoSuchUnit", "Unit %s not loaded.",
                           name);
}

int GetActiveState(sd_bus* /*bus*/, const char* /*path*/, const char* /*interface*/,
                   const char* /*property*/, sd_bus_message* reply, void* userdata,
                   sd_bus_error* /*error*/) {
  return sd_bus_message_append(reply, "s", static_cast<Unit*>(userdata)->state.c_str());
}

const sd_bus_vtable kManagerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetUnit", "s", "o", OnGetUnit, SD_BUS_VTABLE_UNPRIVILEGED), SD_BUS_VTABLE_END};

const sd_bus_vtable kUnitVtable[] = {SD_BUS_VTABLE_START(0),
                                     SD_BUS_PROPERTY("ActiveState", "s", GetActiveState, 0, 0),
                                     SD_BUS_VTABLE_END};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "silent") == 0) {
      g_silent = true;
      continue;
    }
    const char* equals = std::strchr(argv[i], '=');
    if (equals == nullptr) {
      std::fprintf(stderr, "usage: %s [silent] [UNIT=STATE ...]\n", argv[0]);
      return 2;
    }
    g_units.push_back({std::string(argv[i], static_cast<std::size_t>(equals - argv[i])), equals + 1,
                       "/org/freedesktop/systemd1/unit/u" + std::to_string(i)});
  }
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0 ||
      sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/systemd1",
                               "org.freedesktop.systemd1.Manager", kManagerVtable, nullptr) < 0) {
    std::fprintf(stderr, "%s: cannot serve on the system bus\n", argv[0]);
    return 1;
  }
  for (Unit& unit : g_units) {
    if (sd_bus_add_object_vtable(bus, nullptr, unit.path.c_str(), "org.freedesktop.systemd1.Unit",
                                 kUnitVtable, &unit) < 0) {
      return 1;
    }
  }
  if (sd_bus_request_name(bus, "org.freedesktop.systemd1", 0) < 0) {
    std::fprintf(stderr, "%s: cannot own the service manager's name\n", argv[0]);
    return 1;
  }
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    const int processed = sd_bus_process(bus, nullptr);
    if (processed < 0) {
      return 1;
    }
    if (processed == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) {
      return 1;
    }
  }
}

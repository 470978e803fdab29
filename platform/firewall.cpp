/*
 * Asks systemd over the system bus which of two firewall services is active. ActiveFirewallService
 * opens one session and tries the table's units in order. For each, UnitActive makes two calls:
 * GetUnit turns the name into an object path, and Get reads that object's ActiveState. A failed
 * call or an error answer counts as not active.
 */
#include "platform/firewall.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/system_bus.h"

namespace {

constexpr char kServiceManager[] = "org.freedesktop.systemd1";
constexpr char kServiceManagerPath[] = "/org/freedesktop/systemd1";
constexpr char kManagerInterface[] = "org.freedesktop.systemd1.Manager";
constexpr char kUnitInterface[] = "org.freedesktop.systemd1.Unit";
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

struct FirewallUnit {
  const char* unit;
  FirewallService service;
};
// The order decides: when both are active, firewalld is reported.
constexpr FirewallUnit kFirewallUnits[] = {
    {"firewalld.service", FirewallService::kFirewalld},
    {"ufw.service", FirewallService::kUfw},
};

// True when the unit is loaded and its state is "active". A unit that is not loaded (not
// installed) has no object and cannot be active.
bool UnitActive(SystemBusSession& session, const char* unit) {
  sd_bus_message* getUnit =
      session.NewCall(kServiceManager, kServiceManagerPath, kManagerInterface, "GetUnit");
  if (getUnit == nullptr || sd_bus_message_append(getUnit, "s", unit) < 0) {
    // The message was not handed to Call, so it is released here; unref accepts null.
    sd_bus_message_unref(getUnit);
    return false;
  }
  std::string path;
  (void)session.Call(getUnit, [&path](sd_bus_message* answer) {
    const char* object = nullptr;
    if (sd_bus_message_is_method_error(answer, nullptr) == 0 &&
        sd_bus_message_read(answer, "o", &object) > 0 && object != nullptr) {
      // The text belongs to the answer, so it is copied for use after the callback.
      path = object;
    }
  });
  if (path.empty()) {
    return false;
  }
  sd_bus_message* get = session.NewCall(kServiceManager, path.c_str(), kPropertiesInterface, "Get");
  if (get == nullptr || sd_bus_message_append(get, "ss", kUnitInterface, "ActiveState") < 0) {
    sd_bus_message_unref(get);
    return false;
  }
  bool active = false;
  (void)session.Call(get, [&active](sd_bus_message* answer) {
    const char* state = nullptr;
    // The property arrives wrapped in a variant, which must be entered before its string can be
    // read.
    if (sd_bus_message_is_method_error(answer, nullptr) == 0 &&
        sd_bus_message_enter_container(answer, 'v', "s") > 0 &&
        sd_bus_message_read(answer, "s", &state) > 0 && state != nullptr) {
      // Other states, such as "activating", do not count.
      active = std::strcmp(state, "active") == 0;
    }
  });
  return active;
}

}  // namespace

FirewallService ActiveFirewallService() {
  // The limit follows the program's clock: at rate 10, the 2 seconds become 200000 real
  // microseconds.
  SystemBusSession session(RealMicroseconds(std::int64_t{kFirewallQueryTimeoutSeconds} * 1000000));
  if (!session.Open()) {
    return FirewallService::kNone;
  }
  for (const FirewallUnit& entry : kFirewallUnits) {
    if (UnitActive(session, entry.unit)) {
      return entry.service;
    }
  }
  return FirewallService::kNone;
}

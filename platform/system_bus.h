// One short conversation with the system bus, for the platform's own callers (the sleep
// inhibitor, the firewall probe): the bus that DBUS_SYSTEM_BUS_ADDRESS names, else the
// machine's own. Every wait of the conversation (connecting, authenticating, each answer)
// shares one deadline, since the bus's own waits are far longer than a window may stand still.
#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>

class SystemBusSession {
 public:
  // limitMicroseconds: real time for the whole conversation.
  explicit SystemBusSession(std::int64_t limitMicroseconds);
  ~SystemBusSession();
  SystemBusSession(const SystemBusSession&) = delete;
  SystemBusSession& operator=(const SystemBusSession&) = delete;

  // False when the bus cannot be opened.
  [[nodiscard]] bool Open();
  // A new method call on the open bus, or null.
  [[nodiscard]] sd_bus_message* NewCall(const char* destination, const char* path,
                                        const char* interface, const char* member);
  // Sends the call (which it takes over) and waits for its answer until the deadline.
  // onAnswer sees the answer, an error answer included; false when none came in time.
  [[nodiscard]] bool Call(sd_bus_message* call,
                          const std::function<void(sd_bus_message*)>& onAnswer);

 private:
  sd_bus* bus_ = nullptr;
  std::int64_t deadline_ = 0;  // steady clock, microseconds
};

#include "platform/firewall.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/system_bus.h"

namespace {

constexpr char kServiceManager[] = "org.freedesktop.systemd1";
constexpr char kServiceManagerPath[] = "/org/freedesktop/systemd1";
constexpr char kManagerInterface[] = "org.freedesktop.systemd1.Manager";
constexpr char kUnitInterface[] = "org.freedesktop.systemd1.Unit";
constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

constexpr char kFirewalldUnit[] = "firewalld.service";
constexpr char kEnabledKey[] = "ENABLED=";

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

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool EqualsNoCase(const char* text, std::size_t length, const char* word) {
  if (std::strlen(word) != length) {
    return false;
  }
  for (std::size_t i = 0; i < length; ++i) {
    const char a =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (a != word[i]) {
      return false;
    }
  }
  return true;
}

// The first kUfwConfigurationMaxBytes of the file; false when it cannot be opened or read.
bool ReadConfiguration(const char* path, std::vector<char>* text) {
  const int file = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file < 0) {
    return false;
  }
  text->resize(kUfwConfigurationMaxBytes);
  std::size_t have = 0;
  bool read = true;
  while (have < text->size()) {
    const ssize_t got = ::read(file, text->data() + have, text->size() - have);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      read = false;
      break;
    }
    if (got == 0) {
      break;
    }
    have += static_cast<std::size_t>(got);
  }
  ::close(file);
  text->resize(have);
  return read;
}

}  // namespace

bool UfwConfigurationEnabled(const char* text, int length) {
  bool enabled = false;
  const char* const end = text + (length > 0 ? length : 0);
  const char* line = text;
  while (line < end) {
    const char* lineEnd =
        static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
    if (lineEnd == nullptr) {
      lineEnd = end;
    }
    const char* at = line;
    while (at < lineEnd && IsBlank(*at)) {
      ++at;
    }
    const std::size_t keyLength = sizeof kEnabledKey - 1;
    if (static_cast<std::size_t>(lineEnd - at) >= keyLength &&
        std::memcmp(at, kEnabledKey, keyLength) == 0) {
      const char* value = at + keyLength;
      const char* valueEnd = lineEnd;
      while (valueEnd > value && (IsBlank(valueEnd[-1]) || valueEnd[-1] == '\r')) {
        --valueEnd;
      }
      if (valueEnd - value >= 2 && (*value == '"' || *value == '\'') && valueEnd[-1] == *value) {
        ++value;
        --valueEnd;
      }
      enabled = EqualsNoCase(value, static_cast<std::size_t>(valueEnd - value), "yes");
    }
    line = lineEnd + 1;
  }
  return enabled;
}

const char* UfwConfigurationPath() {
  const char* named = std::getenv(kUfwConfigurationVariable);
  return named != nullptr && named[0] != '\0' ? named : kUfwConfigurationPath;
}

FirewallService ActiveFirewallService(const char* ufwConfigurationPath) {
  {
    SystemBusSession session(
        RealMicroseconds(std::int64_t{kFirewallQueryTimeoutSeconds} * 1000000));
    if (session.Open() && UnitActive(session, kFirewalldUnit)) {
      return FirewallService::kFirewalld;
    }
  }
  std::vector<char> configuration;
  if (ufwConfigurationPath != nullptr && ReadConfiguration(ufwConfigurationPath, &configuration) &&
      UfwConfigurationEnabled(configuration.data(), static_cast<int>(configuration.size()))) {
    return FirewallService::kUfw;
  }
  return FirewallService::kNone;
}

#include "upgrade/password_login.h"

#include <cstring>

#include "link/device_requests.h"
#include "link/http_connection.h"
#include "platform/message_box.h"

namespace {

// The password lives only as long as the login needs it.
class PasswordWipe {
 public:
  PasswordWipe() { WipeBytes(g_password, sizeof g_password); }
  PasswordWipe(const PasswordWipe&) = delete;
  PasswordWipe& operator=(const PasswordWipe&) = delete;
  ~PasswordWipe() { WipeBytes(g_password, sizeof g_password); }
};

}  // namespace

int ConnectToDevice(std::uint32_t addressNet) {
  char password[kPasswordMaxBytes + 1] = {};
  {
    PasswordWipe wipe;
    WindowOps* owner = MessageBoxOwner();
    if (owner == nullptr || owner->PromptPassword() != MessageChoice::kOk) {
      return -1;
    }
    // The login takes its own copy, and the prompt's text goes at once: a login still waiting
    // for its device (one the user has gone back from) never touches the text of a later
    // prompt.
    std::memcpy(password, g_password, kPasswordMaxBytes);
  }
  const int result = SendDevicePasswordText(addressNet, password);
  WipeBytes(password, sizeof password);
  return result;
}

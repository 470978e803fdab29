/*
 * Runs the password prompt and the login exchange inside one scope guard that clears the shared
 * g_password buffer.
 */
#include "upgrade/password_login.h"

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
  PasswordWipe wipe;
  WindowOps* owner = MessageBoxOwner();
  // Without a message box owner there is nobody to ask, so this ends like a cancel.
  if (owner == nullptr || owner->PromptPassword() != MessageChoice::kOk) {
    return -1;
  }
  return SendDevicePassword(addressNet);
}

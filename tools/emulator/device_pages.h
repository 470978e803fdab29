// The emulated device's web interface: its pages, and the table of routes that turns one
// complete request into the response bytes and into what the request does to the device
// (a login, a reset, an upload).
#pragma once

#include <cstddef>
#include <string>

#include "tools/emulator/emulator.h"

namespace vq7310emu {

// What the device looks like at the moment of a request.
struct PageState {
  DeviceScenario scenario;       // with the address it lives at now and the banner it runs now
  bool locked = false;           // password-protected and not logged in since the last reset
  bool lastUploadRight = false;  // the last upload was well formed (see UploadLooksRight)
};

// What a route may do to the device it runs on. Called from a connection's thread.
class DeviceActions {
 public:
  virtual ~DeviceActions() = default;
  [[nodiscard]] virtual PageState State() = 0;
  // The state for a status page about to be served, which counts it (another device may take
  // the address after a number of them).
  [[nodiscard]] virtual PageState StatusPageState() { return State(); }
  virtual void Upload(UploadRecord upload) = 0;
  // `form` is "RESET=STAGE1", "RESET=NORMAL", or another "RESET=" form.
  virtual void Reset(const std::string& form) = 0;
  // True when the password is accepted.
  [[nodiscard]] virtual bool Login(const std::string& password) = 0;
  // The upload status page is about to be served.
  virtual void UploadChecked() = 0;
};

// The response to one request (all of its bytes, status line first); `total` counts every
// byte received, also past the kept ones; `summary` gets one printable line for the log.
[[nodiscard]] std::string Respond(DeviceActions& device, const std::string& request,
                                  std::size_t total, std::string* summary);

// A well-formed upload: parsed, in the field "HTTPFILE", with a file, and a body as long as
// its Content-Length.
[[nodiscard]] bool UploadLooksRight(const UploadRecord& upload);

// The banner of a device that runs an image of this version.
[[nodiscard]] std::string InstalledBanner(const std::string& version);

[[nodiscard]] std::string Printable(std::string_view text);

}  // namespace vq7310emu

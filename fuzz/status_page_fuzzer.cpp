// Arbitrary bytes as a device's status page, read by the reader the program ships.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "link/device_requests.h"
#include "link/http_connection.h"

namespace {

void ReadWithCapacity(const char* page, int length, int capacity) {
  std::vector<char> version(static_cast<std::size_t>(capacity), '\0');
  unsigned char mac[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  int passwordRequired = -1;
  int addressIsDynamic = -1;
  const int result = ReadDeviceStatusPage(page, length, version.data(), capacity, mac,
                                          &passwordRequired, &addressIsDynamic);
  // The version text always ends inside its buffer; the results are the documented values.
  if (std::memchr(version.data(), '\0', version.size()) == nullptr ||
      (result != 0 && result != -1) || (passwordRequired != 0 && passwordRequired != 1) ||
      (addressIsDynamic != 0 && addressIsDynamic != 1)) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // At most what one exchange stores, followed by a NUL, in a buffer of exactly that size so
  // that any read past the end is caught.
  const std::size_t length =
      size < static_cast<std::size_t>(kResponseBufferSize - 1) ? size : kResponseBufferSize - 1;
  std::vector<char> page(length + 1, '\0');
  if (length > 0) {
    std::memcpy(page.data(), data, length);
  }
  ReadWithCapacity(page.data(), static_cast<int>(length), 100);
  ReadWithCapacity(page.data(), static_cast<int>(length), 5);
  ReadWithCapacity(page.data(), static_cast<int>(length), 1);
  // The model cell: ends inside its buffer, printable ASCII only.
  char model[kModelNameCapacity];
  std::memset(model, 'x', sizeof model);
  ReadModelName(page.data(), static_cast<int>(length), model, sizeof model);
  const void* end = std::memchr(model, '\0', sizeof model);
  if (end == nullptr) __builtin_trap();
  for (const char* c = model; c != end; ++c) {
    if (*c < 0x20 || *c > 0x7E) __builtin_trap();
  }
  return 0;
}

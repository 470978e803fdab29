// Arbitrary bytes as a firmware banner, read by the extraction the program ships.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "discovery/device_probe.h"

namespace {

constexpr char kSentinel = '\x5A';

// The banner in a buffer of exactly its size, so that any read past it is caught.
void Extract(const std::vector<char>& banner, std::size_t length) {
  std::vector<char> destination(kRecordTextSize, kSentinel);
  const int result = ExtractBannerVersion(banner.data(), destination.data());
  if (result == -1) {
    // A failed extraction leaves the field as it was.
    for (const char c : destination) {
      if (c != kSentinel) __builtin_trap();
    }
    return;
  }
  // A version is a NUL-terminated piece of the banner, at most 15 characters.
  const char* end =
      static_cast<const char*>(std::memchr(destination.data(), '\0', kRecordTextSize));
  if (result != 0 || end == nullptr) __builtin_trap();
  const std::string_view version(destination.data(),
                                 static_cast<std::size_t>(end - destination.data()));
  const std::string_view text(banner.data(), length);
  if (text.substr(0, 4) != "RVQN" || text.find(version) == std::string_view::npos) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // As the status page reader hands it over: at most 99 characters and a NUL.
  const std::size_t length = size < kBannerBufferSize - 1 ? size : kBannerBufferSize - 1;
  std::vector<char> banner(length + 1, '\0');
  if (length > 0) std::memcpy(banner.data(), data, length);
  Extract(banner, strnlen(banner.data(), length));
  // A full buffer without a NUL is read no further than its size.
  if (size >= static_cast<std::size_t>(kBannerBufferSize)) {
    std::vector<char> full(data, data + kBannerBufferSize);
    Extract(full, strnlen(full.data(), full.size()));
  }
  return 0;
}

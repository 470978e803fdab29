// Checks a firmware image before the program carries it, at every build, and writes the copy
// that is embedded: a file that is not an image stops the build with a clear message.
//
//   check_firmware_image IMAGE COPY
//
// An image is longer than its 60-byte header, at most kImageMaxSize bytes, and holds a version
// text at offset 36: printable ASCII, ended by a NUL within 16 bytes, not empty.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "link/firmware_images.h"

namespace {

int Refuse(const char* image, const std::string& why) {
  std::fprintf(stderr, "firmware image %s: %s\n", image, why.c_str());
  return 1;
}

// Empty when the header holds no readable version text.
std::string VersionText(const std::vector<char>& bytes) {
  std::string version;
  for (int i = 0; i < kImageVersionFieldSize; ++i) {
    const char c = bytes[static_cast<std::size_t>(kImageVersionOffset + i)];
    if (c == '\0') {
      return version;
    }
    if (c < 32 || c > 126) {
      return {};
    }
    version += c;
  }
  return {};  // no NUL within the field
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IMAGE COPY\n", argv[0]);
    return 2;
  }
  const char* image = argv[1];
  // A copy from an earlier build must not outlive a refused image.
  std::remove(argv[2]);
  std::ifstream in(image, std::ios::binary | std::ios::ate);
  if (!in) {
    return Refuse(image, "cannot be read");
  }
  const std::streamoff size = in.tellg();
  if (size <= kImageHeaderSize) {
    return Refuse(image, std::to_string(size) + " bytes; a firmware image is longer than its " +
                             std::to_string(kImageHeaderSize) + "-byte header");
  }
  if (size > kImageMaxSize) {
    return Refuse(image, std::to_string(size) + " bytes; a firmware image is at most " +
                             std::to_string(kImageMaxSize) + " bytes (64 MiB)");
  }
  in.seekg(0);
  std::vector<char> bytes(static_cast<std::size_t>(size));
  if (!in.read(bytes.data(), size)) {
    return Refuse(image, "cannot be read");
  }
  const std::string version = VersionText(bytes);
  if (version.empty()) {
    return Refuse(image, "no version text (printable characters ended by a NUL) at offset " +
                             std::to_string(kImageVersionOffset));
  }

  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  if (!out.write(bytes.data(), size) || !out.flush()) {
    std::remove(argv[2]);
    return Refuse(image, std::string("cannot write the copy ") + argv[2]);
  }
  std::printf("Carrying firmware image %s (%lld bytes, version %s)\n", image,
              static_cast<long long>(size), version.c_str());
  return 0;
}

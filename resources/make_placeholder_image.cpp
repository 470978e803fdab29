// Writes the placeholder firmware image the program carries when no real image is given:
// 465352 bytes, the version text "0.3.19" NUL-terminated at offset 36 of the 60-byte header,
// NUL up to offset 51, and a fixed pseudo-random pattern everywhere else, so every build
// carries the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kImageSize = 465352;
constexpr std::size_t kVersionOffset = 36;
constexpr std::size_t kVersionFieldEnd = 52;  // NUL from the end of the text up to offset 51
constexpr char kVersion[] = "0.3.19";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  std::vector<unsigned char> image(kImageSize);
  std::uint32_t state = 0x7310A5C3u;  // xorshift32, fixed seed
  for (auto& byte : image) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<unsigned char>(state >> 24);
  }
  std::memset(image.data() + kVersionOffset, 0, kVersionFieldEnd - kVersionOffset);
  std::memcpy(image.data() + kVersionOffset, kVersion, sizeof kVersion - 1);

  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "%s: write failed\n", argv[1]);
    return 1;
  }
  return 0;
}

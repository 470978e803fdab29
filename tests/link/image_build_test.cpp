// The carried image is checked at every build: a build of the project's image target, with
// VQ7310_FIRMWARE_IMAGE naming a file that the test replaces between builds.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "link/firmware_images.h"

namespace {

namespace fs = std::filesystem;

// An image of `size` bytes whose header holds `version` at offset 36, then a NUL when `ended`.
void WriteImage(const fs::path& path, std::int64_t size, const std::string& version, bool ended) {
  std::string head(static_cast<std::size_t>(size < 64 ? size : 64), 'x');
  for (std::size_t i = 0; i < version.size() && 36 + i < head.size(); ++i) {
    head[36 + i] = version[i];
  }
  if (ended && 36 + version.size() < head.size()) head[36 + version.size()] = '\0';
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
  }
  fs::resize_file(path, static_cast<std::uintmax_t>(size));  // the rest reads as zeros
}

// Runs the command, returns its exit status and puts what it printed into *output.
int RunCommand(const std::string& command, std::string* output) {
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  output->clear();
  char piece[4096];
  std::size_t got = 0;
  while ((got = std::fread(piece, 1, sizeof piece, pipe)) > 0) output->append(piece, got);
  return pclose(pipe);
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary);
  std::ifstream y(b, std::ios::binary);
  return x && y &&
         std::string(std::istreambuf_iterator<char>(x), {}) ==
             std::string(std::istreambuf_iterator<char>(y), {});
}

struct Step {
  const char* name;
  std::int64_t size;
  std::string version;
  bool ended;
  const char* refusal;  // null: the build takes the image
};

TEST(FirmwareImageBuild, AnImageReplacedAfterConfiguringIsCheckedAtTheNextBuild) {
  char folder[] = "/tmp/vq7310-image-build-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const fs::path root = folder;
  const fs::path image = root / "firmware.bin";
  const fs::path build = root / "build";
  const fs::path copy = build / "resources" / "carried-firmware.bin";
  WriteImage(image, 100, "1.2.3", true);

  std::string output;
  const std::string configure = std::string(VQ7310_CMAKE_COMMAND) + " -S " VQ7310_SOURCE_DIR +
                                " -B " + build.string() + " -G \"" VQ7310_CMAKE_GENERATOR "\"" +
                                " -DVQ7310_FIRMWARE_IMAGE=" + image.string() +
                                " -DVQ7310_BUILD_APP=OFF -DVQ7310_BUILD_TESTS=OFF"
                                " -DVQ7310_BUILD_BENCH=OFF -DVQ7310_SANITIZE=";
  ASSERT_EQ(RunCommand(configure, &output), 0) << output;
  const std::string buildImage =
      std::string(VQ7310_CMAKE_COMMAND) + " --build " + build.string() + " --target vq7310_image";

  const Step steps[] = {
      {"the image configured with", 100, "1.2.3", true, nullptr},
      {"five bytes", 5, "", false, "5 bytes; a firmware image is longer than its 60-byte header"},
      {"one byte over the limit", kImageMaxSize + std::int64_t{1}, "1.2.3", true,
       "67108865 bytes; a firmware image is at most 67108864 bytes (64 MiB)"},
      {"exactly the limit", kImageMaxSize, "9.9.9", true, nullptr},
      {"a version text without its NUL", 100, "1234567890123456", false,
       "no version text (printable characters ended by a NUL) at offset 36"},
      {"a good image again", 200, "0.3.20", true, nullptr},
  };
  // File times have the kernel's coarse resolution: a file rewritten right after a build can
  // carry the same time as that build's outputs, and the build would see nothing new. Each
  // image gets a time clearly later than anything the builds before it made.
  const auto start = fs::file_time_type::clock::now();
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    WriteImage(image, step.size, step.version, step.ended);
    fs::last_write_time(image, start + std::chrono::seconds(10 * ++index));
    const int status = RunCommand(buildImage, &output);
    if (step.refusal == nullptr) {
      EXPECT_EQ(status, 0) << output;
      EXPECT_TRUE(SameBytes(image, copy)) << "the embedded copy differs from the image";
    } else {
      EXPECT_NE(status, 0) << output;
      EXPECT_NE(output.find(step.refusal), std::string::npos) << output;
      EXPECT_FALSE(fs::exists(copy)) << "a copy of a refused image is left to embed";
    }
  }
  fs::remove_all(root);
}

}  // namespace

// The firmware image the program carries, and its version text.
#pragma once

#include <cstdint>

struct FirmwareImage {
  const unsigned char* data = nullptr;  // read-only; null when the slot is empty
  std::int32_t size = 0;
};

inline constexpr int kImageHeaderSize = 60;
inline constexpr int kImageVersionOffset = 36;
inline constexpr int kImageVersionFieldSize = 16;
// The largest image the program carries: its size and the upload's declared length stay far
// inside their 32-bit fields.
inline constexpr std::int32_t kImageMaxSize = 64 * 1024 * 1024;
inline constexpr int kImageResourceNumber = 182;
inline constexpr char kImageResourceType[] = "K9rFirmware";

class RunSink;

// The image the program carries: loaded once at start, before any search or run, and only read
// after that. It is the one state of the device link that belongs to the whole process.
struct CarriedImage {
  FirmwareImage primary;
  FirmwareImage alternate;
  FirmwareImage secondary;
  char primaryVersion[16] = "";
  char versionText[100] = "????";
};
extern CarriedImage g_carriedImage;

[[nodiscard]] bool SlotHoldsImage(const FirmwareImage& slot);
// Loads the carried image; a failure is told to `sink` (when given) and gives -1.
[[nodiscard]] int LoadFirmwareImages(RunSink* sink = nullptr);

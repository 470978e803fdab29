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

extern FirmwareImage g_primaryImage;
extern FirmwareImage g_alternateImage;
extern FirmwareImage g_secondaryImage;
extern char g_primaryImageVersion[16];
extern char g_imageVersionText[100];

[[nodiscard]] bool SlotHoldsImage(const FirmwareImage& slot);
[[nodiscard]] int LoadFirmwareImages();

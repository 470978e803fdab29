// The firmware upload: the image as the file field of a multipart form post.
#pragma once

#include <cstdint>

class HttpConnection;
class WindowOps;

inline constexpr int kUploadPieceSize = 1024;
inline constexpr std::uint32_t kUploadClosePauseMs = 2000;

// addressNet: IPv4, network byte order. alternateImage: non-zero sends the alternate image.
[[nodiscard]] int UploadFirmware(WindowOps* window, std::uint32_t addressNet, int alternateImage);
// One file's bytes over an open connection, in pieces of kUploadPieceSize, the bar after each.
[[nodiscard]] int SendImageData(WindowOps* window, HttpConnection& connection,
                                const unsigned char* data, std::int32_t size, int fileIndex,
                                int fileCount);

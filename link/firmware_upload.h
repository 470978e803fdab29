// The firmware upload: the image as the file field of a multipart form post.
#pragma once

#include <cstdint>

struct DeviceLink;
class HttpConnection;
class RunSink;

inline constexpr int kUploadPieceSize = 1024;
inline constexpr std::uint32_t kUploadClosePauseMs = 2000;

// The upload's time limit, from its connect until the device has acknowledged the last byte,
// grows with the request: a base for the connect and the device's own pace, and the time the
// request takes at the slowest link an upload is meant to cross, 50 kbit/s (a slow link of
// 100 kbit/s takes half of it).
inline constexpr long kUploadTimeLimitBaseSeconds = 30;
inline constexpr std::int64_t kUploadSlowestLinkBytesPerSecond = 6250;
[[nodiscard]] long UploadTimeLimitSeconds(std::int64_t requestBytes);
// Between two readings of how much of the upload the device has acknowledged: at first 1 ms,
// as a near device acknowledges the rest at once, then twice as long each time up to 100 ms.
inline constexpr std::uint32_t kAcknowledgementFirstPollMs = 1;
inline constexpr std::uint32_t kAcknowledgementPollMs = 100;

// addressNet: IPv4, network byte order. alternateImage: non-zero sends the alternate image.
//
// 0 only once the device has acknowledged every byte of the request: the system may still hold
// much of the image when the last piece is handed over, so the upload then waits, within its
// time limit, until the device has them all, the status line saying so and the bar showing the
// share acknowledged. -1 on any failure: no connection, a send that failed, or a connection
// that broke off or stayed short of the last byte at the time limit; the device then did not
// receive the whole image. The journal says how many bytes the device acknowledged. The
// connection stays open kUploadClosePauseMs after that on every path, then closes.
// The status line and the bar go to link's sink.
[[nodiscard]] int UploadFirmware(const DeviceLink& link, std::uint32_t addressNet,
                                 int alternateImage);
// One file's bytes over an open connection, in pieces of kUploadPieceSize, the bar after each.
[[nodiscard]] int SendImageData(RunSink& sink, HttpConnection& connection,
                                const unsigned char* data, std::int32_t size, int fileIndex,
                                int fileCount);

#include "link/firmware_upload.h"

#include <cstdio>

#include "link/firmware_images.h"
#include "link/http_connection.h"
#include "link/link_texts.h"
#include "link/run_journal.h"
#include "platform/translation.h"
#include "platform/window_ops.h"

namespace {

// The multipart request, in the order in which it goes out. The header names the boundary;
// the delimiter lines in the body carry two more hyphens.
constexpr char kRequestHead[] =
    "POST /dummy.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n"
    "Content-Type: multipart/form-data; boundary=-------------------------7asd821738as7dasd9\r\n"
    "Content-Length: ";
constexpr char kContentLengthFormat[] = "%ld\r\n\r\n";
constexpr char kOpeningDelimiter[] = "---------------------------7asd821738as7dasd9\r\n";
constexpr char kFilePartHeader[] =
    "Content-Disposition: form-data; name=\"HTTPFILE\"; filename=\"current\"\r\n"
    "Content-Type: application/octet-stream\r\n\r\n";
// Its leading CR LF ends the image data.
constexpr char kClosingDelimiter[] = "\r\n---------------------------7asd821738as7dasd9--\r\n";

static_assert(sizeof kRequestHead - 1 == 155);
static_assert(sizeof kOpeningDelimiter - 1 == 47);
static_assert(sizeof kFilePartHeader - 1 == 111);
static_assert(sizeof kClosingDelimiter - 1 == 51);

template <std::size_t N>
int SendText(HttpConnection& connection, const char (&text)[N]) {
  return HttpSend(connection, text, static_cast<std::int32_t>(N - 1));
}

}  // namespace

namespace {

int SendUpload(WindowOps* window, std::uint32_t addressNet, int alternateImage, bool* connected) {
  // The device's answer to the post is never read: the connection stays open a while after
  // the last byte, and also after a failed connection the pause comes first.
  HttpConnection connection;
  HttpCloseOnExit closeAfterPause(connection, kUploadClosePauseMs);
  if (HttpConnect(connection, addressNet) != 0) {
    return -1;
  }
  *connected = true;

  const FirmwareImage& chosen = alternateImage != 0 ? g_alternateImage : g_primaryImage;
  const bool withFile = SlotHoldsImage(chosen);
  if (!withFile && !SlotHoldsImage(g_secondaryImage)) {
    return -1;
  }

  // The length is known before anything goes out, so the request is never buffered whole.
  long bodyLength = static_cast<long>(sizeof kOpeningDelimiter - 1 + sizeof kClosingDelimiter - 1);
  if (withFile) {
    bodyLength += static_cast<long>(sizeof kFilePartHeader - 1) + chosen.size;
  }
  char contentLength[32];
  const int contentLengthSize =
      std::snprintf(contentLength, sizeof contentLength, kContentLengthFormat, bodyLength);
  if (contentLengthSize <= 0 || contentLengthSize >= static_cast<int>(sizeof contentLength)) {
    return -1;
  }

  if (SendText(connection, kRequestHead) != 0 ||
      HttpSend(connection, contentLength, contentLengthSize) != 0 ||
      SendText(connection, kOpeningDelimiter) != 0) {
    return -1;
  }
  if (withFile) {
    if (SendText(connection, kFilePartHeader) != 0 ||
        SendImageData(window, connection, chosen.data, chosen.size, 0, 1) != 0) {
      return -1;
    }
  }
  return SendText(connection, kClosingDelimiter);
}

}  // namespace

int UploadFirmware(WindowOps* window, std::uint32_t addressNet, int alternateImage) {
  bool connected = false;
  const int result = SendUpload(window, addressNet, alternateImage, &connected);
  JournalRequest(addressNet, kRequestHead,
                 result == 0 ? "the whole image sent"
                             : (connected ? "the upload broke off" : "no connection"));
  return result;
}

int SendImageData(WindowOps* window, HttpConnection& connection, const unsigned char* data,
                  std::int32_t size, int fileIndex, int fileCount) {
  if (data == nullptr || size <= 0 || fileCount < 1) {
    return -1;
  }
  if (fileCount > 1) {
    char status[64];
    std::snprintf(status, sizeof status, Translate(kUploadFileProgressText), fileIndex + 1,
                  fileCount);
    window->SetText(Control::StatusLine, status);
  }

  const std::int64_t total = std::int64_t{size} * fileCount;
  std::int32_t sent = 0;
  while (sent < size) {
    const std::int32_t left = size - sent;
    const std::int32_t piece = left < kUploadPieceSize ? left : kUploadPieceSize;
    if (HttpSend(connection, data + sent, piece) != 0) {
      return -1;  // the bar keeps its last position
    }
    sent += piece;
    const std::int64_t position = std::int64_t{sent} * 100 / total + std::int64_t{fileIndex} * 50;
    window->SetProgress(Control::ProgressBar, static_cast<int>(position));
    // Repaint now, so the bar moves while this worker keeps sending.
    window->RepaintNow();
  }
  window->SetProgress(Control::ProgressBar, 100);
  window->RepaintNow();
  return 0;
}

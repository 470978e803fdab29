#include "link/firmware_upload.h"

#include <cstdio>
#include <string>

#include "link/device_link.h"
#include "link/firmware_images.h"
#include "link/http_connection.h"
#include "link/link_texts.h"
#include "link/run_journal.h"
#include "platform/clock.h"
#include "platform/translation.h"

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

// What became of an upload, for the journal.
struct UploadReport {
  bool connected = false;
  bool noImage = false;       // no slot held an image: nothing was sent
  bool sentWhole = false;     // every byte of the request was handed over
  bool deliveryRead = false;  // `delivery` holds the last reading
  bool timeLimitReached = false;
  HttpDelivery delivery;
  std::int64_t requestBytes = 0;
  long timeLimitSeconds = 0;
};

// Reads how far the request has reached the device into the report.
void ReadDelivery(const HttpConnection& connection, UploadReport* report) {
  HttpDelivery delivery;
  if (HttpReadDelivery(connection, &delivery) == 0) {
    report->delivery = delivery;
    report->deliveryRead = true;
  }
}

// After the last piece: waits until the device has acknowledged every byte handed over, the
// connection has ended, or the time limit is over. The status line says what is waited for;
// the bar shows the share of the request the device has acknowledged.
int WaitForAcknowledgement(RunSink& sink, HttpConnection& connection, UploadReport* report) {
  sink.Status(kUploadAcknowledgeWaitText);
  int shown = -1;
  std::uint32_t pollMs = kAcknowledgementFirstPollMs;
  for (;;) {
    ReadDelivery(connection, report);
    if (!report->deliveryRead) {
      return -1;
    }
    const HttpDelivery& delivery = report->delivery;
    const int position = delivery.handedOver > 0
                             ? static_cast<int>(delivery.acknowledged * 100 / delivery.handedOver)
                             : 0;
    if (position != shown) {
      sink.Progress(position);
      shown = position;
    }
    if (delivery.acknowledged == delivery.handedOver) {
      return 0;
    }
    const std::int64_t leftUs = connection.MicrosecondsLeft();
    if (delivery.ended || leftUs == 0) {
      report->timeLimitReached = leftUs == 0;
      return -1;
    }
    const std::int64_t leftMs = (leftUs + 999) / 1000;
    Sleep(leftMs < pollMs ? static_cast<std::uint32_t>(leftMs) : pollMs);
    pollMs = pollMs * 2 < kAcknowledgementPollMs ? pollMs * 2 : kAcknowledgementPollMs;
  }
}

int SendUpload(const DeviceLink& link, RunSink& sink, std::uint32_t addressNet, int alternateImage,
               UploadReport* report) {
  const FirmwareImage& chosen =
      alternateImage != 0 ? g_carriedImage.alternate : g_carriedImage.primary;
  const bool withFile = SlotHoldsImage(chosen);

  // The length is known before anything goes out, so the request is never buffered whole.
  long bodyLength = static_cast<long>(sizeof kOpeningDelimiter - 1 + sizeof kClosingDelimiter - 1);
  if (withFile) {
    bodyLength += static_cast<long>(sizeof kFilePartHeader - 1) + chosen.size;
  }
  char contentLength[32];
  const int contentLengthSize =
      std::snprintf(contentLength, sizeof contentLength, kContentLengthFormat, bodyLength);
  report->requestBytes =
      static_cast<std::int64_t>(sizeof kRequestHead - 1) + contentLengthSize + bodyLength;
  report->timeLimitSeconds = UploadTimeLimitSeconds(report->requestBytes);

  // The device's answer to the post is never read: the connection stays open a while after
  // the device has the last byte, and also after a failed connection the pause comes first.
  HttpConnection connection(link, report->timeLimitSeconds);
  HttpCloseOnExit closeAfterPause(connection, kUploadClosePauseMs);
  if (HttpConnect(connection, addressNet) != 0) {
    return -1;
  }
  report->connected = true;

  if (!withFile && !SlotHoldsImage(g_carriedImage.secondary)) {
    report->noImage = true;
    return -1;
  }
  if (contentLengthSize <= 0 || contentLengthSize >= static_cast<int>(sizeof contentLength)) {
    return -1;
  }

  const bool sent =
      SendText(connection, kRequestHead) == 0 &&
      HttpSend(connection, contentLength, contentLengthSize) == 0 &&
      SendText(connection, kOpeningDelimiter) == 0 &&
      (!withFile || (SendText(connection, kFilePartHeader) == 0 &&
                     SendImageData(sink, connection, chosen.data, chosen.size, 0, 1) == 0)) &&
      SendText(connection, kClosingDelimiter) == 0;
  if (!sent) {
    report->timeLimitReached = connection.TimeLimitReached();
    ReadDelivery(connection, report);
    return -1;
  }
  report->sentWhole = true;
  // Handed over is not received: only the device's acknowledgement of the last byte ends the
  // upload.
  return WaitForAcknowledgement(sink, connection, report);
}

// How the upload went, for the journal.
std::string UploadOutcome(int result, const UploadReport& report) {
  if (!report.connected) {
    return "no connection";
  }
  if (report.noImage) {
    return "no image to send; nothing was sent";
  }
  char text[200];
  const auto acknowledged = static_cast<long long>(report.delivery.acknowledged);
  const auto total = static_cast<long long>(report.requestBytes);
  if (result == 0) {
    std::snprintf(text, sizeof text, "the whole image sent; the device acknowledged all %lld bytes",
                  total);
  } else if (!report.deliveryRead) {
    std::snprintf(text, sizeof text,
                  "the upload broke off; how much the device received is unknown");
  } else {
    const char* how = !report.sentWhole ? "the upload broke off"
                                        : (report.timeLimitReached ? "the time limit was over"
                                                                   : "the connection broke off");
    std::snprintf(text, sizeof text,
                  "%s; the device acknowledged %lld of the %lld bytes (time limit %ld s)", how,
                  acknowledged, total, report.timeLimitSeconds);
  }
  return text;
}

}  // namespace

long UploadTimeLimitSeconds(std::int64_t requestBytes) {
  const std::int64_t bytes = requestBytes > 0 ? requestBytes : 0;
  return kUploadTimeLimitBaseSeconds +
         static_cast<long>((bytes + kUploadSlowestLinkBytesPerSecond - 1) /
                           kUploadSlowestLinkBytesPerSecond);
}

int UploadFirmware(const DeviceLink& link, std::uint32_t addressNet, int alternateImage) {
  SilentSink nobody;
  RunSink& sink = link.sink != nullptr ? *link.sink : nobody;
  UploadReport report;
  const int result = SendUpload(link, sink, addressNet, alternateImage, &report);
  link.NoteRequest(addressNet, kRequestHead, UploadOutcome(result, report).c_str());
  return result;
}

int SendImageData(RunSink& sink, HttpConnection& connection, const unsigned char* data,
                  std::int32_t size, int fileIndex, int fileCount) {
  if (data == nullptr || size <= 0 || fileCount < 1) {
    return -1;
  }
  if (fileCount > 1) {
    char status[64];
    std::snprintf(status, sizeof status, Translate(kUploadFileProgressText), fileIndex + 1,
                  fileCount);
    sink.Status(status);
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
    // Shown at once, so the bar moves while this worker keeps sending.
    sink.Progress(static_cast<int>(position));
  }
  sink.Progress(100);
  return 0;
}

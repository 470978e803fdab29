/*
 * Works out where a request ends in the bytes received so far, and pulls header values and an
 * uploaded file out of it. HeaderValue is the shared base: DeclaredContentLength reads through it,
 * CompleteRequestLength uses that figure to size a POST, and ParseUpload applies it to the headers
 * of a multipart part. Apart from Crc32's constant table nothing is kept between calls, so the
 * length can be asked for again whenever more bytes have arrived.
 */
#include "tools/emulator/http_request.h"

#include <array>
#include <cctype>

namespace vq7310emu {
namespace {

// The CR LF that ends the last header line plus the CR LF of the empty line itself, hence the
// steps of 2 and 4 from a match.
constexpr std::string_view kEmptyLine = "\r\n\r\n";
// A Content-Length larger than this is read as this: bounds every figure worked out from it.
constexpr std::int64_t kLargestContentLength = std::int64_t{1} << 40;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // tolower is undefined for negative values other than EOF, so bytes from 0x80 up have to pass
    // through unsigned char.
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The value of `key=` inside a header value such as `form-data; name="HTTPFILE"`, unquoted.
std::string Parameter(std::string_view value, std::string_view key) {
  std::size_t at = 0;
  while (at < value.size()) {
    std::size_t next = value.find(';', at);
    if (next == std::string_view::npos) next = value.size();
    std::string_view item = Trim(value.substr(at, next - at));
    // '=' must follow the key at once: asking for `name` passes over both `filename="a"` and
    // `names=a`.
    if (StartsWithNoCase(item, key) && item.size() > key.size() && item[key.size()] == '=') {
      std::string_view v = Trim(item.substr(key.size() + 1));
      // A single quote character is both front and back; the length check keeps it from being
      // taken for a quoted pair.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return std::string(v);
    }
    at = next + 1;
  }
  return {};
}

}  // namespace

std::optional<std::string> HeaderValue(std::string_view request, std::string_view name) {
  const std::size_t end = request.find(kEmptyLine);
  // Cuts the body off, so that text in it cannot pass for a header, but keeps the CR LF of the
  // last header line.
  if (end != std::string_view::npos) request = request.substr(0, end + 2);
  std::size_t line = request.find("\r\n");  // skip the request line
  while (line != std::string_view::npos && line + 2 < request.size()) {
    const std::size_t start = line + 2;
    line = request.find("\r\n", start);
    const std::string_view text =
        request.substr(start, (line == std::string_view::npos ? request.size() : line) - start);
    // The first matching line wins; a repeated header further down is not looked at.
    if (StartsWithNoCase(text, name) && text.size() > name.size() && text[name.size()] == ':') {
      return std::string(Trim(text.substr(name.size() + 1)));
    }
  }
  return std::nullopt;
}

std::int64_t DeclaredContentLength(std::string_view request) {
  const std::optional<std::string> value = HeaderValue(request, "Content-Length");
  if (!value || value->empty()) return -1;
  std::int64_t length = 0;
  for (const char c : *value) {
    if (c < '0' || c > '9') return -1;
    length = length * 10 + (c - '0');
    // Checked after each digit, so length is at most 2^40 before the next multiplication by 10 and
    // cannot overflow.
    if (length > kLargestContentLength) return kLargestContentLength;
  }
  return length;
}

std::size_t CompleteRequestLength(std::string_view received, std::size_t total) {
  const std::size_t headerEnd = received.find(kEmptyLine);
  if (StartsWithNoCase(received, "POST ")) {
    if (headerEnd == std::string_view::npos) return 0;
    const std::int64_t declared = DeclaredContentLength(received.substr(0, headerEnd + 4));
    // A missing or malformed length counts as an empty body. With the empty line found at 96 and a
    // declared 10, need is 96 + 4 + 10 = 110.
    const std::size_t need = headerEnd + 4 + static_cast<std::size_t>(declared < 0 ? 0 : declared);
    // Compared with total, not received.size(): body bytes that were not kept still count, so the
    // result can be larger than received.
    if (total < need) return 0;
    if (received.size() >= need + 2 && received.substr(need, 2) == "\r\n") return need + 2;
    return need;
  }
  if (headerEnd != std::string_view::npos) return headerEnd + 4;
  if (received.size() >= 2 && received.substr(received.size() - 2) == "\r\n") {
    // Looks for the CR LF before the final one, to isolate the last line. In "GET /main.htm
    // HTTP/1.1\r\nConnection: close\r\n" (43 bytes) the search starts at 40, passes over the final
    // CR LF at 41 and finds the one at 22.
    const std::size_t previous =
        received.size() >= 3 ? received.rfind("\r\n", received.size() - 3) : std::string_view::npos;
    if (previous != std::string_view::npos &&
        StartsWithNoCase(received.substr(previous + 2), "Connection:")) {
      return received.size();
    }
  }
  return 0;
}

UploadRecord ParseUpload(std::string_view contentType, std::string_view body) {
  UploadRecord upload;
  upload.bodyLength = body.size();
  upload.boundary = Parameter(contentType, "boundary");
  // Early returns still hand back the body length and whatever boundary was found.
  if (upload.boundary.empty() || !StartsWithNoCase(Trim(contentType), "multipart/form-data")) {
    return upload;
  }
  const std::string delimiter = "--" + upload.boundary;
  std::size_t at = 0;
  if (body.substr(0, delimiter.size()) != delimiter) {
    at = body.find("\r\n" + delimiter);  // a preamble before the first delimiter
    if (at == std::string_view::npos) return upload;
    at += 2;
  }
  at += delimiter.size();
  // Anything but CR LF here means a closing delimiter or a longer boundary that merely starts with
  // this one.
  if (body.substr(at, 2) != "\r\n") return upload;
  at += 2;
  const std::size_t headersEnd = body.find(kEmptyLine, at);
  if (headersEnd == std::string_view::npos) return upload;
  // The part's header lines, read as request headers behind a dummy first line.
  const std::string headers = "-\r\n" + std::string(body.substr(at, headersEnd + 4 - at));
  const std::optional<std::string> disposition = HeaderValue(headers, "Content-Disposition");
  if (disposition) {
    upload.fieldName = Parameter(*disposition, "name");
    upload.fileName = Parameter(*disposition, "filename");
  }
  upload.contentType = HeaderValue(headers, "Content-Type").value_or("");
  const std::size_t dataStart = headersEnd + 4;
  // The CR LF before a delimiter belongs to the delimiter, so it is searched for along with it and
  // left out of the file.
  const std::size_t dataEnd = body.find("\r\n" + delimiter, dataStart);
  if (dataEnd == std::string_view::npos) {
    upload.file = std::string(body.substr(dataStart));
  } else {
    upload.file = std::string(body.substr(dataStart, dataEnd - dataStart));
    const std::size_t after = dataEnd + 2 + delimiter.size();
    // Needs a Content-Disposition and "--" right behind the second delimiter, so a body with a
    // further part does not count as parsed.
    upload.parsed = disposition.has_value() && body.substr(after, 2) == "--";
  }
  upload.fileCrc32 = Crc32(upload.file.data(), upload.file.size());
  return upload;
}

std::uint32_t Crc32(const void* data, std::size_t size) {
  // Built on the first call only; C++ makes the initialisation of a local static safe between
  // threads.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // The usual CRC-32 starts with all bits set and inverts the result at the end; for size 0 the
  // two cancel out to 0.
  std::uint32_t crc = 0xFFFFFFFFu;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace vq7310emu

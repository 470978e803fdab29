// Reading one request off the emulated device's web server: where a request ends, its header
// values, and the multipart upload inside a "POST /dummy.htm".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/emulator/emulator.h"

namespace vq7310emu {

// How many bytes of `received` (the first bytes of a connection; `total` counts all bytes
// received, also those not kept) make up the request, or 0 while it is not complete yet.
// A GET ends at its empty line, or right after its "Connection:" line: the wizard's GETs end
// there with no empty line. A POST ends after its headers and the declared Content-Length of
// body; a CR LF right behind that body, which the wizard's forms send without counting it,
// belongs to the request.
[[nodiscard]] std::size_t CompleteRequestLength(std::string_view received, std::size_t total);

// The value of a header line (name matched without regard to letter case), trimmed of blanks,
// taken from the header block of `request` (up to its first empty line or its end).
[[nodiscard]] std::optional<std::string> HeaderValue(std::string_view request,
                                                     std::string_view name);

// The declared Content-Length, or -1 when it is missing or not a number.
[[nodiscard]] std::int64_t DeclaredContentLength(std::string_view request);

// Reads a multipart/form-data body with the boundary named in `contentType`.
[[nodiscard]] UploadRecord ParseUpload(std::string_view contentType, std::string_view body);

}  // namespace vq7310emu

#include "tools/emulator/device_pages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "tools/emulator/http_request.h"

namespace vq7310emu {
namespace {

// Content-Length is taken from the body itself, so a page can change without its header going
// stale.
std::string HttpResponse(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status +
         "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

std::string Page(const std::string& body) {
  return HttpResponse("200 OK", body);
}

// The locked page's form posts the field ".PASSWORD" to dummy.htm, which is the prefix that Forms
// looks for; the two must change together.
std::string IndexPageBody(const DeviceScenario& s, bool locked) {
  if (locked) {
    return "<html><head><title>" + s.model +
           "</title></head><body>\n<p>This unit is password protected.</p>\n"
           "<form method=\"post\" action=\"dummy.htm\">Password: <input type=\"password\" "
           "name=\".PASSWORD\"> <input type=\"submit\" value=\"Login\"></form>\n</body></html>\n";
  }
  return "<html><head><title>" + s.model + "</title></head><body>\n<p>Welcome to the " + s.model +
         ".</p>\n<p><a href=\"main.htm\">Status</a></p>\n</body></html>\n";
}

// The page carries the verdict as a script comparing two strings, and the visible message follows
// from whether they are equal. The two letter-case variants change both sides, so a browser still
// reports success while the raw text differs from "Successful". kChecked would read as failed
// here, so UploadStatusPage resolves it beforehand.
std::string UploadStatusBody(UploadVerdict verdict) {
  std::string status = "Failed";
  std::string expected = "Successful";
  switch (verdict) {
    case UploadVerdict::kSuccessful:
      status = "Successful";
      break;
    case UploadVerdict::kSuccessfulUpperCase:
      status = expected = "SUCCESSFUL";
      break;
    case UploadVerdict::kOtherLetterCase:
      status = expected = "successful";
      break;
    case UploadVerdict::kFailed:
    case UploadVerdict::kChecked:
      break;
  }
  return "<html><head><title>Firmware Upload</title></head><body>\n<script>if(\"" + status +
         "\"==\"" + expected +
         "\")document.write(\"Firmware file upload complete.\");"
         "else document.write(\"Firmware file upload failed.\");</script>\n</body></html>\n";
}

// One request as the routes see it.
struct Request {
  // A reference to the caller's buffer, so a Request is valid only during the Respond call that
  // made it.
  const std::string& bytes;
  std::size_t total;
  std::string method;
  std::string path;
};

using Route = std::string (*)(DeviceActions& device, const Request& request, std::string* summary);

std::string StatusPage(DeviceActions& device, const Request&, std::string*) {
  return Page(MainPageBody(device.StatusPageState().scenario));
}

std::string IndexPage(DeviceActions& device, const Request&, std::string*) {
  // One snapshot supplies both values, so the page cannot mix the scenario of one moment with the
  // lock of another.
  const PageState state = device.State();
  return Page(IndexPageBody(state.scenario, state.locked));
}

std::string UploadStatusPage(DeviceActions& device, const Request&, std::string*) {
  const PageState state = device.State();
  UploadVerdict verdict = state.scenario.verdict;
  if (verdict == UploadVerdict::kChecked) {
    verdict = state.lastUploadRight ? UploadVerdict::kSuccessful : UploadVerdict::kFailed;
  }
  device.UploadChecked();
  return Page(UploadStatusBody(verdict));
}

// Parses the kept part of a multipart body, completes the record with the lengths seen on the wire
// and hands it to the device. bodyStart must not exceed the size of the kept bytes, or substr
// would throw; Forms ensures this. A negative `declared` means that no usable length was given.
std::string UploadForm(DeviceActions& device, const Request& request, std::size_t bodyStart,
                       std::int64_t declared, const std::string& contentType,
                       std::string* summary) {
  const std::string& bytes = request.bytes;
  // The body ends at the declared length or at the last kept byte, whichever comes first. With
  // bodyStart 200 and 500 declared, 702 kept bytes end at 700, leaving out a CR LF behind the
  // form.
  const std::size_t end =
      declared < 0 ? bytes.size()
                   : std::min(bytes.size(), bodyStart + static_cast<std::size_t>(declared));
  UploadRecord upload =
      ParseUpload(contentType, std::string_view(bytes).substr(bodyStart, end - bodyStart));
  upload.declaredLength = declared;
  // Past the kept bytes, count what came without keeping it.
  upload.bodyLength = request.total > bodyStart ? request.total - bodyStart : 0;
  // Capping keeps bytes behind the form from spoiling the length check: 1000 declared and 1002
  // received count as 1000. A short body of 900 stays 900, and UploadLooksRight then refuses it.
  if (declared >= 0) {
    upload.bodyLength = std::min(upload.bodyLength, static_cast<std::size_t>(declared));
  }
  *summary += ": upload " + upload.fieldName + " \"" + Printable(upload.fileName) + "\", " +
              std::to_string(upload.file.size()) + " bytes" +
              (upload.parsed ? "" : " (not understood)");
  // The record is moved away here, so the summary above has to be written first.
  device.Upload(std::move(upload));
  return Page("<html><body><p>Firmware file received.</p></body></html>\n");
}

// "POST /dummy.htm" carries the upload, the resets and the login.
std::string Forms(DeviceActions& device, const Request& request, std::string* summary) {
  const std::string& bytes = request.bytes;
  const std::size_t headerEnd = bytes.find("\r\n\r\n");
  // Without the blank line that ends the headers the body is taken as empty, and bodyStart still
  // lies within the bytes.
  const std::size_t bodyStart = headerEnd == std::string::npos ? bytes.size() : headerEnd + 4;
  const std::int64_t declared = DeclaredContentLength(std::string_view(bytes).substr(0, bodyStart));
  const std::string contentType = HeaderValue(bytes, "Content-Type").value_or("");
  if (contentType.find("multipart/form-data") != std::string::npos) {
    return UploadForm(device, request, bodyStart, declared, contentType, summary);
  }
  // With no declared length the body runs to the end of what was kept.
  std::string form = bytes.substr(
      bodyStart, declared < 0 ? std::string::npos : static_cast<std::size_t>(declared));
  // One CR LF behind the form is dropped, so "RESET=STAGE1" reaches the device as 12 characters
  // and not 14.
  if (form.size() >= 2 && form.compare(form.size() - 2, 2, "\r\n") == 0) {
    form.resize(form.size() - 2);
  }
  if (form.rfind("RESET=", 0) == 0) {
    *summary += ": " + Printable(form);
    // The device gets the whole form, prefix included, unlike Login below, which gets only what
    // follows the 10 characters of ".PASSWORD=".
    device.Reset(form);
    return Page("<html><body><p>Rebooting ...</p></body></html>\n");
  }
  if (form.rfind(".PASSWORD=", 0) == 0) {
    const bool accepted = device.Login(form.substr(10));
    *summary += accepted ? ": login accepted" : ": login refused";
    // Read after Login, so the page shows the lock as the attempt left it: the welcome page or the
    // form again.
    const PageState state = device.State();
    return Page(IndexPageBody(state.scenario, state.locked));
  }
  // Any other form is acknowledged without touching the device.
  return Page("<html><body><p>OK</p></body></html>\n");
}

struct RouteEntry {
  std::string_view method;
  std::string_view path;
  Route route;
};

// Method and path must match exactly, so a path with a query string finds no route and gets the
// 404. The array size has to grow with each new row.
constexpr std::array<RouteEntry, 5> kRoutes = {{
    {"GET", "/main.htm", &StatusPage},
    {"GET", "/index.htm", &IndexPage},
    {"GET", "/", &IndexPage},
    {"GET", "/dnldstat.htm", &UploadStatusPage},
    {"POST", "/dummy.htm", &Forms},
}};

}  // namespace

std::string FormatMac(const MacAddress& mac) {
  // Twelve hex digits, five colons and the terminating NUL make 18.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return text;
}

// Accepts six colon-separated hex numbers of one or two digits, and leaves *mac untouched when it
// returns false.
bool ParseMac(const std::string& text, MacAddress* mac) {
  unsigned int b[6];
  char tail = 0;
  // The trailing %c catches leftovers: "00:11:22:33:44:55" converts 6 items, but the same text
  // with an "x" behind it converts 7 and is refused.
  if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4],
                  &b[5], &tail) != 6) {
    return false;
  }
  for (std::size_t i = 0; i < 6; ++i) (*mac)[i] = static_cast<std::uint8_t>(b[i]);
  return true;
}

std::string MainPageBody(const DeviceScenario& s) {
  std::string page = "<html><head><title>" + s.model +
                     " Status</title></head><body>\n<table>\n<tr><td>Model:</td><td>" + s.model +
                     "</td></tr>\n";
  if (s.macRow) {
    // The two marker forms differ only in the blank after the colon, and macCell can put arbitrary
    // text where the formatted address would stand.
    page += std::string("<tr><td>") +
            (s.macMarker == MacMarker::kWithBlank ? "MAC Address: </td><td>"
                                                  : "MAC Address:</td><td>") +
            s.macCell.value_or(FormatMac(s.mac)) + "</td></tr>\n";
  }
  page += "<tr><td>IP Address:</td><td>" + s.address + (s.dynamicAddress ? " (Dynamic)" : "") +
          "</td></tr>\n";
  if (s.banner) {
    // bannerValue replaces only the value that the script tests; the text it would write remains
    // the banner. Without a banner the whole row is missing.
    page += "<tr><td>Application Code Version</td><td><script>if(\"" +
            s.bannerValue.value_or(*s.banner) +
            "\"==\"\")document.write(\"Unknown\");else document.write(\"" + *s.banner +
            "\");</script></td></tr>\n";
  }
  // The page reveals only whether a password is set, as "Y" or nothing, not the password itself.
  page += "</table>\n<script>if(\"" + std::string(s.password.empty() ? "" : "Y") +
          "\"==\"Y\")document.write(\"Password protection is on\");</script>\n</body></html>\n";
  return page;
}

// Reads the version from a fixed-position text field, up to its first NUL or at most
// kImageVersionField - 1 characters. An image that ends at or before the offset gives an empty
// string, which also keeps substr from throwing.
std::string ImageVersion(std::string_view image) {
  if (image.size() <= kImageVersionOffset) return {};
  const std::string_view field = image.substr(kImageVersionOffset, kImageVersionField - 1);
  return std::string(field.substr(0, field.find('\0')));
}

std::string InstalledBanner(const std::string& version) {
  return "RVQN430 version " + version + " (US)";
}

bool UploadLooksRight(const UploadRecord& u) {
  // The sign is tested before the cast, since a negative length would turn into a huge unsigned
  // one.
  return u.parsed && u.fieldName == "HTTPFILE" && !u.file.empty() && u.declaredLength >= 0 &&
         static_cast<std::size_t>(u.declaredLength) == u.bodyLength;
}

// Keeps at most 80 characters and replaces everything outside 0x20 to 0x7E with a dot, so request
// data cannot break a log line. Bytes from 0x80 up become dots whether char is signed or not.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 80)) out += (c >= 0x20 && c < 0x7F) ? c : '.';
  return out;
}

std::string Respond(DeviceActions& device, const std::string& bytes, std::size_t total,
                    std::string* summary) {
  const std::string line = bytes.substr(0, bytes.find("\r\n"));
  const std::size_t space = line.find(' ');
  // For "GET / HTTP/1.1" the spaces are at 3 and 5, giving the method "GET" and the one-character
  // path "/". A line without a space becomes the method, with an empty path, and ends in the 404.
  Request request{bytes, total, line.substr(0, space), {}};
  if (space != std::string::npos) {
    const std::size_t second = line.find(' ', space + 1);
    request.path = line.substr(
        space + 1, second == std::string::npos ? std::string::npos : second - space - 1);
  }
  *summary = Printable(line);
  if (request.method == "GET") {
    // An override stands for the whole response, status line and headers included.
    const DeviceScenario s = device.State().scenario;
    if (request.path == "/main.htm" && s.mainPageOverride) return *s.mainPageOverride;
    const auto overridden = s.pageOverrides.find(request.path);
    if (overridden != s.pageOverrides.end()) return overridden->second;
  }
  for (const RouteEntry& entry : kRoutes) {
    if (entry.method == request.method && entry.path == request.path) {
      return entry.route(device, request, summary);
    }
  }
  return HttpResponse("404 Not Found", "<html><body><p>Not found</p></body></html>\n");
}

}  // namespace vq7310emu

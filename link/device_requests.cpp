#include "link/device_requests.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "link/http_connection.h"
#include "link/link_texts.h"
#include "link/run_journal.h"
#include "link/text_field.h"
#include "platform/clock.h"

namespace {

// The request texts, byte for byte. The GET requests end right after the Connection line;
// the declared lengths of the forms do not count the CR LF behind them.
constexpr char kStatusPageRequest[] = "GET /main.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n";
constexpr char kLoginCheckRequest[] = "GET /index.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n";
constexpr char kUploadStatusRequest[] = "GET /dnldstat.htm HTTP/1.1\r\nConnection: Keep-Alive\r\n";
constexpr char kResetToUpgradeModeRequest[] =
    "POST /dummy.htm HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Length: 12\r\n\r\n"
    "RESET=STAGE1\r\n";
constexpr char kResetToNormalModeRequest[] =
    "POST /dummy.htm HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Length: 12\r\n\r\n"
    "RESET=NORMAL\r\n";
constexpr char kLoginRequestFormat[] =
    "POST /dummy.htm HTTP/1.1\r\nConnection: Keep-Alive\r\nContent-Length: %d\r\n\r\n"
    ".PASSWORD=%.*s\r\n";
constexpr char kPasswordField[] = ".PASSWORD=";

// Markers in the device's pages.
constexpr char kMacMarkerWithBlank[] = "MAC Address: </td><td>";
constexpr char kMacMarker[] = "MAC Address:</td><td>";
constexpr char kBannerRowMarker[] = "<td>Application Code Version";
constexpr char kModelMarker[] = "VQ7310";
constexpr char kModelCellMarker[] = "<td>Model:</td><td>";
constexpr char kCellEnd[] = "</td>";
constexpr char kNoPasswordMarker[] = "if(\"\"==\"Y\")document.write(\"Password";
constexpr char kDynamicAddressMarker[] = "(Dynamic)";
constexpr char kLoginRefusedMarker[] = "This unit is password protected";
constexpr char kUploadSucceededMarker[] = "\"Successful\"==\"Successful\"";
constexpr char kUploadSucceededUpperMarker[] = "\"SUCCESSFUL\"==\"SUCCESSFUL\"";

// In the banner row's script: if("value"==...) ... else document.write("banner");
// "else document.write(\"" is 21 characters.
constexpr std::size_t kBannerOffsetBehindElse = 21;

constexpr std::size_t kNotFound = std::string_view::npos;

// Every search is bounded by the bytes received.
std::size_t Find(std::string_view page, std::string_view marker, std::size_t from = 0) {
  return from > page.size() ? kNotFound : page.find(marker, from);
}

bool Contains(std::string_view page, std::string_view marker) {
  return page.find(marker) != kNotFound;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Six hexadecimal numbers of one or two digits, separated by colons, white space allowed
// before each number. False when the text is not that.
bool ParseMac(std::string_view text, unsigned char mac[6]) {
  std::size_t at = 0;
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != ':') return false;
      ++at;
    }
    while (at < text.size() && IsSpace(text[at])) ++at;
    int value = 0;
    int digits = 0;
    while (digits < 2 && at < text.size() && HexValue(text[at]) >= 0) {
      value = value * 16 + HexValue(text[at]);
      ++digits;
      ++at;
    }
    if (digits == 0) return false;
    mac[i] = static_cast<unsigned char>(value);
  }
  return true;
}

void ReadMac(std::string_view page, unsigned char mac[6]) {
  std::size_t cell = Find(page, kMacMarkerWithBlank);
  std::size_t markerLength = sizeof kMacMarkerWithBlank - 1;
  if (cell == kNotFound) {
    cell = Find(page, kMacMarker);
    markerLength = sizeof kMacMarker - 1;
  }
  if (cell == kNotFound) {
    return;  // no MAC row: the caller's bytes stay
  }
  unsigned char parsed[6] = {};
  if (!ParseMac(page.substr(cell + markerLength), parsed)) {
    std::memset(parsed, 0, sizeof parsed);
  }
  std::memcpy(mac, parsed, sizeof parsed);
}

void ReadBanner(std::string_view page, char* versionText, int capacity) {
  const std::size_t row = Find(page, kBannerRowMarker);
  if (row == kNotFound) return;
  const std::size_t script = Find(page, "if(", row);
  if (script == kNotFound) return;
  const std::size_t comparison = Find(page, "==", script + 4);
  if (comparison == kNotFound) return;
  if (comparison <= script + 6) {
    // The quoted value behind if( is shorter than two characters.
    CopyTextField(versionText, capacity, kUnknownVersionText, sizeof kUnknownVersionText - 1);
    return;
  }
  const std::size_t otherwise = Find(page, "else", script + 4);
  if (otherwise == kNotFound) return;
  const std::size_t begin = otherwise + kBannerOffsetBehindElse;
  const std::size_t close = Find(page, ");", begin);
  if (close == kNotFound || close < begin + 1) return;  // the banner would have a negative length
  const std::size_t end = close - 1;                    // the closing quote
  CopyTextField(versionText, capacity, page.data() + begin, static_cast<int>(end - begin));
}

}  // namespace

int ReadDeviceStatusPage(const char* page, int length, char* versionText, int capacity,
                         unsigned char mac[6], int* passwordRequired, int* addressIsDynamic) {
  const std::string_view text(page, length > 0 ? static_cast<std::size_t>(length) : 0);
  ReadMac(text, mac);
  ReadBanner(text, versionText, capacity);
  const int result = Contains(text, kModelMarker) ? 0 : -1;
  // A page without the password script counts as password-protected.
  *passwordRequired = Contains(text, kNoPasswordMarker) ? 0 : 1;
  *addressIsDynamic = Contains(text, kDynamicAddressMarker) ? 1 : 0;
  return result;
}

void ReadModelName(const char* page, int length, char* model, int capacity) {
  if (capacity <= 0) return;
  model[0] = '\0';
  const std::string_view text(page, length > 0 ? static_cast<std::size_t>(length) : 0);
  const std::size_t cell = Find(text, kModelCellMarker);
  if (cell == kNotFound) return;
  const std::size_t begin = cell + sizeof kModelCellMarker - 1;
  const std::size_t end = Find(text, kCellEnd, begin);
  if (end == kNotFound) return;
  CopyTextField(model, capacity, text.data() + begin, static_cast<int>(end - begin));
  // The name goes into messages and machine-read output: printable ASCII only.
  for (char* c = model; *c != '\0'; ++c) {
    if (*c < 0x20 || *c > 0x7E) *c = '?';
  }
}

int QueryDeviceStatus(const DeviceLink& link, std::uint32_t addressNet, char* versionText,
                      int capacity, unsigned char mac[6], int* passwordRequired,
                      int* addressIsDynamic, StatusPageReport* report) {
  StatusPageReport unasked;
  StatusPageReport& seen = report != nullptr ? *report : unasked;
  seen = StatusPageReport{};
  ResponseBuffer response;
  if (!response) {
    return -1;
  }
  HttpResponseEnd end = HttpResponseEnd::kNotRead;
  if (HttpExchange(link, addressNet, kStatusPageRequest, response.data(), response.capacity(),
                   &end) != 0) {
    switch (end) {
      case HttpResponseEnd::kConnectRefused:
        seen.end = StatusPageEnd::kRefused;
        break;
      // No route to the address counts as nothing answering there.
      case HttpResponseEnd::kConnectTimedOut:
      case HttpResponseEnd::kConnectFailed:
        seen.end = StatusPageEnd::kNoAnswer;
        break;
      case HttpResponseEnd::kTimedOut:
        seen.end = StatusPageEnd::kPageTimedOut;
        break;
      default:
        seen.end = StatusPageEnd::kPageBroken;
        break;
    }
    return -1;
  }
  const int length = response.TextLength();
  const int result = ReadDeviceStatusPage(response.data(), length, versionText, capacity, mac,
                                          passwordRequired, addressIsDynamic);
  ReadModelName(response.data(), length, seen.model, sizeof seen.model);
  // A page that names no VQ7310 tells another model only when it came whole.
  seen.end = result == 0 || IsCompleteResponse(response.data(), length, end)
                 ? StatusPageEnd::kRead
                 : StatusPageEnd::kPageBroken;
  return result;
}

int SendDevicePassword(const DeviceLink& link, std::uint32_t addressNet, const char* password) {
  ResponseBuffer buffer;
  if (!buffer) {
    return -1;
  }
  // The buffer holds the password in the clear until the answer replaces it.
  buffer.WipeOnFree();

  const void* passwordEnd = std::memchr(password, '\0', kPasswordMaxBytes);
  const int passwordLength =
      passwordEnd == nullptr ? kPasswordMaxBytes
                             : static_cast<int>(static_cast<const char*>(passwordEnd) - password);
  const int formLength = static_cast<int>(sizeof kPasswordField - 1) + passwordLength;
  const int requestLength =
      std::snprintf(buffer.data(), static_cast<std::size_t>(buffer.capacity()), kLoginRequestFormat,
                    formLength, passwordLength, password);
  if (requestLength <= 0 || requestLength >= buffer.capacity()) {
    return -1;
  }
  {
    // The form goes out on a connection of its own, closed at the end of this block: no answer
    // is read.
    HttpConnection connection(link);
    const bool connected = HttpConnect(connection, addressNet) == 0;
    const bool sent = connected && HttpSend(connection, buffer.data(), requestLength) == 0;
    // The request line only: the form itself holds the password.
    link.NoteRequest(
        addressNet, kLoginRequestFormat,
        sent ? "login form sent" : (connected ? "login form not sent" : "no connection"));
    if (!sent) {
      link.Tell(kConnectFailedText);
      return -1;
    }
  }

  // The device remembers the login itself: the check runs on a fresh connection.
  Sleep(kLoginPauseMs);
  HttpResponseEnd end = HttpResponseEnd::kNotRead;
  const int exchanged =
      HttpExchange(link, addressNet, kLoginCheckRequest, buffer.data(), buffer.capacity(), &end);
  // Until the check's answer is read, the buffer still holds the form.
  const int length = WasResponseRead(end) ? buffer.TextLength() : 0;
  if (Contains(std::string_view(buffer.data(), static_cast<std::size_t>(length)),
               kLoginRefusedMarker)) {
    link.Tell(kAccessDeniedText);
    return -1;
  }
  // Only a whole answer without the refusal is a login: an empty, reset or cut answer may
  // have lost the refusal on its way.
  if (exchanged != 0 || !IsCompleteResponse(buffer.data(), length, end)) {
    link.Tell(kConnectFailedText);
    return -1;
  }
  return 0;
}

int ResetDevice(const DeviceLink& link, int mode, std::uint32_t addressNet) {
  // Also after a failed connection: the device is given time to act on the order.
  HttpConnection connection(link);
  HttpCloseOnExit closeAfterPause(connection, kResetPauseMs);
  const char* request =
      mode == ResetToUpgradeMode ? kResetToUpgradeModeRequest : kResetToNormalModeRequest;
  const char* form = mode == ResetToUpgradeMode ? "RESET=STAGE1" : "RESET=NORMAL";
  if (HttpConnect(connection, addressNet) != 0) {
    link.NoteRequest(addressNet, request, (std::string(form) + ": no connection").c_str());
    return -1;
  }
  const int sent = HttpSend(connection, request, static_cast<std::int32_t>(std::strlen(request)));
  link.NoteRequest(addressNet, request,
                   sent == 0 ? (std::string(form) + " sent").c_str()
                             : (std::string(form) + " not sent").c_str());
  return sent;
}

int CheckUploadStatus(const DeviceLink& link, std::uint32_t addressNet, bool* noAnswer) {
  if (noAnswer != nullptr) {
    *noAnswer = true;
  }
  ResponseBuffer response;
  if (!response) {
    return -1;
  }
  HttpResponseEnd end = HttpResponseEnd::kNotRead;
  const int exchanged = HttpExchange(link, addressNet, kUploadStatusRequest, response.data(),
                                     response.capacity(), &end);
  if (exchanged != 0) {
    return -1;
  }
  const std::string_view page(response.data(), static_cast<std::size_t>(response.TextLength()));
  if (Contains(page, kUploadSucceededMarker) || Contains(page, kUploadSucceededUpperMarker)) {
    if (noAnswer != nullptr) {
      *noAnswer = false;
    }
    return 0;
  }
  // Only a whole page that lacks the markers is the device's own report of a failure.
  if (noAnswer != nullptr) {
    *noAnswer = !IsCompleteResponse(response.data(), static_cast<int>(page.size()), end);
  }
  return -1;
}

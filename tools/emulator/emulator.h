// The VQ7310 emulator: plays one or many devices in one process, for the tests and the demo.
//
// Each device serves its small web interface on TCP port 80 of its own address ("GET
// /main.htm", "GET /index.htm", "GET /dnldstat.htm", "POST /dummy.htm" with the login, reset
// and upload forms) and answers VoIP discovery queries sent to 224.0.1.149, UDP port 4444.
// It records everything it receives, so a test can check the requests byte for byte.
//
// The device closes the connection after each response (except in the keep-open fault). Every
// pause the emulator makes on purpose (trickled pages, late discovery answers, the silence
// after a reset) is a figure of the system's clock, made real with RealMicroseconds, so a test
// that runs the clock faster (SetClockRate) sees the emulator's pauses shrink the same way.
//
// Threads: Start() runs one thread that accepts connections and answers discovery for every
// device, and one thread per open connection. Hundreds of devices fit in one process: Start()
// raises the process's limit of open files as far as the system lets it. All records are guarded by
// one lock; the accessors return copies, and the Wait... calls block on a condition variable for a
// bounded time. Nothing here throws.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq7310emu {

using Clock = std::chrono::steady_clock;
using MacAddress = std::array<std::uint8_t, 6>;

// Which of the two forms the status page uses for the start of the MAC address cell.
enum class MacMarker {
  kNoBlank,    // "MAC Address:</td><td>"
  kWithBlank,  // "MAC Address: </td><td>"
};

// What "GET /dnldstat.htm" says about the last upload.
enum class UploadVerdict {
  kSuccessful,           // carries "Successful"=="Successful"
  kSuccessfulUpperCase,  // carries "SUCCESSFUL"=="SUCCESSFUL"
  kFailed,               // carries neither
  kOtherLetterCase,      // carries "successful"=="successful" (neither marker matches)
  kChecked,              // kSuccessful when the last upload parsed with a non-empty file in the
                         // field "HTTPFILE" and its body matched its Content-Length; else kFailed
};

// Faults of the web server.
enum class HttpFault {
  kNone,
  kRefuse,             // port 80 is bound but not listening: every connection is refused
  kNeverAnswer,        // accepts, reads and records, never answers, never closes
  kCloseWithoutData,   // reads the request, then closes without sending anything
  kKeepOpen,           // sends the response, then keeps the connection open until the client
                       // closes it
  kResetAfterRequest,  // reads the request, then resets the connection (SO_LINGER 0) without
                       // sending anything: the client's next receive fails
};

// Faults of the discovery answers.
enum class DiscoveryFault {
  kNone,
  kLate,   // each answer goes out discoveryDelayMs after its query
  kNever,  // queries are recorded, never answered
};

// Which resets move the device to addressAfterReset.
enum class ResetKind {
  kAny,          // "RESET=STAGE1" or "RESET=NORMAL"
  kUpgradeMode,  // "RESET=STAGE1" only
  kNormalMode,   // "RESET=NORMAL" only
};

// What the device is doing: serving in normal mode, or waiting for an image after
// "RESET=STAGE1" (it still serves its pages and answers discovery then).
enum class DeviceMode {
  kNormal,
  kUpgradeMode,
};

// One device: what it is, what its pages say, and how it misbehaves.
struct DeviceScenario {
  // Dotted IPv4 address of this machine on which the device lives.
  std::string address = "10.213.0.2";
  MacAddress mac = {0x00, 0x16, 0xE3, 0x0A, 0x0B, 0x0C};
  // The status page names exactly this model and carries "VQ7310" nowhere else.
  std::string model = "VQ7310";
  // The firmware banner; nullopt: the status page has no "<td>Application Code Version" row.
  std::optional<std::string> banner = std::string("RVQN430 version 0.3.18 (US)");
  // The quoted value of the banner row's script, `if("VALUE"=="")`; nullopt: the banner itself.
  // An empty or one-character value makes the reader yield "Unknown".
  std::optional<std::string> bannerValue;
  // The MAC row: whether it exists, its marker, and its cell text (nullopt: `mac` formatted as
  // 00:16:E3:0A:0B:0C).
  bool macRow = true;
  MacMarker macMarker = MacMarker::kNoBlank;
  std::optional<std::string> macCell;
  // Empty: no password (the page carries `if(""=="Y")document.write("Password...`).
  std::string password;
  // The status page shows "(Dynamic)" behind the address.
  bool dynamicAddress = false;
  UploadVerdict verdict = UploadVerdict::kSuccessful;
  // When set, "GET /main.htm" is answered with exactly these bytes (status line, headers and
  // body as given; nothing is added).
  std::optional<std::string> mainPageOverride;
  // The same for any path the device serves ("/index.htm", "/dnldstat.htm", "/main.htm", or a
  // path it does not know); mainPageOverride wins for "/main.htm". LoadFileBytes reads such
  // bytes from a file.
  std::map<std::string, std::string> pageOverrides;
  // After a well-formed upload and "RESET=NORMAL" the device runs the uploaded image: its banner
  // then names the version from the image header (offset 36, text ended by NUL). When set, the
  // install fails silently and the device keeps its old banner.
  bool installFails = false;

  HttpFault httpFault = HttpFault::kNone;
  // When trickleBytes > 0, every response goes out in pieces of that many bytes with a pause of
  // tricklePauseMs (system clock) before each piece after the first.
  std::size_t trickleBytes = 0;
  std::uint32_t tricklePauseMs = 0;

  DiscoveryFault discoveryFault = DiscoveryFault::kNone;
  std::uint32_t discoveryDelayMs = 0;  // with DiscoveryFault::kLate, system clock
  // When set, every discovery answer is exactly these bytes (any length, also short or long).
  std::optional<std::vector<std::uint8_t>> answerOverride;
  // How many copies of its answer the device sends to each query (a flood, when large).
  std::uint32_t answerCopies = 1;
  // The computer's addresses (dotted) whose queries the device answers: the adapters on its
  // network, where one namespace's loopback holds several. Empty: it answers every query. A
  // query naming another address is recorded but not answered.
  std::vector<std::string> answersQueriesFor;

  // After a reset (of the kind moveOnReset) the device lives at this dotted address: it stops
  // serving the old one, and serves and answers discovery from the new one.
  std::optional<std::string> addressAfterReset;
  ResetKind moveOnReset = ResetKind::kAny;
  // After every reset, the device is silent for this long (system clock): connections are
  // refused and discovery queries are recorded but not answered.
  std::uint32_t silentAfterResetMs = 0;
  // After every reset, the device answers discovery at once but refuses connections for this
  // long (system clock): it is found again before its pages can be read.
  std::uint32_t pagesDownAfterResetMs = 0;
  // Once its upload status page has been served, the device refuses connections for this long
  // (system clock), so the command to restart cannot reach it; it answers discovery meanwhile,
  // and comes back as after a power cycle: in normal mode, running the image it took.
  std::uint32_t refuseAfterUploadCheckMs = 0;

  // Another device takes the address once this one has served its status page this many times
  // (0: never): from then on the pages at the address show replacementMac and replacementModel,
  // and everything sent there is still recorded under this device.
  std::uint32_t replacedAfterStatusPages = 0;
  MacAddress replacementMac = {0x00, 0x16, 0xE3, 0x0A, 0x0B, 0xFE};
  std::string replacementModel = "VQ7310";
};

// Who ended a connection first.
enum class Closer {
  kClient,    // the client's end (FIN or reset) came before the emulator closed its side
  kEmulator,  // the emulator closed its side first (after its response, a fault, or Stop)
};

// One TCP connection a device accepted.
struct ConnectionRecord {
  std::string bytes;              // every byte received, in order (at most kMaxRecordedBytes)
  std::size_t bytesReceived = 0;  // all bytes received, also past kMaxRecordedBytes
  std::string requestLine;        // e.g. "GET /main.htm HTTP/1.1" (empty if none came)
  std::string clientAddress;      // dotted: the address the connection came from
  Clock::time_point opened{};
  std::optional<Clock::time_point> lastByte;   // when the last received byte arrived
  std::optional<Clock::time_point> clientEnd;  // when the client's FIN or reset was seen
  std::optional<Clock::time_point> closed;     // when the emulator closed the socket
  bool isClosed = false;
  Closer closedBy = Closer::kEmulator;
  std::size_t bytesSent = 0;  // response bytes the emulator sent
};

// One login form (".PASSWORD=...") a device received.
struct LoginRecord {
  std::string password;  // the text after ".PASSWORD=", without the trailing CR LF
  bool accepted = false;
};

// One multipart upload a device received with "POST /dummy.htm".
struct UploadRecord {
  bool parsed = false;    // the multipart structure (boundary, one part, closing delimiter) parsed
  std::string boundary;   // from the Content-Type header
  std::string fieldName;  // name="..." of the part
  std::string fileName;   // filename="..." of the part
  std::string contentType;           // the part's Content-Type
  std::int64_t declaredLength = -1;  // the request's Content-Length (-1 if missing)
  std::size_t bodyLength = 0;        // bytes of body actually received behind the headers
  std::string file;                  // the file bytes
  std::uint32_t fileCrc32 = 0;       // CRC-32 (as zlib) of the file bytes
};

// One discovery datagram a device received.
struct QueryRecord {
  std::vector<std::uint8_t> bytes;
  Clock::time_point received{};
  bool answered = false;  // an answer was (or, when late, will be) sent
};

// Most bytes recorded per connection and most body bytes parsed per request.
inline constexpr std::size_t kMaxRecordedBytes = 8u * 1024u * 1024u;

// Where an installed image keeps its version text, and the most characters read from it.
inline constexpr std::size_t kImageVersionOffset = 36;
inline constexpr std::size_t kImageVersionField = 16;
// The version an image's header names ("" when the header holds none).
[[nodiscard]] std::string ImageVersion(std::string_view image);

// The whole contents of a file (page or answer bytes for the overrides); false when it cannot
// be read.
[[nodiscard]] bool LoadFileBytes(const std::string& path, std::string* bytes);

// The n-th device address after `first` (dotted), counting only addresses that end in 1 to
// 254, so many devices continue from 10.213.0.254 at 10.213.1.1; "" when `first` does not parse.
[[nodiscard]] std::string NthAddress(const std::string& first, std::uint32_t n);

// The body of the status page that a device of this scenario serves for "GET /main.htm"
// (without the HTTP status line and headers; mainPageOverride is not looked at).
[[nodiscard]] std::string MainPageBody(const DeviceScenario& scenario);
[[nodiscard]] std::string FormatMac(const MacAddress& mac);  // "00:16:E3:0A:0B:0C"
[[nodiscard]] bool ParseMac(const std::string& text, MacAddress* mac);
[[nodiscard]] std::uint32_t Crc32(const void* data, std::size_t size);

class Emulator {
 public:
  Emulator();
  ~Emulator();  // Stop()
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Adds a device before Start(); returns its index (0, 1, ...), or -1 after Start().
  int AddDevice(const DeviceScenario& scenario);

  // Binds every device's TCP port 80 on its address and a discovery socket on UDP 4444 joined
  // to 224.0.1.149 on the device's address, and starts serving. 0 on success; -1 if anything
  // cannot be bound or an address does not parse (then nothing runs).
  [[nodiscard]] int Start();

  // Stops serving, ends every connection, joins the threads, closes every socket. Safe to call
  // twice; the records stay readable.
  void Stop();

  // Called with one line per request served and per reset, login and upload (never with a
  // password). Set before Start(); called from the emulator's threads, one call at a time.
  void SetLog(std::function<void(const std::string&)> log);

  [[nodiscard]] std::size_t DeviceCount() const;
  [[nodiscard]] DeviceScenario Scenario(std::size_t device) const;
  // Where the device lives now (addressAfterReset after a move).
  [[nodiscard]] std::string CurrentAddress(std::size_t device) const;
  // The banner its status page shows now (the installed version after an upgrade).
  [[nodiscard]] std::optional<std::string> CurrentBanner(std::size_t device) const;
  [[nodiscard]] DeviceMode CurrentMode(std::size_t device) const;

  // Copies of the records, in the order in which they happened.
  [[nodiscard]] std::vector<ConnectionRecord> Connections(std::size_t device) const;
  [[nodiscard]] std::vector<std::string> Resets(std::size_t device) const;  // "RESET=STAGE1"...
  [[nodiscard]] std::vector<LoginRecord> Logins(std::size_t device) const;
  [[nodiscard]] bool LoggedIn(std::size_t device) const;  // a correct login since the last reset
  [[nodiscard]] std::vector<UploadRecord> Uploads(std::size_t device) const;
  [[nodiscard]] std::vector<QueryRecord> Queries(std::size_t device) const;

  // Bounded waits: true once the device has that many records, false after `timeout` (real
  // time). WaitForConnections counts connections that are closed (complete records).
  [[nodiscard]] bool WaitForConnections(std::size_t device, std::size_t count,
                                        std::chrono::milliseconds timeout) const;
  [[nodiscard]] bool WaitForQueries(std::size_t device, std::size_t count,
                                    std::chrono::milliseconds timeout) const;
  [[nodiscard]] bool WaitForResets(std::size_t device, std::size_t count,
                                   std::chrono::milliseconds timeout) const;
  [[nodiscard]] bool WaitForUploads(std::size_t device, std::size_t count,
                                    std::chrono::milliseconds timeout) const;

  // Forgets every record of every device (not the login state).
  void ClearRecords();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vq7310emu

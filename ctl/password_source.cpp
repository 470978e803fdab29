#include "ctl/password_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "link/device_requests.h"
#include "link/http_connection.h"

namespace {

// Reads one line from the descriptor, a byte at a time so nothing past it is taken.
std::string ReadLine(int fd, bool* tooLong) {
  std::string line;
  *tooLong = false;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') break;
    if (line.size() >= static_cast<std::size_t>(kPasswordMaxLength) + 1) {
      *tooLong = true;
      continue;
    }
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > static_cast<std::size_t>(kPasswordMaxLength)) *tooLong = true;
  return line;
}

// The terminal's settings from before the password question, put back when a signal ends the
// program in the middle of it: the user's shell would otherwise be left without echo.
int g_askingTerminal = -1;
termios g_terminalBefore{};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

void RestoreTerminalAndEnd(int number) {
  if (g_askingTerminal >= 0) {
    (void)::tcsetattr(g_askingTerminal, TCSAFLUSH, &g_terminalBefore);
    (void)!::write(g_askingTerminal, "\n", 1);
  }
  // Ends as the signal would have ended it, once this handler returns.
  ::signal(number, SIG_DFL);
  ::raise(number);
}

}  // namespace

void WipeString(std::string* text) {
  if (!text->empty()) WipeBytes(text->data(), static_cast<int>(text->size()));
  text->clear();
}

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = "cannot read the password file " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    *error = "the password file " + path + " is not a regular file";
    return std::nullopt;
  }
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    char mode[8] = {};
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    *error = "the password file " + path + " may be read or written by others (mode " + mode +
             "); make it private with: chmod 600 " + path;
    return std::nullopt;
  }
  bool tooLong = false;
  std::string password = ReadLine(fd, &tooLong);
  ::close(fd);
  if (tooLong) {
    WipeString(&password);
    *error = "the password in " + path + " is longer than 100 characters";
    return std::nullopt;
  }
  if (password.empty()) {
    *error = "the password file " + path + " holds no password on its first line";
    return std::nullopt;
  }
  return password;
}

std::optional<std::string> AskPassword(const char* prompt) {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  termios saved{};
  const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
  if (!isTerminal) {
    ::close(fd);
    return std::nullopt;
  }
  (void)!::write(fd, prompt, std::strlen(prompt));
  g_terminalBefore = saved;
  g_askingTerminal = fd;
  struct sigaction ending {};
  ending.sa_handler = RestoreTerminalAndEnd;
  sigemptyset(&ending.sa_mask);
  struct sigaction before[std::size(kEndingSignals)] = {};
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    (void)::sigaction(kEndingSignals[i], &ending, &before[i]);
  }
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  quiet.c_lflag |= ECHONL;
  (void)::tcsetattr(fd, TCSAFLUSH, &quiet);
  bool tooLong = false;
  std::string password = ReadLine(fd, &tooLong);
  (void)::tcsetattr(fd, TCSAFLUSH, &saved);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    (void)::sigaction(kEndingSignals[i], &before[i], nullptr);
  }
  g_askingTerminal = -1;
  ::close(fd);
  if (password.empty() || tooLong) {
    WipeString(&password);
    return std::nullopt;
  }
  return password;
}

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

#include "ctl/ctl_texts.h"
#include "link/http_connection.h"

void Password::Wipe() {
  WipeBytes(text_, sizeof text_);
}

bool Password::ReadLine(int fd, bool* ended) {
  Wipe();
  std::size_t length = 0;
  bool tooLong = false;
  char c = 0;
  if (ended != nullptr) *ended = false;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 && ended != nullptr) *ended = true;
    if (n <= 0 || c == '\n') break;
    if (length < sizeof text_ - 1) {
      text_[length++] = c;
    } else if (c != '\r') {
      tooLong = true;
    }
  }
  WipeBytes(&c, 1);
  if (length > 0 && text_[length - 1] == '\r') text_[--length] = '\0';
  // Characters, not bytes, are counted: a UTF-8 byte that continues a character is not one.
  std::size_t characters = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++characters;
  }
  if (characters > kPasswordMaxLength) tooLong = true;
  if (tooLong) Wipe();
  return !tooLong;
}

namespace {

// The terminal's settings from before the password question, put back when a signal ends the
// program in the middle of it: the user's shell would otherwise be left without echo.
int g_askingTerminal = -1;
termios g_terminalBefore{};
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// May interrupt ReadLine at any point, so it calls nothing but functions POSIX allows in a signal
// handler.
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

bool ReadPasswordFile(const std::string& path, Password* password, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = "cannot read the password file " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    *error = "the password file " + path + " is not a regular file";
    return false;
  }
  // Any permission bit for group or others refuses the file: 0600 and 0400 pass, 0640 does not.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    char mode[8] = {};
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    *error = "the password file " + path + " may be read or written by others (mode " + mode +
             "); make it private with: chmod 600 " + path;
    return false;
  }
  const bool fits = password->ReadLine(fd);
  ::close(fd);
  if (!fits) {
    *error = "the password in " + path + " is longer than " + std::to_string(kPasswordMaxLength) +
             " characters";
    return false;
  }
  if (password->Empty()) {
    *error = "the password file " + path + " holds no password on its first line";
    return false;
  }
  return true;
}

bool AskPassword(const char* prompt, Password* password) {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    ::close(fd);
    return false;
  }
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
  bool fits = false;
  bool ended = false;
  for (bool again = false;; again = true) {
    if (again) (void)!::write(fd, kEmptyPasswordText, std::strlen(kEmptyPasswordText));
    if (again) (void)!::write(fd, " ", 1);
    (void)!::write(fd, prompt, std::strlen(prompt));
    fits = password->ReadLine(fd, &ended);
    if (!fits || ended || !password->Empty()) break;
  }
  (void)::tcsetattr(fd, TCSAFLUSH, &saved);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    (void)::sigaction(kEndingSignals[i], &before[i], nullptr);
  }
  g_askingTerminal = -1;
  ::close(fd);
  return fits && !password->Empty();
}

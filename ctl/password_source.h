// Where vq7310ctl takes a password from: never its command line. A file that only its owner
// may read, or the terminal with the typing not shown.
#pragma once

#include <string>

#include "link/device_requests.h"

// A password held in one fixed place, never copied, and overwritten when it goes.
class Password {
 public:
  Password() = default;
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;
  ~Password() { Wipe(); }

  [[nodiscard]] const char* Text() const { return text_; }
  [[nodiscard]] bool Empty() const { return text_[0] == '\0'; }
  void Wipe();
  // Reads one line from the descriptor, a byte at a time so nothing past it is taken; false
  // when it holds more than kPasswordMaxLength characters (nothing is kept then). A character
  // is kept whole: the line holds UTF-8, up to kPasswordMaxBytes bytes. `ended`, when
  // given, says whether the input ended before a line end.
  bool ReadLine(int fd, bool* ended = nullptr);

 private:
  char text_[kPasswordMaxBytes + 1] = {};
};

// The file's first line, without its line end. Refused, with the reason in `error`, when the
// file cannot be read, is not a regular file, may be read or written by others than its owner
// (as ssh refuses such a key), is empty, or holds more than the 100 characters a password can.
[[nodiscard]] bool ReadPasswordFile(const std::string& path, Password* password,
                                    std::string* error);

// Asks on the terminal with echo off, and again while an empty line is typed; false when there
// is no terminal, the password is too long, or the terminal's input ends (Ctrl+D) first.
[[nodiscard]] bool AskPassword(const char* prompt, Password* password);

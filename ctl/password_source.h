// Where vq7310ctl takes a password from: never its command line. A file that only its owner
// may read, or the terminal with the typing not shown.
#pragma once

#include <optional>
#include <string>

// The file's first line, without its line end. Refused, with the reason in `error`, when the
// file cannot be read, is not a regular file, may be read or written by others than its owner
// (as ssh refuses such a key), is empty, or holds more than the 100 characters a password can.
[[nodiscard]] std::optional<std::string> ReadPasswordFile(const std::string& path,
                                                          std::string* error);

// Asks on the terminal with echo off; none when there is no terminal or nothing was typed.
[[nodiscard]] std::optional<std::string> AskPassword(const char* prompt);

// Overwrites the text before it goes.
void WipeString(std::string* text);

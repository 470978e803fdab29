#include "platform/standard_streams.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

void KeepRunningWhenOutputCloses() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  (void)::sigaction(SIGPIPE, &ignore, nullptr);
}

OutputEnd EndStandardOutput() {
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && std::ferror(stdout) == 0) return OutputEnd::kWritten;
  // A pipe without a reader, a socket whose peer has gone and a hung-up terminal all report
  // an error or a hang-up to a poll for writing; a full disk or a failing device reports
  // neither.
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  if (::poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0) {
    return OutputEnd::kReaderGone;
  }
  return OutputEnd::kFailed;
}

void DiscardTypedAhead(int fd) {
  if (::isatty(fd) != 0) (void)::tcflush(fd, TCIFLUSH);
}

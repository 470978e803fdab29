#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iterator>

namespace {

constexpr int kCountedSignals[] = {SIGINT, SIGTERM, SIGHUP};
int g_interruptPipe[2] = {-1, -1};
struct sigaction g_previousHandling[std::size(kCountedSignals)] = {};
struct sigaction g_previousPipeHandling {};

// SIGINT, SIGTERM and SIGHUP each count as one interrupt.
void OnInterrupt(int) {
  const int saved = errno;
  const char byte = 1;
  (void)!::write(g_interruptPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

int CreatePipe(PipeEnds* ends) {
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *ends = {};
    return -1;
  }
  ends->readEnd = fds[0];
  ends->writeEnd = fds[1];
  return 0;
}

int ReadPipe(int readEnd, void* buffer, int capacity) {
  for (;;) {
    const ssize_t n = ::read(readEnd, buffer, static_cast<size_t>(capacity));
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<int>(n);
  }
}

bool WritePipe(int writeEnd, const void* data, int length) {
  const char* bytes = static_cast<const char*>(data);
  int written = 0;
  // A write may take only part of the data. If 4 of 10 bytes go out, the next write starts at
  // offset 4 and asks for 6.
  while (written < length) {
    const ssize_t n = ::write(writeEnd, bytes + written, static_cast<size_t>(length - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<int>(n);
  }
  return true;
}

void ClosePipeEnd(int end) {
  if (end >= 0) ::close(end);
}

int StartChildProcess(const std::vector<int>& closeInChild, const std::function<void()>& body) {
  // What this process has buffered must not be written twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child != 0) {
    if (child > 0) (void)::setpgid(child, child);
    return child > 0 ? static_cast<int>(child) : -1;
  }
  (void)::setpgid(0, 0);
  ::signal(SIGPIPE, SIG_IGN);
  // A child's run is ended by its parent only: a service manager that sends SIGTERM to every
  // process of the service, or a hang-up, reaches the parent, which counts it.
  for (int number : kCountedSignals) ::signal(number, SIG_IGN);
  for (int fd : closeInChild) {
    if (fd >= 0) ::close(fd);
  }
  body();
  ::_exit(0);
}

bool ReapChildProcess(int child, std::string* how) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      *how = "lost";
      return false;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  *how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                             : "exit status " + std::to_string(WEXITSTATUS(status));
  return false;
}

void KillChildProcess(int child) {
  // For kill, 0 and negative ids mean whole groups of processes, so the -1 of a failed start must
  // not get through.
  if (child > 0) (void)::kill(child, SIGKILL);
}

InterruptCounter::InterruptCounter() {
  // Non-blocking, so that the handler cannot hang on a full pipe and Take can stop at an empty
  // one.
  if (::pipe2(g_interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_interruptPipe[0] = g_interruptPipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kCountedSignals); ++i) {
    ::sigaction(kCountedSignals[i], &action, &g_previousHandling[i]);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &g_previousPipeHandling);
}

// The old handlers return before the pipe is closed; otherwise a late signal could write to a
// descriptor number already reused.
InterruptCounter::~InterruptCounter() {
  for (std::size_t i = 0; i < std::size(kCountedSignals); ++i) {
    ::sigaction(kCountedSignals[i], &g_previousHandling[i], nullptr);
  }
  ::sigaction(SIGPIPE, &g_previousPipeHandling, nullptr);
  ClosePipeEnd(g_interruptPipe[0]);
  ClosePipeEnd(g_interruptPipe[1]);
  g_interruptPipe[0] = g_interruptPipe[1] = -1;
}

int InterruptCounter::Take() {
  char bytes[64];
  int count = 0;
  for (;;) {
    const ssize_t n = ::read(g_interruptPipe[0], bytes, sizeof bytes);
    if (n <= 0) return count;
    for (ssize_t i = 0; i < n; ++i) count += bytes[i];
  }
}

int InterruptCounter::Handle() const {
  return g_interruptPipe[0];
}

int WaitForReadable(const std::vector<int>& handles, std::vector<bool>* ready) {
  std::vector<pollfd> fds;
  fds.reserve(handles.size());
  // A handle of -1 keeps its place, which poll ignores, so indexes in `fds`, `handles` and `ready`
  // stay aligned.
  for (int handle : handles) fds.push_back({handle, POLLIN, 0});
  ready->assign(handles.size(), false);
  int result = 0;
  do {
    // An interrupt breaks the wait; its byte in the counter's pipe ends the next one at once.
    result = ::poll(fds.data(), fds.size(), -1);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return -1;
  // Hang-up and error flags count as ready too, so a closed write end leads to the read that
  // returns 0.
  for (std::size_t i = 0; i < fds.size(); ++i) {
    (*ready)[i] = fds[i].fd >= 0 && fds[i].revents != 0;
  }
  return 0;
}

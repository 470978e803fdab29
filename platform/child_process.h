// Child processes that each run a part of this program on a copy of its memory, the pipes that
// carry their reports back, the user's interrupts (Ctrl+C), and the one wait for whatever of
// these comes first.
//
// A child is started by forking, without a new program: this process must have no other thread
// when it starts one.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Plain descriptors of pipes; -1 is none.
struct PipeEnds {
  int readEnd = -1;
  int writeEnd = -1;
};
// A pipe closed across a new program; 0, or -1 with both ends -1.
[[nodiscard]] int CreatePipe(PipeEnds* ends);
// One read of at most `capacity` bytes: the count, 0 at the end (every write end closed), -1
// on failure or when nothing waits on a non-blocking end.
[[nodiscard]] int ReadPipe(int readEnd, void* buffer, int capacity);
// Writes every byte unless the reader has gone: then false, and in a child (which ignores
// SIGPIPE) nothing else happens.
bool WritePipe(int writeEnd, const void* data, int length);
void ClosePipeEnd(int end);

// Starts `body` in a child process with a copy of this process's memory. The child is in a
// process group of its own, so Ctrl+C on the terminal reaches this process only; it ignores
// SIGPIPE, SIGINT, SIGTERM and SIGHUP (only KillChildProcess ends it early), closes
// `closeInChild` first, and ends when `body` returns, running no destructor and flushing
// nothing of this process. The child's id, or -1 when none could be started.
[[nodiscard]] int StartChildProcess(const std::vector<int>& closeInChild,
                                    const std::function<void()>& body);
// Waits for the child to end. True when it ended by returning from its body; otherwise `how`
// says how it ended ("exit status 3", "signal 9").
bool ReapChildProcess(int child, std::string* how);
// Ends the child at once.
void KillChildProcess(int child);

// While one exists, each SIGINT, SIGTERM or SIGHUP (an ssh session closing, a service stop,
// `timeout`) is counted as one interrupt instead of ending the process, and wakes
// WaitForReadable. An output whose reader has gone (SIGPIPE) does not end the process meanwhile
// either: the write fails. The previous handling comes back when it goes.
class InterruptCounter {
 public:
  InterruptCounter();
  InterruptCounter(const InterruptCounter&) = delete;
  InterruptCounter& operator=(const InterruptCounter&) = delete;
  ~InterruptCounter();
  // The interrupts since the last call.
  [[nodiscard]] int Take();
  // A handle that becomes readable at each interrupt (for WaitForReadable); a child closes it.
  [[nodiscard]] int Handle() const;
};

// Waits without a time limit until at least one of the handles (pipe ends, sockets; -1 is
// skipped) can be read or has reached its end; `ready` says which, one flag per handle. -1
// when the wait itself failed.
int WaitForReadable(const std::vector<int>& handles, std::vector<bool>* ready);

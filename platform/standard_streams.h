// The program's standard input and output as a command-line tool meets them: an output whose
// reader goes away (`| head`), one that cannot take what is written (a full disk), and a
// terminal's input typed before it was asked for.
#pragma once

// From now on a write to an output whose reader has gone fails instead of ending the program
// (SIGPIPE is ignored); children started later ignore it too.
void KeepRunningWhenOutputCloses();

enum class OutputEnd {
  kWritten,     // everything written reached the output
  kReaderGone,  // its reader closed it: a pipe's other end, a socket's peer, a hung-up terminal
  kFailed,      // a write failed while the output was still there (a full disk, an I/O error)
};

// Flushes standard output and says how the writes to it ended.
[[nodiscard]] OutputEnd EndStandardOutput();

// Drops what was typed on the terminal `fd` and not read yet; nothing when it is no terminal.
void DiscardTypedAhead(int fd);

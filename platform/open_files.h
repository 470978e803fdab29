// The process's limit of open files (descriptors: pipes, sockets, files).
#pragma once

// Raises the soft limit as far as the hard limit lets it; the soft limit then (INT_MAX when it
// has no bound an int holds), or -1 when it cannot be read.
[[nodiscard]] int RaiseOpenFileLimit();

// How many descriptors this process holds open now; -1 when that cannot be told.
[[nodiscard]] int OpenFileCount();

// Worker threads: started at normal priority with the default stack, detached, ending
// themselves by returning. The process may end while one runs.
#pragma once

// 0 when the thread runs; -1 when it could not be started.
[[nodiscard]] int StartWorkerThread(void (*body)(void* parameter), void* parameter);

// For tests: while set, StartWorkerThread starts nothing and returns -1, as when the system
// has no thread to give.
void SetWorkerStartFailsForTesting(bool fails);

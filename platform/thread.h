// Worker threads: started at normal priority with the default stack, detached, ending
// themselves by returning. The process may end while one runs.
//
// And bounded groups of jobs: RunJobsConcurrently runs many short jobs on threads of their own,
// a fixed number at a time, while the calling thread waits for them here and is told of each
// one as it ends.
#pragma once

#include <functional>

// 0 when the thread runs; -1 when it could not be started.
[[nodiscard]] int StartWorkerThread(void (*body)(void* parameter), void* parameter);

// For tests: while set, StartWorkerThread starts nothing and returns -1, as when the system
// has no thread to give.
void SetWorkerStartFailsForTesting(bool fails);

// Runs job(0) .. job(count - 1), at most `maxAtOnce` of them at the same time, each on a thread
// of the group, and calls ended(i) on the calling thread for each job i once it has returned,
// in the order in which they return. Returns when every job has ended and every thread of the
// group has been joined. Jobs start in the order of their numbers; a job must not wait for the
// calling thread, which waits for the jobs. When no thread can be started, the jobs run on the
// calling thread one after another, each followed by its ended(i). A count of 0 or less runs
// nothing.
void RunJobsConcurrently(int count, int maxAtOnce, const std::function<void(int job)>& job,
                         const std::function<void(int job)>& ended);

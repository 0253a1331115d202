#pragma once

#include <cstddef>
#include <functional>

// Parallel loops on a few worker threads that the process starts on first use
// and keeps until it ends, so that a loop does not pay for starting threads,
// and each worker keeps what it built for the last loop (thread_local state
// of the work) for the next one.

// The most worker threads kept; a loop runs on at most this many plus the
// calling thread.
inline constexpr unsigned kParallelWorkers = 3;

// Runs work(i) once for every i in [0, count), on the calling thread and on
// up to `threads` - 1 workers, and returns when every call has returned.
// Several threads may run loops at the same time; the workers share
// themselves out among them. Without workers (none could be started) the
// calling thread does everything. work must not throw.
void ParallelRun(size_t count, unsigned threads, const std::function<void(size_t)>& work);

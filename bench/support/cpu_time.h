#pragma once

namespace tandrell::bench {

// The CPU time this process has used so far, user and system, all threads, in seconds.
double processCpuSeconds();

// The same of another process, from /proc/<pid>/stat; 0 where it cannot be told.
double processCpuSecondsOf(long long pid);

}  // namespace tandrell::bench

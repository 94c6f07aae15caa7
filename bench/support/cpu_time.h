#pragma once

namespace tandrell::bench {

// The CPU time this process has used so far, user and system, all threads, in seconds.
double processCpuSeconds();

}  // namespace tandrell::bench

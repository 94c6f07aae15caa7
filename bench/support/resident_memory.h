#pragma once

namespace tandrell::bench {

// This process's resident memory (VmRSS) in KiB, or -1 where /proc cannot tell.
long residentKiB();

// The same in MiB, 0 where it cannot be told.
double residentMiB();

// The most it has been since the process started (VmHWM), in MiB, 0 where it cannot be told.
double peakResidentMiB();

// The same two of another process, 0 where they cannot be told (it has ended, say).
double residentMiBOf(long long pid);
double peakResidentMiBOf(long long pid);

}  // namespace tandrell::bench

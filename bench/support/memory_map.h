#pragma once

#include <cstdio>

namespace tandrell::bench {

// Where this process's resident memory lies, from /proc/self/smaps: the brk heap, the other anonymous
// mappings (malloc's per-thread arenas and its large blocks, thread stacks, images Qt keeps), each
// library's code and data, other mapped files (fonts, shared memory), and what malloc holds in use and
// free. Printed as lines of `indent` + text to `out`, the largest first.
void printResidentMap(std::FILE* out, const char* indent, int libraries = 8);

// Copies /proc/self/smaps and malloc's own report to the files named by TANDRELL_BENCH_SMAPS (+ ".malloc"),
// when it is set, for a closer look than the summary.
void keepResidentMapWhereAsked();

}  // namespace tandrell::bench

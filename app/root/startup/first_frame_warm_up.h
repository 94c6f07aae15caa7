#pragma once

namespace tandrell::shell {

// Starts, on worker threads, the process-wide set-up that the loading view's first frame waits for and that
// would otherwise run one step after another on the event loop: the font database, the decoded logos and,
// outside Windows, the session-bus connection the system brightness is read over. Each only fills a cache
// that the event loop's own first use then finds ready; nothing is shown, read back or changed.
void warmUpFirstFrame();

// Starts, on a worker thread, the TLS set-up that the root's first translations request otherwise runs on
// the event loop (it loads the TLS libraries). Like the above it only fills a process-wide cache.
void warmUpRootFrame();

}  // namespace tandrell::shell

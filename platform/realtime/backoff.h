#pragma once

#include <chrono>
#include <functional>

namespace platform::realtime {

// Full-jitter exponential backoff: attempt n waits a random time in [min, min + min(max, min * 2^n)],
// capped at max, so that many clients dropped together do not come back together.
class Backoff {
public:
    using Random = std::function<std::chrono::milliseconds::rep(std::chrono::milliseconds::rep upTo)>;

    Backoff(std::chrono::milliseconds minDelay, std::chrono::milliseconds maxDelay, Random random = {});

    std::chrono::milliseconds next();
    void reset() { attempt_ = 0; }
    int attempt() const { return attempt_; }

    // The delay for one attempt, for a given draw in [0, upTo].
    static std::chrono::milliseconds delayFor(int attempt, std::chrono::milliseconds minDelay,
                                              std::chrono::milliseconds maxDelay, const Random& random);

private:
    std::chrono::milliseconds min_;
    std::chrono::milliseconds max_;
    Random random_;
    int attempt_ = 0;
};

// A failed token refresh (the connection's and a subscription's) is retried after these bounds, growing like
// reconnects do.
inline constexpr std::chrono::milliseconds kMinRefreshRetryDelay{1000};
inline constexpr std::chrono::milliseconds kMaxRefreshRetryDelay{20000};

}  // namespace platform::realtime

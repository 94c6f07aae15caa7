/*
 * Computes growing, randomised waits between attempts. Each call to `next` uses the current
 * attempt number and then raises it, until a reset starts over.
 */
#include "platform/realtime/backoff.h"

#include <QRandomGenerator>

#include <algorithm>

namespace platform::realtime {

namespace {

constexpr int kMaxDoublings = 31;

std::chrono::milliseconds::rep uniform(std::chrono::milliseconds::rep upTo) {
    // bounded() excludes its upper end, so one is added to make `upTo` itself possible.
    return static_cast<std::chrono::milliseconds::rep>(
        QRandomGenerator::global()->bounded(static_cast<quint64>(upTo) + 1));
}

}  // namespace

Backoff::Backoff(std::chrono::milliseconds minDelay, std::chrono::milliseconds maxDelay, Random random)
    : min_(minDelay),
      max_(std::max(minDelay, maxDelay)),
      random_(random ? std::move(random) : Random(uniform)) {}

std::chrono::milliseconds Backoff::next() {
    const auto delay = delayFor(attempt_, min_, max_, random_);
    // The counter stops at 31, so it cannot overflow however long the retries go on.
    if (attempt_ < kMaxDoublings) {
        ++attempt_;
    }
    return delay;
}

std::chrono::milliseconds Backoff::delayFor(int attempt, std::chrono::milliseconds minDelay,
                                            std::chrono::milliseconds maxDelay, const Random& random) {
    const auto min = minDelay.count();
    const auto max = maxDelay.count();
    const int doublings = std::clamp(attempt, 0, kMaxDoublings);
    // min * 2^n, saturating at max so the shift cannot overflow.
    auto window = min;
    for (int i = 0; i < doublings && window < max; ++i) {
        window *= 2;
    }
    // With min 1000 and max 20000, attempt 2 gives a window of 4000, and a draw of 2500 waits 3500
    // ms. At attempt 5 doubling reaches 32000, which is cut to 20000.
    window = std::min(window, max);
    const auto draw = std::clamp<std::chrono::milliseconds::rep>(random(window), 0, window);
    return std::chrono::milliseconds(std::min(max, min + draw));
}

}  // namespace platform::realtime

/*
 * Decides from text changes and two timers when a typing signal is due, and sends it through
 * coroutines that share one Core. A change with text starts or refreshes the session and restarts
 * both timers; the idle timer ends it, and the repeating heartbeat refreshes it. Trues take a turn
 * on sendChain and check the session again once they have it, since it may have ended while they
 * waited. Ending by stop sends a false at once and another through the chain. Coroutines hold the
 * Core strongly and timer callbacks weakly, so a send can finish after the controller is gone.
 */
#include "chat/engine/typing_session_controller.h"

#include "platform/async/serial_chain.h"
#include "platform/async/spawn.h"

#include <cstdint>

namespace tandrell::chat {

using platform::async::SerialChain;
using platform::async::spawn;

// Shared with the sends on their way, which may outlive the controller.
struct TypingSessionController::Core : std::enable_shared_from_this<Core> {
    Core(Send s, ChatClock& c) : send(std::move(s)), clock(c) {}

    Send send;
    ChatClock& clock;
    std::uint64_t generation = 0;
    bool active = false;
    bool disposed = false;
    // Set when a true's send returns, failed or not, and kept across sessions, so the spacing also
    // holds after a quick restart.
    std::chrono::milliseconds lastTrueSentAt{0};
    std::unique_ptr<ChatClock::Timer> idleTimer;
    std::unique_ptr<ChatClock::Timer> heartbeatTimer;
    SerialChain sendChain;

    void onTextChanged(bool hasText) {
        if (disposed) {
            return;
        }
        if (!hasText) {
            if (active) {
                stop();
            }
            return;
        }
        if (active) {
            maybeRefreshTrue();
        } else {
            // Set before the true is queued: with the chain free it may run at once, and it is
            // dropped unless the session is active.
            active = true;
            ++generation;
            enqueueTrue();
        }
        resetIdleTimer();
    }

    void stop() {
        if (disposed) {
            return;
        }
        cancelTimers();
        if (active) {
            active = false;
            ++generation;
            enqueueFalse();
        }
    }

    void dispose() {
        if (disposed) {
            return;
        }
        disposed = true;
        cancelTimers();
        if (active) {
            active = false;
            ++generation;
            // Sent directly, since sendFalse does nothing once disposed is set and the chain may
            // still be held by an unfinished true.
            spawn(deliver(shared_from_this(), false), "typing: last false");
        }
    }

    void cancelTimers() {
        idleTimer.reset();
        heartbeatTimer.reset();
    }

    void resetIdleTimer() {
        idleTimer.reset();
        // The Core owns the timer; a strong pointer in the timer's callback would close a cycle
        // and keep the Core alive.
        std::weak_ptr<Core> weak = weak_from_this();
        idleTimer = clock.start(kIdleTimeout, false, [weak] {
            if (auto core = weak.lock(); core && core->active) {
                core->stop();
            }
        });
        // The heartbeat counts from the latest keystroke. With a keystroke each second it never
        // gets to fire, and the keystrokes themselves bring the refresh.
        ensureHeartbeat();
    }

    void ensureHeartbeat() {
        heartbeatTimer.reset();
        if (!active || disposed) {
            return;
        }
        std::weak_ptr<Core> weak = weak_from_this();
        heartbeatTimer = clock.start(kRefreshInterval, true, [weak] {
            auto core = weak.lock();
            if (!core) {
                return;
            }
            if (!core->active || core->disposed) {
                core->heartbeatTimer.reset();
                return;
            }
            core->maybeRefreshTrue();
        });
    }

    void maybeRefreshTrue() {
        if (active && !disposed && clock.now() - lastTrueSentAt >= kRefreshInterval) {
            enqueueTrue();
        }
    }

    void enqueueTrue() { spawn(queuedTrue(shared_from_this(), generation), "typing: true"); }

    // The first false goes out at once, even past a true still in flight; the second waits its
    // turn and so comes behind that true.
    void enqueueFalse() {
        spawn(sendFalse(shared_from_this()), "typing: false");
        spawn(queuedFalse(shared_from_this()), "typing: queued false");
    }

    static QCoro::Task<void> deliver(std::shared_ptr<Core> core, bool isTyping) {
        try {
            QCoro::Task<void> sending = core->send(isTyping);
            co_await sending;
        } catch (...) {
            // A lost signal is made good by the next one.
        }
    }

    static QCoro::Task<void> sendTrue(std::shared_ptr<Core> core, std::uint64_t generation) {
        if (core->disposed || generation != core->generation || !core->active ||
            core->clock.now() - core->lastTrueSentAt < kMinTrueSpacing) {
            co_return;
        }
        QCoro::Task<void> sending = deliver(core, true);
        co_await sending;
        core->lastTrueSentAt = core->clock.now();
        // The session may have ended during the send, by dispose as well, since that also advances
        // the generation. The false then follows the late true.
        if (generation != core->generation || !core->active) {
            QCoro::Task<void> retracting = deliver(core, false);
            co_await retracting;
        }
    }

    static QCoro::Task<void> sendFalse(std::shared_ptr<Core> core) {
        if (core->disposed) {
            co_return;
        }
        QCoro::Task<void> sending = deliver(core, false);
        co_await sending;
    }

    static QCoro::Task<void> queuedTrue(std::shared_ptr<Core> core, std::uint64_t generation) {
        QCoro::Task<SerialChain::Turn> taking = core->sendChain.take();
        // The turn stays in scope until the coroutine ends, which keeps later sends waiting for
        // the whole of this one.
        const SerialChain::Turn turn = co_await taking;
        QCoro::Task<void> sending = sendTrue(core, generation);
        co_await sending;
    }

    static QCoro::Task<void> queuedFalse(std::shared_ptr<Core> core) {
        QCoro::Task<SerialChain::Turn> taking = core->sendChain.take();
        const SerialChain::Turn turn = co_await taking;
        QCoro::Task<void> sending = sendFalse(core);
        co_await sending;
    }
};

TypingSessionController::TypingSessionController(Send send, ChatClock& clock)
    : core_(std::make_shared<Core>(std::move(send), clock)) {}

TypingSessionController::~TypingSessionController() {
    core_->dispose();
    core_->cancelTimers();
}

void TypingSessionController::onTextChanged(bool hasText) {
    core_->onTextChanged(hasText);
}

void TypingSessionController::stop() {
    core_->stop();
}

void TypingSessionController::dispose() {
    core_->dispose();
}

bool TypingSessionController::active() const {
    return core_->active;
}

}  // namespace tandrell::chat

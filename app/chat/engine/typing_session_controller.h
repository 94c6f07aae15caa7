#pragma once

#include "chat/engine/chat_clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace tandrell::chat {

using namespace std::chrono_literals;

// Turns the composer's text changes into a few well-spaced typing signals: true when typing starts, again
// every few seconds while it goes on, false when it stops. A session starts with the first non-empty text and
// ends when the text is emptied, after a pause, on `stop` or on `dispose`; each start and end advances a
// generation, and a queued true of an older generation is never sent. Sends run one after another; a false
// always follows a true that raced the end of its session. Failures of the send callback are absorbed.
class TypingSessionController {
public:
    using Send = std::function<QCoro::Task<void>(bool isTyping)>;

    static constexpr std::chrono::milliseconds kIdleTimeout = 5s;
    static constexpr std::chrono::milliseconds kMinTrueSpacing = 1s;
    static constexpr std::chrono::milliseconds kRefreshInterval = 4s;

    // The clock must outlive every send the controller starts.
    explicit TypingSessionController(Send send, ChatClock& clock = ChatClock::system());
    // Disposes.
    ~TypingSessionController();
    TypingSessionController(const TypingSessionController&) = delete;
    TypingSessionController& operator=(const TypingSessionController&) = delete;

    // Whether the composer's trimmed text is not empty.
    void onTextChanged(bool hasText);
    void stop();
    // Final. An active session is ended with one last false, so the other side's indicator does not linger.
    void dispose();

    bool active() const;

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace tandrell::chat

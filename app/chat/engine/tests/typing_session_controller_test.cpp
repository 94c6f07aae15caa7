// The composer's typing signals on a clock the test moves by hand.
#include "chat/engine/typing_session_controller.h"
#include "chat/engine/tests/manual_clock.h"
#include "platform/async/completion.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrell::chat::testkit {
namespace {

using namespace std::chrono_literals;

// One call of the send callback, in the order the calls were made.
struct Signal {
    bool isTyping;
    std::chrono::milliseconds at;  // since the test began
    bool operator==(const Signal&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Signal& s) {
    return out << (s.isTyping ? "true@" : "false@") << s.at.count();
}

// A signal is recorded as soon as the controller calls send, and the tests compare the whole list,
// so a surplus signal fails them just as a lacking one does.
class TypingControllerTest : public ::testing::Test {
protected:
    TypingControllerTest() : start_(clock.now()) {}

    // Made on first use, so a case can drop the controller with made.reset() and the next call
    // builds a fresh one on the same clock.
    TypingSessionController& controller() {
        if (!made) {
            made = std::make_unique<TypingSessionController>([this](bool isTyping) { return send(isTyping); },
                                                             clock);
        }
        return *made;
    }

    QCoro::Task<void> send(bool isTyping) {
        // Recorded before the failure or the wait, so the list holds attempts, not successes.
        signals.push_back({isTyping, clock.now() - start_});
        if (failNext) {
            failNext = false;
            throw std::runtime_error("server unreachable");
        }
        if (holdNext) {
            holdNext = false;
            platform::async::Completion<> held;
            pending = held;
            QCoro::Task<void> waiting = held.wait();
            co_await waiting;
        }
    }

    // Moves to `at`, counted from start_, then types. Timers due up to and including that moment
    // fire before the keystroke. Times must not decrease, as a smaller `at` would turn the clock
    // back.
    void typeAt(std::chrono::milliseconds at, bool hasText = true) {
        clock.advance(at - (clock.now() - start_));
        controller().onTextChanged(hasText);
        ManualClock::drain();
    }

    ManualClock clock;
    std::chrono::milliseconds start_;
    std::vector<Signal> signals;
    bool failNext = false;
    bool holdNext = false;
    std::optional<platform::async::Completion<>> pending;
    // Declared last and so destroyed first: ending an active session still calls send, which needs
    // the members above.
    std::unique_ptr<TypingSessionController> made;
};

TEST_F(TypingControllerTest, SignalsFollowTheTypingPattern) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::chrono::milliseconds, bool>> keystrokes;  // at, text present
        std::chrono::milliseconds until;
        std::vector<Signal> expected;
    };
    // The last case in numbers: the true at 0ms went out, the new session's true at 500ms falls
    // under the one-second minimum and is dropped, and the heartbeat started at 500ms sends the
    // next at 4500ms.
    const std::vector<Case> cases = {
        {"one keystroke: at once, on the heartbeat, and false twice at the idle end",
         {{0ms, true}},
         10s,
         {{true, 0ms}, {true, 4s}, {false, 5s}, {false, 5s}}},
        {"keystrokes a second apart: a true every four seconds, no heartbeat",
         {{0s, true},
          {1s, true},
          {2s, true},
          {3s, true},
          {4s, true},
          {5s, true},
          {6s, true},
          {7s, true},
          {8s, true}},
         8500ms,
         {{true, 0s}, {true, 4s}, {true, 8s}}},
        {"clearing the text ends the session at once",
         {{0ms, true}, {300ms, false}},
         10s,
         {{true, 0ms}, {false, 300ms}, {false, 300ms}}},
        {"clearing without a session sends nothing", {{0ms, false}, {2s, false}}, 10s, {}},
        {"a restart within a second waits for the refresh",
         {{0ms, true}, {200ms, false}, {500ms, true}},
         5s,
         {{true, 0ms}, {false, 200ms}, {false, 200ms}, {true, 4500ms}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping a controller whose session is still active, as after the second case, sends one
        // more false. This has to come before the list is cleared, or that false would count for
        // the next case.
        made.reset();
        ManualClock::drain();
        signals.clear();
        start_ = clock.now();
        for (const auto& [at, hasText] : c.keystrokes) {
            typeAt(at, hasText);
        }
        clock.advance(c.until - (clock.now() - start_));
        EXPECT_EQ(signals, c.expected);
    }
}

TEST_F(TypingControllerTest, AFailingSendDoesNotStopLaterSignals) {
    // The failed true still counts for the spacing, so the next one comes on the heartbeat at 4s
    // and not sooner.
    failNext = true;
    typeAt(0ms);
    clock.advance(6s);
    EXPECT_EQ(signals, (std::vector<Signal>{{true, 0ms}, {true, 4s}, {false, 5s}, {false, 5s}}));
}

TEST_F(TypingControllerTest, DisposeEndsTheSessionWithOneFalseAndATrueOnItsWayIsRetracted) {
    holdNext = true;
    typeAt(0ms);
    ASSERT_TRUE(pending.has_value());
    clock.advance(500ms);
    controller().dispose();
    ManualClock::drain();
    EXPECT_EQ(signals, (std::vector<Signal>{{true, 0ms}, {false, 500ms}}));

    clock.advance(500ms);
    // The held true returns at 1s to a session that has ended, so one more false goes out at that
    // time.
    pending->succeed();
    ManualClock::drain();
    // The true that raced the end is followed by a false; nothing else ever comes.
    made.reset();
    clock.advance(20s);
    EXPECT_EQ(signals, (std::vector<Signal>{{true, 0ms}, {false, 500ms}, {false, 1s}}));
}

TEST_F(TypingControllerTest, NothingStartsAfterDispose) {
    typeAt(0ms);
    controller().dispose();
    controller().onTextChanged(true);
    controller().stop();
    clock.advance(20s);
    // One false, not the two that a stop sends.
    EXPECT_EQ(signals, (std::vector<Signal>{{true, 0ms}, {false, 0ms}}));
    EXPECT_FALSE(controller().active());
}

}  // namespace
}  // namespace tandrell::chat::testkit

/*
 * Checks the order in which a ringing call is announced and taken back, and that a failure in one
 * part does not stop the others. The window, toast and player doubles write into one shared log,
 * so a test can compare whole sequences, while the logger's lines are captured separately for the
 * warnings. A gate can hold a ringtone's load open, which lets a dismissal arrive in the middle of
 * a start.
 */
#include "calls/views/incoming_call_notifier.h"

#include "core/logging/logger_repository.h"
#include "platform/async/completion.h"
#include "platform/async/spawn.h"
#include "testing/support/wait_for.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrell::calls {
namespace {

using tandrell::testkit::waitUntil;

using Log = std::vector<std::string>;

// A player that writes what it is asked into the shared log; its load can be held open or made to fail.
class RecordingPlayer : public RingtonePlayer {
public:
    // The serial number tells a replaced player from its successor in the shared log. An empty
    // gate means that the load does not wait.
    RecordingPlayer(std::shared_ptr<Log> log, int serial, std::optional<platform::async::Completion<>> gate,
                    bool failLoad)
        : log_(std::move(log)), serial_(serial), gate_(std::move(gate)), failLoad_(failLoad) {}

    QCoro::Task<void> load(QString asset) override {
        // Logged before the wait, so a test can tell that the load has begun while it is still
        // held open.
        log_->push_back(name() + " load " + asset.toStdString());
        if (gate_ && !gate_->settled()) {
            // The copy lives in the coroutine's frame and keeps the gate valid for the whole wait.
            // The flag read afterwards is a member, so the player itself must still exist when the
            // load resumes.
            const platform::async::Completion<> gate = *gate_;
            QCoro::Task<void> waiting = gate.wait();
            co_await waiting;
        }
        if (failLoad_) {
            // Thrown inside a coroutine, so it reaches whoever awaits the load and not the plain
            // call that started it.
            throw std::runtime_error("asset not found");
        }
    }
    void setLoopOne() override { log_->push_back(name() + " loop"); }
    void play() override { log_->push_back(name() + " play"); }
    void stop() override { log_->push_back(name() + " stop"); }

private:
    std::string name() const { return "player" + std::to_string(serial_); }

    std::shared_ptr<Log> log_;
    int serial_;
    std::optional<platform::async::Completion<>> gate_;
    bool failLoad_;
};

class IncomingCallNotifierTest : public ::testing::Test {
protected:
    IncomingCallNotifierTest() : logger([this](std::string_view line) { lines.emplace_back(line); }) {}

    // The focus, toast and cancel flags are read when the callback runs, the gate and the load
    // flag when a player is made. A test must therefore set the latter two before it shows a
    // notification.
    IncomingCallNotifier::Options options() {
        IncomingCallNotifier::Options o;
        o.focusWindow = [this]() -> QCoro::Task<void> {
            // Each callback logs before it may throw, so a failed attempt shows up in the sequence
            // too.
            log->push_back("focus");
            if (failFocus) {
                throw std::runtime_error("no window");
            }
            co_return;
        };
        o.showToast = [this](std::string callId, std::string callerName) -> QCoro::Task<void> {
            log->push_back("toast " + callId + " " + callerName);
            if (failToast) {
                throw std::runtime_error("no notification server");
            }
            co_return;
        };
        o.cancelToast = [this]() -> QCoro::Task<void> {
            log->push_back("cancelToast");
            if (failCancel) {
                throw std::runtime_error("gone");
            }
            co_return;
        };
        o.makePlayer = [this]() -> std::unique_ptr<RingtonePlayer> {
            // Counted up before use, so the first player is "player1".
            return std::make_unique<RecordingPlayer>(log, ++players, loadGate, failLoad);
        };
        o.ringtoneAsset = QStringLiteral(":/ring.mp3");
        return o;
    }
    // Looks for a part of a line, so whatever the logger puts around the message does not matter.
    bool warned(const std::string& text) const {
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Declared before the logger, whose sink writes into it, so it is built earlier and destroyed
    // later.
    std::vector<std::string> lines;
    core::LoggerRepository logger;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    int players = 0;
    std::optional<platform::async::Completion<>> loadGate;
    bool failFocus = false;
    bool failToast = false;
    bool failCancel = false;
    bool failLoad = false;
};

TEST_F(IncomingCallNotifierTest, ShowFocusesRingsInALoopThenShowsTheToast) {
    IncomingCallNotifier notifier(logger, options());
    tandrell::testkit::waitFor(notifier.showIncomingCallNotification("u1", "Agent"));
    EXPECT_EQ(*log,
              (Log{"focus", "player1 load :/ring.mp3", "player1 loop", "player1 play", "toast u1 Agent"}));
    EXPECT_TRUE(notifier.ringing());

    tandrell::testkit::waitFor(notifier.dismissIncomingCallNotification());
    // The toast is removed first and the ringtone stopped after it, hence the last entry and the
    // one before it.
    EXPECT_EQ(log->back(), "player1 stop");
    EXPECT_EQ((*log)[log->size() - 2], "cancelToast");
    EXPECT_FALSE(notifier.ringing());
}

TEST_F(IncomingCallNotifierTest, EachPartFailsAlone) {
    struct Case {
        const char* name;
        bool focus, toast, load;
        std::vector<std::string> expected;
        const char* warning;
    };
    // One part fails in each row. A lost focus is passed over without any log line, a failed toast
    // comes after the ringtone has started, and a failed load drops only "loop" and "play" while
    // the toast still follows.
    const std::vector<Case> cases = {
        {"no window",
         true,
         false,
         false,
         {"focus", "player1 load :/ring.mp3", "player1 loop", "player1 play", "toast u1 Agent"},
         nullptr},
        {"no notification server",
         false,
         true,
         false,
         {"focus", "player1 load :/ring.mp3", "player1 loop", "player1 play", "toast u1 Agent"},
         "[CallNotifier] Desktop notification error: no notification server"},
        {"missing asset",
         false,
         false,
         true,
         {"focus", "player1 load :/ring.mp3", "toast u1 Agent"},
         "[CallNotifier] Failed to play ringtone: asset not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        lines.clear();
        // Each row has a new notifier, so the count restarts and every row can expect "player1".
        players = 0;
        failFocus = c.focus;
        failToast = c.toast;
        failLoad = c.load;
        IncomingCallNotifier notifier(logger, options());
        tandrell::testkit::waitFor(notifier.showIncomingCallNotification("u1", "Agent"));
        EXPECT_EQ(*log, c.expected);
        if (c.warning != nullptr) {
            EXPECT_TRUE(warned(c.warning));
        } else {
            // The streamed text is evaluated only if the check fails, so front() is not called on
            // an empty list.
            EXPECT_TRUE(lines.empty()) << lines.front();
        }
    }
}

TEST_F(IncomingCallNotifierTest, ADismissalRacingTheStartLeavesNothingPlaying) {
    // The gate has to exist before the show, because the player takes its copy when it is made.
    // The copies share one state, so settling this one later releases the player.
    loadGate.emplace();
    IncomingCallNotifier notifier(logger, options());
    platform::async::spawn(notifier.showIncomingCallNotification("u1", "Agent"), "show");
    ASSERT_TRUE(waitUntil([&] { return log->size() == 2; }));  // focus, load waiting
    // The dismissal adds "cancelToast" and "player1 stop" to the two entries, making four. It does
    // not wait for the held load.
    tandrell::testkit::waitFor(notifier.dismissIncomingCallNotification());
    EXPECT_FALSE(notifier.ringing());
    loadGate->succeed();
    // Only the toast may be added once the load is released: five entries in all. A start that
    // went on regardless would add "loop" and "play" and break the comparison below.
    ASSERT_TRUE(waitUntil([&] { return log->size() == 5; }));
    EXPECT_TRUE(warned("[CallNotifier] Failed to play ringtone: "));
    // No "loop" or "play" after the stop; the start's toast still follows.
    EXPECT_EQ(*log,
              (Log{"focus", "player1 load :/ring.mp3", "cancelToast", "player1 stop", "toast u1 Agent"}));
    // Asked again because the resumed start must not mark the notifier as ringing after the
    // dismissal.
    EXPECT_FALSE(notifier.ringing());
}

TEST_F(IncomingCallNotifierTest, ARingAgainReplacesThePlayer) {
    IncomingCallNotifier notifier(logger, options());
    tandrell::testkit::waitFor(notifier.showIncomingCallNotification("u1", "Agent"));
    log->clear();
    tandrell::testkit::waitFor(notifier.showIncomingCallNotification("u2", "Other"));
    // The old player is stopped before the new one loads, so two ringtones never sound at once.
    // The log was cleared, so these entries belong to the second call alone.
    EXPECT_EQ(*log, (Log{"focus", "player1 stop", "player2 load :/ring.mp3", "player2 loop", "player2 play",
                         "toast u2 Other"}));
}

TEST_F(IncomingCallNotifierTest, AToastThatCannotBeRemovedStillStopsTheRingtone) {
    failCancel = true;
    IncomingCallNotifier notifier(logger, options());
    tandrell::testkit::waitFor(notifier.showIncomingCallNotification("u1", "Agent"));
    tandrell::testkit::waitFor(notifier.dismissIncomingCallNotification());
    // The stop comes after the failed removal, so the error must be caught between the two steps;
    // otherwise the ringtone would go on in its loop.
    EXPECT_EQ(log->back(), "player1 stop");
    EXPECT_FALSE(notifier.ringing());
    tandrell::testkit::waitFor(
        notifier.dismissIncomingCallNotification());  // nothing left to stop, nothing fails
}

}  // namespace
}  // namespace tandrell::calls

/*
 * Stands in for the call engine's media, alerts, consent and router, so that a test can run the
 * engine and read what it asked for, in order. The doubles write to one shared log, and their
 * public fields let the test steer them: gates hold a join or disposal open, flags make one fail,
 * and the ids and the location are what the engine reads back. RecordingSeams builds the four
 * together and hands them over as a CallSeams.
 */
#pragma once

#include "calls/call_seams.h"
#include "platform/async/completion.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrell::testkit {

// One ordered record of what the call engine asked of its seams, shared by the recording doubles below, so
// that a test sees the order across seams: "toast u1 Agent", "dismissToast", "disposeAudio u1", "go /chats".
using SeamLog = std::vector<std::string>;

// Joins and audio disposals log one line at the start and another at the end, so overlap is
// visible: "setup u1", "disposeAudio u1", "joined u1" means the disposal began while the join was
// still waiting.
class RecordingCallMedia : public calls::CallMedia {
public:
    explicit RecordingCallMedia(std::shared_ptr<SeamLog> log) : log_(std::move(log)) {}

    QCoro::Task<void> setupAudioBridge(AudioBridgeJoin join) override {
        log_->push_back("setup " + join.uuid);
        // Kept before the gate and the failure, so joins also holds attempts that are still
        // waiting or were refused.
        joins.push_back(join);
        if (setupGate && !setupGate->settled()) {
            // The wait uses a copy in the coroutine's own frame, so a test may reset or replace
            // setupGate meanwhile without destroying the object being waited on.
            const platform::async::Completion<> gate = *setupGate;
            QCoro::Task<void> waiting = gate.wait();
            co_await waiting;
        }
        // Read after the gate, so a test can decide on failure while the join is held. A refused
        // join leaves "setup u1" without "joined u1".
        if (failSetup) {
            throw std::runtime_error("gateway refused the room");
        }
        log_->push_back("joined " + join.uuid);
    }
    void stopSending(std::string uuid) override { log_->push_back("stopSending " + uuid); }
    QCoro::Task<void> disposeAudioBridge(std::string uuid) override {
        log_->push_back("disposeAudio " + uuid);
        if (disposalGate && !disposalGate->settled()) {
            const platform::async::Completion<> gate = *disposalGate;
            QCoro::Task<void> waiting = gate.wait();
            co_await waiting;
        }
        log_->push_back("disposedAudio " + uuid);
    }
    QCoro::Task<void> disposeScreenShare(std::string uuid) override {
        log_->push_back("disposeScreen " + uuid);
        // The line is logged before the throw, so a failed disposal still shows as asked for. The
        // exception reaches whoever awaits the task.
        if (failScreenShare) {
            throw std::runtime_error("capture stuck");
        }
        co_return;
    }
    QCoro::Task<void> reconnectCallFromScratch() override {
        log_->push_back("reconnect");
        // Makes the function a coroutine, which its Task return type needs although nothing is
        // awaited. QCoro tasks start at the call, so the line is logged even before the caller
        // awaits.
        co_return;
    }

    std::vector<AudioBridgeJoin> joins;
    bool failSetup = false;
    bool failScreenShare = false;
    // While set and unsettled, audio-room disposals wait for it.
    std::optional<platform::async::Completion<>> disposalGate;
    // While set and unsettled, joins wait for it.
    std::optional<platform::async::Completion<>> setupGate;

private:
    std::shared_ptr<SeamLog> log_;
};

class RecordingCallAlerts : public calls::CallAlerts {
public:
    explicit RecordingCallAlerts(std::shared_ptr<SeamLog> log) : log_(std::move(log)) {}

    QCoro::Task<void> showIncomingCallNotification(std::string uuid, std::string callerName) override {
        log_->push_back("toast " + uuid + " " + callerName);
        co_return;
    }
    QCoro::Task<void> dismissIncomingCallNotification() override {
        log_->push_back("dismissToast");
        co_return;
    }
    QCoro::Task<void> showIncomingCallDesktopDialog(calls::AppCallData call) override {
        log_->push_back("dialog " + call.uuid);
        co_return;
    }
    QCoro::Task<void> dismissIncomingCallDesktopDialog() override {
        log_->push_back("dismissDialog");
        co_return;
    }
    void showErrorNotice(std::string key) override { log_->push_back("notice " + key); }

private:
    std::shared_ptr<SeamLog> log_;
};

// Unlike the alerts double, this one keeps state that the engine can query: which call has a
// dialog open and which one is waiting for accessibility.
class RecordingCallConsent : public calls::CallConsent {
public:
    explicit RecordingCallConsent(std::shared_ptr<SeamLog> log) : log_(std::move(log)) {}

    QCoro::Task<void> showRemoteControlRequestDialog(std::string agentName, std::string callId) override {
        log_->push_back("consent " + agentName + " " + callId);
        // The task ends at once, but the dialog counts as open until dismissDialog(). Showing
        // another replaces the id.
        dialogCallId = callId;
        co_return;
    }
    std::optional<std::string> openDialogCallId() const override { return dialogCallId; }
    std::optional<std::string> accessibilityWaitCallId() const override { return waitCallId; }
    QCoro::Task<void> dismissDialog() override {
        // Logged before the reset because the line names the call. With no dialog open it is
        // "dismissConsent " with the trailing space, which saw() must be given exactly.
        log_->push_back("dismissConsent " + dialogCallId.value_or(""));
        dialogCallId.reset();
        co_return;
    }
    QCoro::Task<void> abortAccessibilityWait() override {
        log_->push_back("abortAccessibilityWait " + waitCallId.value_or(""));
        waitCallId.reset();
        co_return;
    }
    void clearGrant() override { log_->push_back("clearGrant"); }
    // Only logged: an open dialog's id or a pending wait stays set after this.
    void close() override { log_->push_back("closeConsent"); }

    std::optional<std::string> dialogCallId;
    // No method here sets this; a test assigns it to pretend that a wait is under way.
    std::optional<std::string> waitCallId;

private:
    std::shared_ptr<SeamLog> log_;
};

class RecordingCallRouter : public calls::CallRouter {
public:
    explicit RecordingCallRouter(std::shared_ptr<SeamLog> log) : log_(std::move(log)) {}

    std::optional<std::string> location() const override { return at; }
    void go(std::string path) override {
        log_->push_back("go " + path);
        // Later location() calls give the new path, so the engine sees its own navigation.
        at = path;
    }

    std::optional<std::string> at = std::string("/chats");

private:
    std::shared_ptr<SeamLog> log_;
};

// All four doubles over one log.
struct RecordingSeams {
    // Must stay the first member: members are initialised in declaration order, and the four
    // doubles below copy this pointer.
    std::shared_ptr<SeamLog> log = std::make_shared<SeamLog>();
    std::shared_ptr<RecordingCallMedia> media = std::make_shared<RecordingCallMedia>(log);
    std::shared_ptr<RecordingCallAlerts> alerts = std::make_shared<RecordingCallAlerts>(log);
    std::shared_ptr<RecordingCallConsent> consent = std::make_shared<RecordingCallConsent>(log);
    std::shared_ptr<RecordingCallRouter> router = std::make_shared<RecordingCallRouter>(log);

    // The pointers are shared, so flags and gates set through this struct still affect the engine
    // that holds the seams.
    calls::CallSeams seams() const { return {media, alerts, consent, router}; }
    // True when `entry` was recorded.
    bool saw(const std::string& entry) const {
        // Compares whole lines: after "toast u1 Agent", saw("toast u1") is false. For order or
        // repeats, read the log itself.
        for (const std::string& line : *log) {
            if (line == entry) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace tandrell::testkit

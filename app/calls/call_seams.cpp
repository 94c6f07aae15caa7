/*
 * Supplies do-nothing implementations of the call engine's four collaborators, so that the engine
 * can call through each pointer without a null check. Their tasks finish at once, and their
 * queries report no location, open dialog or pending wait.
 */
#include "calls/call_seams.h"

namespace tandrell::calls {
namespace {

// Joining completes like a success although no room is joined, so the caller sees no failure.
class NoMedia : public CallMedia {
public:
    QCoro::Task<void> setupAudioBridge(AudioBridgeJoin) override { co_return; }
    void stopSending(std::string) override {}
    QCoro::Task<void> disposeAudioBridge(std::string) override { co_return; }
    QCoro::Task<void> disposeScreenShare(std::string) override { co_return; }
    QCoro::Task<void> reconnectCallFromScratch() override { co_return; }
};

class NoAlerts : public CallAlerts {
public:
    QCoro::Task<void> showIncomingCallNotification(std::string, std::string) override { co_return; }
    QCoro::Task<void> dismissIncomingCallNotification() override { co_return; }
    QCoro::Task<void> showIncomingCallDesktopDialog(AppCallData) override { co_return; }
    QCoro::Task<void> dismissIncomingCallDesktopDialog() override { co_return; }
    void showErrorNotice(std::string) override {}
};

// The request returns without asking anybody and grants nothing; with no call id reported, a
// comparison with a real call's id never matches.
class NoConsent : public CallConsent {
public:
    QCoro::Task<void> showRemoteControlRequestDialog(std::string, std::string) override { co_return; }
    std::optional<std::string> openDialogCallId() const override { return std::nullopt; }
    std::optional<std::string> accessibilityWaitCallId() const override { return std::nullopt; }
    QCoro::Task<void> dismissDialog() override { co_return; }
    QCoro::Task<void> abortAccessibilityWait() override { co_return; }
    void clearGrant() override {}
    void close() override {}
};

// Drops the path given to go, so the location is still none afterwards.
class NoRouter : public CallRouter {
public:
    std::optional<std::string> location() const override { return std::nullopt; }
    void go(std::string) override {}
};

}  // namespace

CallSeams CallSeams::withDefaults() const {
    // Copies the pointers, so given seams stay shared with the caller and this set keeps its gaps.
    // With only media set, the result holds that same object and three new ones.
    CallSeams out = *this;
    if (!out.media) {
        out.media = std::make_shared<NoMedia>();
    }
    if (!out.alerts) {
        out.alerts = std::make_shared<NoAlerts>();
    }
    if (!out.consent) {
        out.consent = std::make_shared<NoConsent>();
    }
    if (!out.router) {
        out.router = std::make_shared<NoRouter>();
    }
    return out;
}

}  // namespace tandrell::calls

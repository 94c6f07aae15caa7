/*
 * Stands in for the screen share in tests: public fields script how a start ends, and the flag and
 * counters tell afterwards what was asked of it.
 */
#pragma once

#include "calls/media/screen_share_control.h"

#include <stdexcept>
#include <string>

namespace tandrell::calls::testkit {

// The share as the consent flow sees it: a start gives the scripted outcome and publishes on success.
class ScriptedShare : public ScreenShareControl {
public:
    bool isScreenSharing() const override { return sharing; }
    bool isScreenSharingLoading() const override { return false; }
    QCoro::Task<void> toggleScreenSharing(bool) override { co_return; }
    QCoro::Task<StartOutcome> startScreenShare() override {
        ++starts;
        if (startFails) {
            throw std::runtime_error("capture broke");
        }
        // Any outcome but Started leaves sharing false, even if an earlier start had set it.
        sharing = outcome == StartOutcome::Started;
        co_return outcome;
    }
    QCoro::Task<void> stopScreenShare(std::string) override { co_return; }
    QCoro::Task<void> disposeScreenShare(bool) override {
        ++disposals;
        if (sharing) {
            // Cleared before the signal, so a directly connected slot already reads
            // isScreenSharing() as false. A disposal without a running share is counted but emits
            // nothing.
            sharing = false;
            Q_EMIT screenShareStopped();
        }
        co_return;
    }

    bool sharing = false;
    bool startFails = false;
    StartOutcome outcome = StartOutcome::Started;
    int starts = 0;
    int disposals = 0;
};

}  // namespace tandrell::calls::testkit

#pragma once

#include "calls/call_seams.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tandrell::calls::testkit {

// The consent flow recorded: what was asked, what was dismissed or aborted. A test opens a dialog or a wait
// for a call by setting its id, and makes a step fail by setting `fails`.
class RecordingConsent : public CallConsent {
public:
    QCoro::Task<void> showRemoteControlRequestDialog(std::string agent, std::string callId) override {
        requests.emplace_back(std::move(agent), std::move(callId));
        if (fails) {
            throw std::runtime_error("consent dialog broke");
        }
        co_return;
    }
    std::optional<std::string> openDialogCallId() const override { return dialogFor; }
    std::optional<std::string> accessibilityWaitCallId() const override { return waitFor; }
    QCoro::Task<void> dismissDialog() override {
        dialogFor.reset();
        ++dismissed;
        if (fails) {
            throw std::runtime_error("dismiss broke");
        }
        co_return;
    }
    QCoro::Task<void> abortAccessibilityWait() override {
        waitFor.reset();
        ++aborted;
        if (fails) {
            throw std::runtime_error("abort broke");
        }
        co_return;
    }

    void clearGrant() override {}
    void close() override {}

    std::vector<std::pair<std::string, std::string>> requests;
    std::optional<std::string> dialogFor;
    std::optional<std::string> waitFor;
    int dismissed = 0;
    int aborted = 0;
    bool fails = false;
};

}  // namespace tandrell::calls::testkit

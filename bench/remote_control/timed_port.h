#pragma once

#include "recording_port.h"

#include <atomic>
#include <chrono>
#include <span>

namespace tandrell::bench {

// The plugin's recording port, noting when the first record of a gesture reaches it.
class TimedPort : public veltrac_plugin::testkit::RecordingPort {
public:
    using Clock = std::chrono::steady_clock;

    unsigned sendInput(std::span<const veltrac_plugin::InputRecord> records) override {
        if (!sent_.exchange(true)) {
            firstSend_ = Clock::now();
        }
        return RecordingPort::sendInput(records);
    }
    // Forgets what was recorded and waits for the next gesture.
    void arm() {
        clear();
        sent_ = false;
    }
    bool sent() const { return sent_; }
    Clock::time_point firstSend() const { return firstSend_; }

private:
    std::atomic<bool> sent_{false};
    Clock::time_point firstSend_;
};

}  // namespace tandrell::bench

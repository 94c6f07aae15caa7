#pragma once

#include "calls/views/ringtone_player.h"

#include <memory>
#include <string>
#include <vector>

namespace tandrell::calls::testkit {

using AlertLog = std::vector<std::string>;

// A ringtone player that plays nothing and writes what it is asked into a shared log.
class RecordingRingtone : public RingtonePlayer {
public:
    explicit RecordingRingtone(std::shared_ptr<AlertLog> log) : log_(std::move(log)) {}
    QCoro::Task<void> load(QString) override {
        log_->push_back("ringtone load");
        co_return;
    }
    void setLoopOne() override {}
    void play() override { log_->push_back("ringtone play"); }
    void stop() override { log_->push_back("ringtone stop"); }

private:
    std::shared_ptr<AlertLog> log_;
};

}  // namespace tandrell::calls::testkit

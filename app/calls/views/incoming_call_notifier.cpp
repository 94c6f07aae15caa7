#include "calls/views/incoming_call_notifier.h"

#include "core/logging/logger_repository.h"

namespace tandrell::calls {

IncomingCallNotifier::IncomingCallNotifier(core::LoggerRepository& logger, Options options)
    : logger_(logger), options_(std::move(options)) {
    if (!options_.makePlayer) {
        options_.makePlayer = makeMediaRingtonePlayer;
    }
}

IncomingCallNotifier::~IncomingCallNotifier() {
    lifetime_.end();
    stopRingtone();
}

QCoro::Task<void> IncomingCallNotifier::showIncomingCallNotification(std::string callId,
                                                                     std::string callerName) {
    auto alive = lifetime_.token();
    if (options_.focusWindow) {
        try {
            QCoro::Task<void> focusing = options_.focusWindow();
            co_await focusing;
        } catch (...) {
            // The call still rings when the window cannot come forward.
        }
        if (alive.gone("focusWindow")) {
            co_return;
        }
    }
    QCoro::Task<void> starting = playRingtone();
    co_await starting;
    if (alive.gone("playRingtone")) {
        co_return;
    }
    if (!options_.showToast) {
        co_return;
    }
    try {
        QCoro::Task<void> toast = options_.showToast(std::move(callId), std::move(callerName));
        co_await toast;
    } catch (const std::exception& error) {
        if (alive.gone("showToast")) {
            co_return;
        }
        warn("[CallNotifier] Desktop notification error: ", error);
    }
}

QCoro::Task<void> IncomingCallNotifier::dismissIncomingCallNotification() {
    auto alive = lifetime_.token();
    if (options_.cancelToast) {
        try {
            QCoro::Task<void> cancelling = options_.cancelToast();
            co_await cancelling;
        } catch (...) {
            // A toast that cannot be removed must not keep the ringtone playing.
        }
        if (alive.gone("cancelToast")) {
            co_return;
        }
    }
    stopRingtone();
}

QCoro::Task<void> IncomingCallNotifier::playRingtone() {
    auto alive = lifetime_.token();
    if (slot_) {
        stopRingtone();
    }
    std::shared_ptr<RingtonePlayer> player;
    try {
        player = options_.makePlayer();
        slot_ = player;
        QCoro::Task<void> loading = player->load(options_.ringtoneAsset);
        co_await loading;
        if (alive.gone("ringtone load")) {
            co_return;
        }
        // Each step works on the player in the slot now: a dismissal in between leaves it empty.
        if (slot_ != player) {
            throw std::runtime_error("the ringtone was dismissed while it loaded");
        }
        player->setLoopOne();
        player->play();
    } catch (const std::exception& error) {
        if (alive.gone("ringtone")) {
            co_return;
        }
        warn("[CallNotifier] Failed to play ringtone: ", error);
    }
}

void IncomingCallNotifier::stopRingtone() {
    const std::shared_ptr<RingtonePlayer> player = std::move(slot_);
    slot_.reset();
    if (player) {
        player->stop();
    }
}

void IncomingCallNotifier::warn(const char* prefix, const std::exception& error) {
    logger_.warning(std::string(prefix) + error.what());
}

}  // namespace tandrell::calls

#pragma once

#include "accounts/auth_cubit.h"
#include "calls/views/call_view_services.h"
#include "calls/views/ringtone_player.h"
#include "calls/voip_cubit.h"

#include <QtWidgets/QWidget>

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

// The views' services over a real call engine and session, as the application gives them (media aside).
inline CallViewServices engineViewServices(VoipCubit* engine, CallCubit* calls, chat::ChatCubit* chat,
                                           const accounts::AuthCubit* session,
                                           std::function<platform::ui::Router*()> router) {
    CallViewServices s;
    s.voip = engine;
    s.calls = calls;
    s.chat = chat;
    s.isSignedIn = [session] {
        return session->state().isLoggedIn;
    };
    s.router = std::move(router);
    s.isCallFinished = [engine](std::string uuid) {
        return engine->isCallFinished(std::move(uuid));
    };
    return s;
}

// The first shown view of this kind below `root`; none when there is none.
template <class W>
W* shownBelow(const QWidget* root) {
    for (W* widget : root->findChildren<W*>()) {
        if (widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

}  // namespace tandrell::calls::testkit

#include "calls/views/incoming_call_dialog_presenter.h"

#include "calls/views/incoming_call_dialog.h"
#include "calls/voip_cubit.h"
#include "platform/ui/router.h"

#include <QtCore/QPointer>
#include <QtCore/QVariant>

namespace tandrell::calls {

IncomingCallDialogPresenter::IncomingCallDialogPresenter(std::function<CallViewServices()> services)
    : services_(std::move(services)) {}

namespace {

// The result the dialog's route closes with when its buttons or the engine close it; a route removed by a
// navigation closes without one.
constexpr int kClosedByItself = 1;

bool stillRings(const CallViewServices& services, const std::string& uuid) {
    if (services.voip == nullptr) {
        return false;
    }
    const auto* ringing = std::get_if<phase::Ringing>(&services.voip->state().callState);
    return ringing != nullptr && ringing->callData.uuid == uuid;
}

}  // namespace

QCoro::Task<void> IncomingCallDialogPresenter::showIncomingCallDesktopDialog(AppCallData call) {
    auto alive = lifetime_.token();
    if (showing_) {
        co_return;
    }
    dismissed_ = false;
    // A navigation rebuilds the page stack and takes the dialog with it; a call that still rings shows it
    // again wherever the user now is.
    bool removed = false;
    do {
        QCoro::Task<bool> showing = showOnce(call);
        removed = co_await showing;
        if (alive.gone("incoming-call dialog")) {
            co_return;
        }
    } while (removed && !dismissed_ && stillRings(services_ ? services_() : CallViewServices{}, call.uuid));
}

QCoro::Task<bool> IncomingCallDialogPresenter::showOnce(AppCallData call) {
    auto alive = lifetime_.token();
    const CallViewServices services = services_ ? services_() : CallViewServices{};
    platform::ui::Router* router = services.currentRouter();
    if (router == nullptr || router->navigatorKey() == nullptr ||
        router->navigatorKey()->currentContext() == nullptr) {
        co_return false;
    }
    showing_ = true;
    platform::ui::DialogOptions options;
    options.dismissible = false;
    options.width = kIncomingCallCardWidth;
    options.cornerRadius = kIncomingCallCardRadius;
    options.barrier = kIncomingCallBarrier;
    open_ = services;
    QPointer<platform::ui::Router> guarded(router);
    platform::ui::DialogFactory content = [call, services,
                                           guarded](const platform::ui::DialogHandle& handle) {
        const std::uint64_t key = handle.key();
        return new IncomingCallDesktopDialog(call, services, [guarded, key] {
            if (guarded) {
                guarded->close(key, QVariant(kClosedByItself));
            }
        });
    };
    platform::ui::Router::Result result;
    try {
        QCoro::Task<platform::ui::Router::Result> shown = router->showDialog(std::move(content), options);
        key_ = router->stack().back().key;
        result = co_await shown;
    } catch (...) {
        if (alive.gone("incoming-call dialog")) {
            co_return false;
        }
        showing_ = false;
        key_.reset();
        open_.reset();
        throw;
    }
    if (alive.gone("incoming-call dialog")) {
        co_return false;
    }
    showing_ = false;
    key_.reset();
    open_.reset();
    co_return !result.has_value();
}

void IncomingCallDialogPresenter::dismissIncomingCallDesktopDialog() {
    dismissed_ = true;
    if (!showing_ || !key_) {
        return;
    }
    if (platform::ui::Router* router = open_ ? open_->currentRouter() : nullptr) {
        router->close(*key_, QVariant(kClosedByItself));
    }
}

}  // namespace tandrell::calls

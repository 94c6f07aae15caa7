#include "calls/views/incoming_call_dialog_presenter.h"

#include "calls/views/incoming_call_dialog.h"
#include "platform/ui/router.h"

#include <QtCore/QPointer>

namespace tandrell::calls {

IncomingCallDialogPresenter::IncomingCallDialogPresenter(std::function<CallViewServices()> services)
    : services_(std::move(services)) {}

QCoro::Task<void> IncomingCallDialogPresenter::showIncomingCallDesktopDialog(AppCallData call) {
    auto alive = lifetime_.token();
    if (showing_) {
        co_return;
    }
    const CallViewServices services = services_ ? services_() : CallViewServices{};
    platform::ui::Router* router = services.currentRouter();
    if (router == nullptr || router->navigatorKey() == nullptr ||
        router->navigatorKey()->currentContext() == nullptr) {
        co_return;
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
                guarded->close(key);
            }
        });
    };
    try {
        QCoro::Task<platform::ui::Router::Result> shown = router->showDialog(std::move(content), options);
        key_ = router->stack().back().key;
        co_await shown;
    } catch (...) {
        if (alive.gone("incoming-call dialog")) {
            co_return;
        }
        showing_ = false;
        key_.reset();
        open_.reset();
        throw;
    }
    if (alive.gone("incoming-call dialog")) {
        co_return;
    }
    showing_ = false;
    key_.reset();
    open_.reset();
}

void IncomingCallDialogPresenter::dismissIncomingCallDesktopDialog() {
    if (!showing_ || !key_) {
        return;
    }
    if (platform::ui::Router* router = open_ ? open_->currentRouter() : nullptr) {
        router->close(*key_);
    }
}

}  // namespace tandrell::calls

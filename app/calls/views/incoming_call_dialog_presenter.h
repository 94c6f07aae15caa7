#pragma once

#include "calls/app_call_data.h"
#include "calls/views/call_view_services.h"
#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QtGui/QColor>

#include <cstdint>
#include <functional>
#include <optional>

namespace tandrell::calls {

// Black at 80 %, behind the incoming-call card.
inline const QColor kIncomingCallBarrier = QColor::fromRgba(0xCC000000);

// Opens the incoming-call dialog on the root navigator, one at a time, and closes it by its own identity
// (never whatever route happens to be on top).
class IncomingCallDialogPresenter {
public:
    // `services` is read each time a dialog opens.
    explicit IncomingCallDialogPresenter(std::function<CallViewServices()> services);

    // Completes when the dialog has closed, at once when none was opened (one already shows, or no interface
    // is built yet). A dialog that a navigation removed while its call still rings opens again. A failure to
    // open it clears the flag and is passed on.
    QCoro::Task<void> showIncomingCallDesktopDialog(AppCallData call);
    void dismissIncomingCallDesktopDialog();

    bool showing() const { return showing_; }

private:
    // Completes when the dialog closed; true when something else than the dialog itself or the engine removed
    // it (a navigation).
    QCoro::Task<bool> showOnce(AppCallData call);

    std::function<CallViewServices()> services_;
    std::optional<CallViewServices> open_;  // the services of the dialog that shows
    bool showing_ = false;
    // The engine closed the dialog: it does not open again.
    bool dismissed_ = false;
    std::optional<std::uint64_t> key_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::calls

/*
 * Keeps one process-wide warning handler and falls back to qWarning while it is empty.
 */
#include "platform/state/state_warnings.h"

#include <QtCore/QDebug>

#include <utility>

namespace platform::state {
namespace {

// A function-local static is built on first use, so static initialisers elsewhere can already
// report.
StateWarningHandler& handler() {
    static StateWarningHandler installed;
    return installed;
}

}  // namespace

StateWarningHandler setStateWarningHandler(StateWarningHandler next) {
    return std::exchange(handler(), std::move(next));
}

void reportStateWarning(std::string_view message) noexcept {
    try {
        if (const auto& installed = handler()) {
            installed(message);
            return;
        }
        // The size is passed because a string_view need not be null-terminated.
        qWarning().noquote() << QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    } catch (...) {
        // A warning must never become a failure of its own.
    }
}

}  // namespace platform::state

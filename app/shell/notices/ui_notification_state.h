#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

#include <cstddef>
#include <functional>

namespace tandrell::shell {

// One notice: "error", "success" or "info", and the text shown; both empty when there is nothing.
struct UiNotificationState {
    QString type;
    QString message;

    bool operator==(const UiNotificationState&) const = default;
    bool isEmpty() const { return type.isEmpty() || message.isEmpty(); }
    // UiNotificationState(type: error, message: Wrong code)
    QString toString() const;
};

std::size_t qHash(const UiNotificationState& state, std::size_t seed = 0) noexcept;

}  // namespace tandrell::shell

template <>
struct std::hash<tandrell::shell::UiNotificationState> {
    std::size_t operator()(const tandrell::shell::UiNotificationState& state) const noexcept {
        return tandrell::shell::qHash(state);
    }
};

#pragma once

#include "platform/async/lifetime.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace tandrell::core {

// Where error notices go; the application's notice channel implements it.
class ErrorNotifier {
public:
    virtual ~ErrorNotifier() = default;
    virtual void notify(const QString& type, const QString& message) = 0;
};

inline constexpr const char* kTimeoutUserMessage = "Request timed out. Please try again.";
inline constexpr const char* kOfflineUserMessage =
    "No internet connection. Check your network and try again.";
inline constexpr const char* kGenericUserMessage = "Something went wrong. Please try again.";

// The text shown to the user for a failure: fixed texts for time-outs and missing network, else the
// client error's message, else the fallback, else the generic text.
QString userMessageForApiError(const std::exception_ptr& failure,
                               const std::optional<QString>& fallback = {});
// True only for time-outs and network failures without a server response.
bool isUserNotifiableTransportError(const std::exception_ptr& failure);
void notifyApiError(ErrorNotifier& notifier, const std::exception_ptr& failure,
                    const std::optional<QString>& fallback = {});

// Mixed into a state holder that shows API failures as error notices.
class ApiErrorNotificationMixin {
public:
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    // Runs the call; on failure calls onError, shows the notice and fails with the same failure.
    // A failure inside onError or the notice ends the step with that failure instead. A failure that comes
    // after the holder is gone is handed on without onError or notice.
    template <class T>
    QCoro::Task<T> guardApiCall(std::function<QCoro::Task<T>()> call, std::optional<QString> fallback = {},
                                ErrorCallback onError = {}) {
        auto alive = noticeLifetime_.token();
        std::exception_ptr failure;
        try {
            QCoro::Task<T> running = call();
            if constexpr (std::is_void_v<T>) {
                co_await running;
                co_return;
            } else {
                T value = co_await running;
                co_return value;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (alive.gone("API error notice")) {
            std::rethrow_exception(failure);
        }
        if (onError) {
            onError(failure);
        }
        notifyApiError(errorNotifier(), failure, fallback);
        std::rethrow_exception(failure);
    }

    void notifyError(const std::exception_ptr& failure) { notifyApiError(errorNotifier(), failure); }

protected:
    ~ApiErrorNotificationMixin() = default;
    virtual ErrorNotifier& errorNotifier() = 0;

private:
    // Nothing resumes while the holder's own members are destroyed, so a base's lifetime is good enough here.
    platform::async::Lifetime noticeLifetime_;
};

}  // namespace tandrell::core

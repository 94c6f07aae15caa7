#pragma once

#include "core/models/json.h"

#include <QString>

#include <optional>
#include <string>

namespace tandrell::accounts {

// The notification part of a push message.
struct PushNotificationPart {
    std::optional<QString> title;
    std::optional<QString> body;
};

// A push message as the push handlers see it: a data map of texts and an optional notification part.
struct PushMessage {
    core::models::Json data = core::models::Json::object();
    std::optional<PushNotificationPart> notification;

    // The data member `key` when it is a text.
    std::optional<QString> text(const char* key) const {
        const auto found = data.find(key);
        if (found == data.end() || !found->is_string()) {
            return std::nullopt;
        }
        return QString::fromStdString(found->get<std::string>());
    }
};

}  // namespace tandrell::accounts

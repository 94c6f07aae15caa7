#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace tandrell::chat {

// One local file chosen for sending: picked, pasted, dropped or recorded.
struct PickedFile {
    QString path;
    QString name;  // shown to the server as the part's file name
    std::int64_t size = 0;
    std::optional<QByteArray> bytes;  // held in memory (a paste); otherwise read from `path`
    bool operator==(const PickedFile&) const = default;
};

}  // namespace tandrell::chat

/*
 * Holds headers as an ordered list in which set replaces an existing value, so a name occurs at
 * most once.
 */
#pragma once

#include <QByteArray>
#include <optional>
#include <utility>
#include <vector>

namespace platform::http {

// Request or response headers: names compare case-insensitively, first-set order is kept.
class Headers {
public:
    using Entry = std::pair<QByteArray, QByteArray>;

    void set(const QByteArray& name, const QByteArray& value);
    void remove(const QByteArray& name);
    std::optional<QByteArray> value(const QByteArray& name) const;
    bool contains(const QByteArray& name) const { return value(name).has_value(); }
    const std::vector<Entry>& entries() const { return entries_; }
    // Compares the entries as stored, so their order and the case of names count here, unlike in
    // value().
    bool operator==(const Headers&) const = default;

private:
    std::vector<Entry> entries_;
};

}  // namespace platform::http

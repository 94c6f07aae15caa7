/*
 * Keeps headers as name and value pairs in a vector and searches it linearly by name.
 */
#include "platform/http/headers.h"

#include <algorithm>

namespace platform::http {

namespace {
bool sameName(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
}  // namespace

void Headers::set(const QByteArray& name, const QByteArray& value) {
    for (auto& entry : entries_) {
        if (sameName(entry.first, name)) {
            // The entry keeps its place and its first spelling: setting "accept" after "Accept"
            // changes the value but still lists "Accept".
            entry.second = value;
            return;
        }
    }
    entries_.emplace_back(name, value);
}

void Headers::remove(const QByteArray& name) {
    std::erase_if(entries_, [&](const Entry& e) { return sameName(e.first, name); });
}

std::optional<QByteArray> Headers::value(const QByteArray& name) const {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return sameName(e.first, name); });
    if (it == entries_.end()) {
        // An absent header gives nullopt, which differs from a header set to an empty value.
        return std::nullopt;
    }
    return it->second;
}

}  // namespace platform::http

#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <set>

namespace tandrell::chat::screens {

// The ids of the rows that draw the jump highlight. A flash adds its id and removes it when its time is up;
// an id flashed twice in that time loses the highlight when the first flash ends. Timers end with the set.
class JumpHighlights : public QObject {
    Q_OBJECT
public:
    explicit JumpHighlights(std::chrono::milliseconds duration, QObject* parent = nullptr);

    void flash(std::int64_t id);
    bool contains(std::int64_t id) const { return ids_.count(id) != 0; }
    const std::set<std::int64_t>& ids() const { return ids_; }

Q_SIGNALS:
    void changed(std::int64_t id);

private:
    std::chrono::milliseconds duration_;
    std::set<std::int64_t> ids_;
};

}  // namespace tandrell::chat::screens

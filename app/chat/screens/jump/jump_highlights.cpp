/*
 * Keeps highlighted ids in a set and signals when a flash starts or ends.
 */
#include "chat/screens/jump/jump_highlights.h"

#include <QTimer>

namespace tandrell::chat::screens {

JumpHighlights::JumpHighlights(std::chrono::milliseconds duration, QObject* parent)
    : QObject(parent), duration_(duration) {}

void JumpHighlights::flash(std::int64_t id) {
    ids_.insert(id);
    Q_EMIT changed(id);
    QTimer::singleShot(duration_, this, [this, id] {
        // False when an earlier flash's timer already removed the id: nothing changes, so no
        // signal.
        if (ids_.erase(id) != 0) {
            Q_EMIT changed(id);
        }
    });
}

}  // namespace tandrell::chat::screens

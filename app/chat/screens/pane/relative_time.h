#pragma once

#include "core/util/date_time.h"

#include <QtCore/QString>

namespace tandrell::chat::screens {

// The chats pane's short age of a message: "now", "5m", "~1h", "3d", "~1mo", "4mo", "~1y", "3y". Halves round
// away from zero; a time in the future reads "now". Worked out once per build: it does not tick.
QString formatRelativeTime(const core::DateTime& time, const core::DateTime& now);

}  // namespace tandrell::chat::screens

#pragma once

#include "core/util/date_time.h"

#include <QtCore/QLocale>
#include <QtCore/QString>

namespace tandrell::chat::screens {

// The meta row's time: "9:05 AM" today, "Yesterday 9:05 AM", a weekday within the week, else the date.
// Calendar dates are compared, so a clock change between the two days does not matter.
QString formatCompactTimestamp(const core::DateTime& time, const core::DateTime& now, const QLocale& locale);

}  // namespace tandrell::chat::screens

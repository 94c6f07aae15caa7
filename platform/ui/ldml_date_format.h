#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>

namespace platform::ui {

// Formats a date with a Unicode LDML date pattern ("h:mm a", "dd/MM/yy", "EEE d MMMM y"), with the month,
// weekday and AM/PM names of `locale`. The fields are those of `time` in its own zone (local time for a
// local date). Letters: y, M and L, d, E and c, a, h, H, K, k, m, s, S; text in single quotes is literal and
// '' is a quote. Other ASCII letters are not date fields here and are written as they are.
QString formatLdmlDate(const QString& pattern, const QDateTime& time, const QLocale& locale);

}  // namespace platform::ui

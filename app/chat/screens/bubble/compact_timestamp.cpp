/*
 * Formats a message time in the local zone as a clock time, preceded by a day word, a weekday or a
 * date unless it falls on today's date.
 */
#include "chat/screens/bubble/compact_timestamp.h"

#include "platform/ui/ldml_date_format.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>

namespace tandrell::chat::screens {
namespace {

QDateTime localDateTime(const core::DateTime& time) {
    return QDateTime::fromMSecsSinceEpoch(time.microsecondsSinceEpoch() / 1000, Qt::LocalTime);
}

}  // namespace

QString formatCompactTimestamp(const core::DateTime& time, const core::DateTime& now, const QLocale& locale) {
    const QDateTime local = localDateTime(time);
    const QDate today = localDateTime(now).date();
    const QDate day = local.date();
    const QString clock = platform::ui::formatLdmlDate(QStringLiteral("h:mm a"), local, locale);
    if (day == today)
        return clock;
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday ") + clock;
    constexpr std::int64_t kMicrosPerDay = 86'400'000'000;
    // Integer division counts full 24-hour spans: 6 days and 23 hours give 6 and a weekday,
    // exactly 7 days give the date. A time on a later day gives zero or less, and so a weekday.
    const std::int64_t days = (now.microsecondsSinceEpoch() - time.microsecondsSinceEpoch()) / kMicrosPerDay;
    const QString pattern = days >= 7 ? QStringLiteral("dd/MM/yy") : QStringLiteral("EEE");
    return platform::ui::formatLdmlDate(pattern, local, locale) + u' ' + clock;
}

}  // namespace tandrell::chat::screens

#include "chat/screens/bubble/compact_timestamp.h"

#include <QtCore/QDate>

namespace tandrell::chat::screens {
namespace {

QDate localDate(const core::DateTime& time) {
    const auto civil = time.toLocal().civil();
    return QDate(civil.year, civil.month, civil.day);
}

// "h:mm a" in the locale's AM/PM names.
QString clockText(const core::DateTime& time, const QLocale& locale) {
    const auto civil = time.toLocal().civil();
    const int hour12 = civil.hour % 12 == 0 ? 12 : civil.hour % 12;
    const QString marker = civil.hour < 12 ? locale.amText() : locale.pmText();
    return QStringLiteral("%1:%2 %3").arg(hour12).arg(civil.minute, 2, 10, QLatin1Char('0')).arg(marker);
}

}  // namespace

QString formatCompactTimestamp(const core::DateTime& time, const core::DateTime& now, const QLocale& locale) {
    const QDate today = localDate(now);
    const QDate day = localDate(time);
    const QString clock = clockText(time, locale);
    if (day == today) return clock;
    if (day == today.addDays(-1)) return QStringLiteral("Yesterday ") + clock;
    constexpr std::int64_t kMicrosPerDay = 86'400'000'000;
    const std::int64_t days = (now.microsecondsSinceEpoch() - time.microsecondsSinceEpoch()) / kMicrosPerDay;
    if (days >= 7) {
        const auto civil = time.toLocal().civil();
        return QStringLiteral("%1/%2/%3 %4")
            .arg(civil.day, 2, 10, QLatin1Char('0'))
            .arg(civil.month, 2, 10, QLatin1Char('0'))
            .arg(civil.year % 100, 2, 10, QLatin1Char('0'))
            .arg(clock);
    }
    return locale.dayName(day.dayOfWeek(), QLocale::ShortFormat) + u' ' + clock;
}

}  // namespace tandrell::chat::screens

/*
 * Turns the time between two moments into a short label by testing limits from seconds up to
 * years. The first limit the age stays under decides, so the order of the checks matters.
 */
#include "chat/screens/pane/relative_time.h"

#include <cmath>

namespace tandrell::chat::screens {
namespace {

QString rounded(double value, const char* unit) {
    return QString::number(static_cast<long long>(std::round(value))) + QLatin1String(unit);
}

}  // namespace

QString formatRelativeTime(const core::DateTime& time, const core::DateTime& now) {
    // Whole milliseconds, then seconds as a real number, so 90 s is 1.5 minutes and rounds to 2.
    const auto elapsedMs = (now.microsecondsSinceEpoch() - time.microsecondsSinceEpoch()) / 1000;
    const double seconds = static_cast<double>(elapsedMs) / 1000.0;
    const double minutes = seconds / 60;
    const double hours = minutes / 60;
    const double days = hours / 24;
    // Months are a flat 30 days and years 365, whatever the calendar says.
    const double months = days / 30;
    const double years = days / 365;
    if (seconds < 45)
        return QStringLiteral("now");
    if (seconds < 90)
        return QStringLiteral("1m");
    if (minutes < 45)
        return rounded(minutes, "m");
    if (minutes < 90)
        return QStringLiteral("~1h");
    if (hours < 24)
        return rounded(hours, "h");
    if (hours < 48)
        return QStringLiteral("~1d");
    if (days < 30)
        return rounded(days, "d");
    if (days < 60)
        return QStringLiteral("~1mo");
    // 60 days gives "2mo", and 364 days is 12.13 months, which gives "12mo".
    if (days < 365)
        return rounded(months, "mo");
    if (years < 2)
        return QStringLiteral("~1y");
    // Starts at 730 days, which gives "2y"; 1000 days is 2.74 years and gives "3y".
    return rounded(years, "y");
}

}  // namespace tandrell::chat::screens

/*
 * Formats a date and time by a pattern of repeated letters, as in Unicode's LDML. The scanner
 * splits the pattern into quoted text, runs of one ASCII letter and other characters, and hands
 * each run to a field formatter, where the length of the run selects the padding or the form of a
 * name. Names and day halves come from the locale, while numbers are written in plain ASCII
 * digits. Values are read from the given time as it stands, without converting its time zone.
 */
#include "platform/ui/ldml_date_format.h"

namespace platform::ui {
namespace {

// The width is a minimum: 5 at width 2 gives 05, while 2024 at width 1 stays 2024.
QString padded(long long value, qsizetype width) {
    return QStringLiteral("%1").arg(value, static_cast<int>(width), 10, QLatin1Char('0'));
}

QString year(int value, qsizetype count) {
    // Two letters are the one case that cuts the year: 2005 gives 05. The added 100 keeps negative
    // years in range, so -5 gives 95.
    if (count == 2)
        return padded(((value % 100) + 100) % 100, 2);
    return padded(value, count);
}

QString month(const QDate& date, qsizetype count, const QLocale& locale, bool standalone) {
    if (count <= 2)
        return padded(date.month(), count);
    // Three letters give the short name, four the full one, five or more the narrow one.
    const QLocale::FormatType form = count == 3   ? QLocale::ShortFormat
                                     : count == 4 ? QLocale::LongFormat
                                                  : QLocale::NarrowFormat;
    // Some languages inflect a month name beside a day number, so the form used alone is a
    // separate lookup.
    return standalone ? locale.standaloneMonthName(date.month(), form) : locale.monthName(date.month(), form);
}

QString weekday(const QDate& date, qsizetype count, const QLocale& locale, bool standalone) {
    const QLocale::FormatType form = count <= 3   ? QLocale::ShortFormat
                                     : count == 4 ? QLocale::LongFormat
                                                  : QLocale::NarrowFormat;
    return standalone ? locale.standaloneDayName(date.dayOfWeek(), form)
                      : locale.dayName(date.dayOfWeek(), form);
}

QString fraction(int milliseconds, qsizetype count) {
    // Padding to three digits first keeps the place value: 7 ms is 007, which gives 00 for two
    // letters and 00700 for five. Extra digits are cut, not rounded.
    QString digits = padded(milliseconds, 3);
    while (digits.size() < count) digits += QLatin1Char('0');
    return digits.left(count);
}

// One run of the same pattern letter.
QString field(QChar letter, qsizetype count, const QDateTime& time, const QLocale& locale) {
    const QDate date = time.date();
    const QTime clock = time.time();
    switch (letter.unicode()) {
        case 'y':
            return year(date.year(), count);
        case 'M':
            return month(date, count, locale, false);
        case 'L':
            return month(date, count, locale, true);
        case 'd':
            return padded(date.day(), count);
        case 'E':
            return weekday(date, count, locale, false);
        case 'c':
            // Up to two letters give Qt's day number without padding, 1 for Monday to 7 for
            // Sunday.
            return count <= 2 ? QString::number(date.dayOfWeek()) : weekday(date, count, locale, true);
        case 'a':
            return clock.hour() < 12 ? locale.amText() : locale.pmText();
        case 'h':
            // The 12-hour clock has no zero: hours 0 and 12 both give 12, and 13 gives 1.
            return padded(clock.hour() % 12 == 0 ? 12 : clock.hour() % 12, count);
        case 'H':
            return padded(clock.hour(), count);
        case 'K':
            return padded(clock.hour() % 12, count);
        case 'k':
            // Counts hours from 1 to 24, so midnight is 24 and the other hours are unchanged.
            return padded(clock.hour() == 0 ? 24 : clock.hour(), count);
        case 'm':
            return padded(clock.minute(), count);
        case 's':
            return padded(clock.second(), count);
        case 'S':
            return fraction(clock.msec(), count);
        default:
            // Letters without a case here come out unchanged and at full length.
            return QString(count, letter);
    }
}

}  // namespace

QString formatLdmlDate(const QString& pattern, const QDateTime& time, const QLocale& locale) {
    QString out;
    qsizetype i = 0;
    // Every branch moves the index forward, so the loop ends for any pattern.
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // A doubled quote outside quoted text is one literal quote and opens nothing.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            // Literal text up to the closing quote ('' inside stands for one quote).
            ++i;
            // At three o'clock, h 'o''clock' gives 3 o'clock. Without a closing quote, the rest of
            // the pattern is taken as literal text.
            while (i < pattern.size()) {
                if (pattern.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern.at(i++);
            }
            continue;
        }
        // Only ASCII letters are fields, so letters of other scripts can stand in a pattern
        // unquoted.
        if (c.isLetter() && c.unicode() < 128) {
            qsizetype run = 1;
            while (i + run < pattern.size() && pattern.at(i + run) == c) ++run;
            // A run ends where the letter changes, so MMMdd is a short month name followed by a
            // two-digit day.
            out += field(c, run, time, locale);
            i += run;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

}  // namespace platform::ui

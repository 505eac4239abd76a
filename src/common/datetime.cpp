/*
 * Parses and formats the fixed-width date and time texts by hand, so the machine's locale plays no
 * part. Each parser checks the length and the separator positions and reads every field with
 * number. It then lets QDate or QTime reject impossible values. The formatters pad each field with
 * zeros, and an invalid value gives an empty text.
 */
#include "datetime.h"

namespace varunda {

namespace {

// Reads a run of ASCII digits; -1 when any character is not one.
int number(QStringView text) {
    // An empty view gives 0, but the callers only pass fixed-width pieces. For example, "07" gives
    // 0, then 0*10+7 = 7.
    int value = 0;
    for (QChar c : text) {
        // A sign or a space fails here. So "-1" or " 5" makes the whole parse fail rather than
        // being read as a number.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Pads to at least two digits: 5 becomes "05". Wider numbers are not cut.
QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<QDate> parseDate(QStringView text) {
    // For "05/03/2024", the size is 10 and the slashes sit at 2 and 5. That gives day 5, month 3
    // and year 2024.
    if (text.size() != 10 || text[2] != QLatin1Char('/') || text[5] != QLatin1Char('/'))
        return std::nullopt;
    const int day = number(text.mid(0, 2));
    const int month = number(text.mid(3, 2));
    const int year = number(text.mid(6, 4));
    if (day < 0 || month < 0 || year < 0)
        return std::nullopt;
    // QDate's own check rejects 31/04, 29/02 outside leap years and the year 0000.
    const QDate d(year, month, day);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<QTime> parseTime(QStringView text) {
    if (text.size() != 8 || text[2] != QLatin1Char(':') || text[5] != QLatin1Char(':'))
        return std::nullopt;
    const int h = number(text.mid(0, 2));
    const int m = number(text.mid(3, 2));
    const int s = number(text.mid(6, 2));
    // QTime::isValid turns down an hour of 24 or a minute or second of 60.
    if (h < 0 || m < 0 || s < 0 || !QTime::isValid(h, m, s))
        return std::nullopt;
    return QTime(h, m, s);
}

std::optional<QDate> parseDayMonth(QStringView text) {
    // No year is read. Exactly five characters are required, so "5/03" fails.
    if (text.size() != 5 || text[2] != QLatin1Char('/'))
        return std::nullopt;
    const int day = number(text.mid(0, 2));
    const int month = number(text.mid(3, 2));
    if (day < 0 || month < 0)
        return std::nullopt;
    // A leap year, so that a 29 February birthday can be kept.
    const QDate d(2000, month, day);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString formatDate(const QDate& d) {
    if (!d.isValid())
        return {};
    // The year is padded to four digits, so year 999 gives "0999".
    return twoDigits(d.day()) + QLatin1Char('/') + twoDigits(d.month()) + QLatin1Char('/') +
           QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString formatTime(const QTime& t) {
    if (!t.isValid())
        return {};
    return twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute()) + QLatin1Char(':') +
           twoDigits(t.second());
}

QString formatDayMonth(const QDate& d) {
    if (!d.isValid())
        return {};
    return twoDigits(d.day()) + QLatin1Char('/') + twoDigits(d.month());
}

QString formatSlashDate(const QDate& d) {
    if (!d.isValid())
        return {};
    // With the year first and every field zero-padded, these texts sort in date order.
    return QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + QLatin1Char('/') +
           twoDigits(d.month()) + QLatin1Char('/') + twoDigits(d.day());
}

} // namespace varunda

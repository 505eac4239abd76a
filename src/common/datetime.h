#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTime>
#include <optional>

namespace varunda {

// Dates and times in the form the operator types and reads them, independent of the
// machine's locale.

// "dd/mm/yyyy", exactly ten characters; nullopt for anything else or an impossible date
// (31/04/2024, 29/02/2001).
std::optional<QDate> parseDate(QStringView text);
// "hh:mm:ss", exactly eight characters, hours 0-23; nullopt otherwise.
std::optional<QTime> parseTime(QStringView text);
// "dd/mm": a day and month stored as a date in the year 2000 (birthdays); 29/02 is valid.
std::optional<QDate> parseDayMonth(QStringView text);

// An invalid date or time formats as an empty text.
QString formatDate(const QDate& d);      // "dd/mm/yyyy"
QString formatTime(const QTime& t);      // "hh:mm:ss"
QString formatDayMonth(const QDate& d);  // "dd/mm"
QString formatSlashDate(const QDate& d); // "yyyy/mm/dd", the form report selections use

} // namespace varunda

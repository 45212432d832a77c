#pragma once

#include "i18n/Language.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTime>
#include <stdexcept>

namespace kelu::i18n
{

// A calendar date or time text that is not in the agreed form: a programming error of the
// caller, never the user's.
class FormatError : public std::invalid_argument
{
public:
    explicit FormatError(const QString& message) : std::invalid_argument(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The locale whose data formats a language: German as in Germany, English as in the United
// States. Every date, time and number of the interface is formatted with it.
const QLocale& localeOf(Language language);

// Reads "YYYY-MM-DD" (ASCII digits, nothing before or after) naming a real day. Anything
// else throws FormatError "Kein ISO-Datum: " followed by the text.
QDate readIsoDate(QStringView text);

// Calendar dates are days, not instants: they are formatted without any time zone, so a
// due date shows the same weekday and day wherever the user is.
// Short weekday, day, short month: "Mo., 13. Jan." / "Mon, Jan 13".
QString formatShortDate(Language language, QStringView isoDate);
QString formatShortDate(Language language, QDate date);
// Long weekday, day, long month: "Montag, 13. Januar" / "Monday, January 13".
QString formatLongDate(Language language, QStringView isoDate);
QString formatLongDate(Language language, QDate date);
// The long name of a weekday, Monday 1 … Sunday 7: "Montag" / "Monday".
QString formatWeekday(Language language, int dayOfWeek);
// Day and short month, with the year when it differs from `currentYear`:
// "13. Jan." / "13. Jan. 2026", "Jan 13" / "Jan 13, 2026".
QString formatDayMonth(Language language, QStringView isoDate, int currentYear);
// The short month alone, as the locale writes a month standing by itself: "Jan" / "Jan".
QString formatShortMonth(Language language, QStringView isoDate);

// A time of day "HH:MM" (00:00 to 23:59) in the language's clock: "14:05" / "2:05 PM".
// Another form throws FormatError "Keine Uhrzeit: " followed by the text.
QString formatTimeOfDay(Language language, QStringView hhmm);
QString formatTimeOfDay(Language language, QTime time);

// An instant (ISO text with a time and an offset, such as `last_sync_at`) in the IANA zone
// `zoneId`, medium date and short time: "13.01.2025, 14:05" / "Jan 13, 2025, 2:05 PM".
// An unknown zone counts as UTC; an unreadable instant is shown as it is.
QString formatInstant(Language language, QStringView isoInstant, QStringView zoneId);
// Only the medium date of such an instant: "13.01.2025" / "Jan 13, 2025".
QString formatInstantDate(Language language, QStringView isoInstant, QStringView zoneId);
// Short date and short time of such an instant: "13.01.25, 14:05" / "1/13/25, 2:05 PM".
QString formatInstantShort(Language language, QStringView isoInstant, QStringView zoneId);

// The date of the instant `nowMs` in the IANA zone `zoneId` (UTC when unknown), "YYYY-MM-DD".
QString todayIn(QStringView zoneId, qint64 nowMs);
// The same at the current instant.
QString todayIn(QStringView zoneId);

// A fraction as a whole percentage, rounded half away from zero: 0.425 → "43 %" / "43%".
QString formatPercent(Language language, double fraction);

// An accelerator ("Ctrl+Alt+Space") in the language's key names: every part between the
// "+" signs that the table names is replaced (German "Strg+Alt+Leertaste"), the others
// keep their text. Parts are matched without regard to case; blanks around them are dropped.
QString formatAccelerator(Language language, QStringView accelerator);

} // namespace kelu::i18n

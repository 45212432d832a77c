/*
 * Writes dates, times, instants, percentages and key names as German or English text. The layout
 * is mostly picked here by language, while names of days and months come from the matching locale;
 * whatever is not English is treated as German. Dates and times of day given as text are read
 * strictly and throw FormatError when malformed, whereas instants and zones are lenient: an
 * unreadable instant is returned unchanged and an unknown zone becomes UTC.
 */
#include "i18n/Formatting.h"

#include "i18n/TextTables.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <cmath>

namespace kelu::i18n
{

namespace
{

bool isAsciiDigit(QChar c)
{
    // QChar::isDigit would also accept the digits of other scripts, for which subtracting '0'
    // gives wrong values.
    return c >= u'0' && c <= u'9';
}

// Reads `count` ASCII digits at `from`, or -1.
int digits(QStringView text, qsizetype from, qsizetype count)
{
    // The range must lie inside `text`, as nothing here checks it; callers test the length first.
    // Four digits at most are read, so the int cannot overflow, and -1 cannot be mistaken for a
    // value.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        if (!isAsciiDigit(text[i]))
            return -1;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

QTimeZone zoneOrUtc(QStringView zoneId)
{
    const QTimeZone zone(zoneId.toUtf8());
    return zone.isValid() ? zone : QTimeZone::utc();
}

} // namespace

const QLocale& localeOf(Language language)
{
    // Built once, on first use, and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const QLocale german(QLocale::German, QLocale::Germany);
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return language == Language::English ? english : german;
}

QDate readIsoDate(QStringView text)
{
    QDate date;
    // The length and both hyphens are checked first, which makes the fixed positions 0, 5 and 8
    // valid to read.
    if (text.size() == 10 && text[4] == u'-' && text[7] == u'-') {
        const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
        if (year >= 0 && month >= 0 && day >= 0)
            date = QDate(year, month, day);
    }
    // Catches a wrong form, where `date` was never set, as well as a day that does not exist:
    // 2025-02-30 passes the digit checks but gives an invalid QDate.
    if (!date.isValid())
        throw FormatError(QStringLiteral("Kein ISO-Datum: ") + text.toString());
    return date;
}

QString formatShortDate(Language language, QStringView isoDate)
{
    return formatShortDate(language, readIsoDate(isoDate));
}

QString formatShortDate(Language language, QDate date)
{
    return localeOf(language).toString(date, language == Language::English ? QStringLiteral("ddd, MMM d")
                                                                           : QStringLiteral("ddd, d. MMM"));
}

QString formatLongDate(Language language, QStringView isoDate)
{
    return formatLongDate(language, readIsoDate(isoDate));
}

QString formatLongDate(Language language, QDate date)
{
    return localeOf(language).toString(date, language == Language::English ? QStringLiteral("dddd, MMMM d")
                                                                           : QStringLiteral("dddd, d. MMMM"));
}

QString formatWeekday(Language language, int dayOfWeek)
{
    return localeOf(language).dayName(dayOfWeek, QLocale::LongFormat);
}

QString formatDayMonth(Language language, QStringView isoDate, int currentYear)
{
    const QDate date = readIsoDate(isoDate);
    const bool withYear = date.year() != currentYear;
    QString format;
    if (language == Language::English)
        format = withYear ? QStringLiteral("MMM d, yyyy") : QStringLiteral("MMM d");
    else
        format = withYear ? QStringLiteral("d. MMM yyyy") : QStringLiteral("d. MMM");
    return localeOf(language).toString(date, format);
}

QString formatShortMonth(Language language, QStringView isoDate)
{
    return localeOf(language).standaloneMonthName(readIsoDate(isoDate).month(), QLocale::ShortFormat);
}

QString formatTimeOfDay(Language language, QStringView hhmm)
{
    QTime time;
    // "14:05" is read as 14 and 5. "24:00" has the right form, but QTime rejects hour 24, so it
    // throws like any malformed text.
    if (hhmm.size() == 5 && hhmm[2] == u':') {
        const int hour = digits(hhmm, 0, 2), minute = digits(hhmm, 3, 2);
        if (hour >= 0 && minute >= 0)
            time = QTime(hour, minute);
    }
    if (!time.isValid())
        throw FormatError(QStringLiteral("Keine Uhrzeit: ") + hhmm.toString());
    return formatTimeOfDay(language, time);
}

QString formatTimeOfDay(Language language, QTime time)
{
    // The locale's short time: 24 hours with a two-digit hour in German, 12 hours with a
    // numeric hour and AM/PM in English.
    return localeOf(language).toString(time, QLocale::ShortFormat);
}

namespace
{

enum class InstantStyle { MediumDateTime, MediumDate, Short };

QString formatInstantAs(Language language, QStringView isoInstant, QStringView zoneId, InstantStyle style)
{
    // A text without an offset is read by Qt as local time of the machine, so instants should
    // carry one.
    const QDateTime instant = QDateTime::fromString(isoInstant.toString(), Qt::ISODateWithMs);
    if (!instant.isValid())
        return isoInstant.toString();
    const bool english = language == Language::English;
    QString format;
    switch (style) {
    case InstantStyle::MediumDateTime:
        format = english ? QStringLiteral("MMM d, yyyy, h:mm AP") : QStringLiteral("dd.MM.yyyy, HH:mm");
        break;
    case InstantStyle::MediumDate:
        format = english ? QStringLiteral("MMM d, yyyy") : QStringLiteral("dd.MM.yyyy");
        break;
    case InstantStyle::Short:
        format = english ? QStringLiteral("M/d/yy, h:mm AP") : QStringLiteral("dd.MM.yy, HH:mm");
        break;
    }
    // The conversion to the zone comes before the formatting because it can change the date:
    // 2025-01-13T23:30Z in Europe/Berlin is shown as 14.01.2025, 00:30.
    return localeOf(language).toString(instant.toTimeZone(zoneOrUtc(zoneId)), format);
}

} // namespace

QString formatInstant(Language language, QStringView isoInstant, QStringView zoneId)
{
    return formatInstantAs(language, isoInstant, zoneId, InstantStyle::MediumDateTime);
}

QString formatInstantDate(Language language, QStringView isoInstant, QStringView zoneId)
{
    return formatInstantAs(language, isoInstant, zoneId, InstantStyle::MediumDate);
}

QString formatInstantShort(Language language, QStringView isoInstant, QStringView zoneId)
{
    return formatInstantAs(language, isoInstant, zoneId, InstantStyle::Short);
}

QString todayIn(QStringView zoneId, qint64 nowMs)
{
    // The zone decides the date, so two zones can give different days for the same `nowMs`. The
    // ISO form does not depend on the language and can be read back by readIsoDate.
    return QDateTime::fromMSecsSinceEpoch(nowMs, zoneOrUtc(zoneId)).date().toString(Qt::ISODate);
}

QString todayIn(QStringView zoneId)
{
    return todayIn(zoneId, QDateTime::currentMSecsSinceEpoch());
}

QString formatPercent(Language language, double fraction)
{
    const double percent = fraction * 100.0;
    // Infinity and NaN have no whole number to round to, so they are shown as 0. The locale then
    // groups large values: a fraction of 12.5 gives "1,250%" in English.
    const qint64 whole = std::isfinite(percent) ? std::llround(percent) : 0;
    const QString number = localeOf(language).toString(whole);
    // German sets the sign apart with a no-break space, English writes it directly after.
    return language == Language::English ? number + u'%' : number + QStringLiteral("\u00A0%");
}

QString formatAccelerator(Language language, QStringView accelerator)
{
    // A level missing from the table yields an empty object, which leaves `names` empty and every
    // part with its own text.
    const QJsonObject names = TextTables::builtIn()
                                  .table(language)
                                  .value(QLatin1String("settings"))
                                  .toObject()
                                  .value(QLatin1String("hotkeys"))
                                  .toObject()
                                  .value(QLatin1String("keys"))
                                  .toObject();
    QStringList parts;
    // Empty parts are kept by the split and joined again, so "Ctrl++" does not lose its last plus
    // sign.
    for (QStringView part : accelerator.split(u'+')) {
        const QStringView token = part.trimmed();
        QString shown = token.toString();
        // The names are walked one by one because looking up a key in a QJsonObject is
        // case-sensitive, while "ctrl" and "Ctrl" must both match. Entries that are not strings
        // are passed over.
        for (auto it = names.begin(); it != names.end(); ++it)
            if (it->isString() && token.compare(it.key(), Qt::CaseInsensitive) == 0)
                shown = it->toString();
        parts << shown;
    }
    return parts.join(u'+');
}

} // namespace kelu::i18n

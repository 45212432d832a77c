/*
 * Checks how dates, times, instants, percentages and key combinations are written in German and
 * English. Calendar dates are strict ISO texts that no time zone may shift, while instants are
 * converted to a zone given by name. Text that is not a date or a time of day raises FormatError,
 * but an unreadable instant is passed through unchanged. Each test walks a table of cases, and
 * ProcessZone changes the zone of the whole process where independence from it has to be shown.
 */
#include "i18n/Formatting.h"
#include "support/QtPrinters.h"

#include <QDateTime>

#include <gtest/gtest.h>
#include <time.h>

using namespace kelu::i18n;

namespace
{

constexpr auto De = Language::German;
constexpr auto En = Language::English;

// Expected texts hold umlauts and no-break spaces as UTF-8, which a Latin-1 conversion would
// garble.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

qint64 msAt(const char* isoUtc)
{
    return QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate).toMSecsSinceEpoch();
}

// Runs with the process's own time zone set to `zone`, then restores it.
class ProcessZone
{
public:
    // Both members are read before the body overwrites TZ. The flag is needed because qgetenv
    // gives an empty array for a variable that is unset as well as for one that is empty.
    explicit ProcessZone(const char* zone) : m_saved(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        // The C library keeps its own copy of the zone, and tzset makes it read the variable
        // again. TZ belongs to the whole process, so no other thread should be working with local
        // time meanwhile.
        tzset();
    }
    ~ProcessZone()
    {
        // An originally missing TZ is removed again and not left empty, since an empty value means
        // UTC on common systems instead of the system's zone.
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_saved;
    bool m_had;
};

TEST(IsoDates, OnlyStrictDatesAreRead)
{
    EXPECT_EQ(readIsoDate(u"2024-02-29"), QDate(2024, 2, 29));
    // Some of these come close to a date: 2025-02-30 has the right shape but does not exist,
    // full-width digits count as digits in Unicode, and "-2025-01-1" has the right ten characters
    // in the wrong places. Surrounding spaces and line breaks are not trimmed.
    const char* const wrong[] = {
        "2025-1-13",  "2025-01-13T00:00", " 2025-01-13", "2025-01-13\n", "13.01.2025",
        "2025/01/13", "２０２５-01-13",   "2025-02-30",  "2025-13-01",   "",
        "-2025-01-1",
    };
    for (const char* text : wrong) {
        SCOPED_TRACE(text);
        try {
            readIsoDate(u8(text));
            // Reached only if nothing was thrown, since a bare call would otherwise pass
            // unnoticed. The try block is used because the message is checked too, and it repeats
            // the rejected text in full.
            ADD_FAILURE() << "read";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), u8("Kein ISO-Datum: ") + u8(text));
        }
        // The formatter that takes text reads it by the same strict rule, with no fallback output.
        EXPECT_THROW(formatShortDate(De, u8(text)), FormatError);
    }
}

TEST(DateFormats, FourFormatsInBothLanguages)
{
    // The day and month form depends on a reference year, so it has two expectations: without the
    // year if it matches the date's, with it otherwise.
    struct Case {
        const char* date;
        Language language;
        const char* shortDate;
        const char* longDate;
        const char* dayMonthThisYear;
        const char* dayMonthOtherYear;
        const char* month;
    };
    // German March shows that the forms differ: "März" stands in full next to a day, but the month
    // alone is "Mär". May has no shorter form in English.
    const Case cases[] = {
        {"2025-01-13", De, "Mo., 13. Jan.", "Montag, 13. Januar", "13. Jan.", "13. Jan. 2025", "Jan"},
        {"2025-01-13", En, "Mon, Jan 13", "Monday, January 13", "Jan 13", "Jan 13, 2025", "Jan"},
        {"2025-03-03", De, "Mo., 3. März", "Montag, 3. März", "3. März", "3. März 2025", "Mär"},
        {"2025-03-03", En, "Mon, Mar 3", "Monday, March 3", "Mar 3", "Mar 3, 2025", "Mar"},
        {"2024-02-29", De, "Do., 29. Feb.", "Donnerstag, 29. Februar", "29. Feb.", "29. Feb. 2024", "Feb"},
        {"2025-05-01", En, "Thu, May 1", "Thursday, May 1", "May 1", "May 1, 2025", "May"},
        {"2025-12-31", De, "Mi., 31. Dez.", "Mittwoch, 31. Dezember", "31. Dez.", "31. Dez. 2025", "Dez"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + (c.language == De ? " de" : " en"));
        const QString date = u8(c.date);
        const int year = readIsoDate(date).year();
        EXPECT_EQ(formatShortDate(c.language, date), u8(c.shortDate));
        EXPECT_EQ(formatLongDate(c.language, date), u8(c.longDate));
        EXPECT_EQ(formatDayMonth(c.language, date, year), u8(c.dayMonthThisYear));
        // A reference year one later than the date's stands for viewing the date in another year,
        // so the year must be written.
        EXPECT_EQ(formatDayMonth(c.language, date, year + 1), u8(c.dayMonthOtherYear));
        EXPECT_EQ(formatShortMonth(c.language, date), u8(c.month));
        // A date already read formats the same as its text.
        EXPECT_EQ(formatShortDate(c.language, readIsoDate(date)), u8(c.shortDate));
        EXPECT_EQ(formatLongDate(c.language, readIsoDate(date)), u8(c.longDate));
        // The long date starts with the weekday's name.
        EXPECT_EQ(formatWeekday(c.language, readIsoDate(date).dayOfWeek()),
                  u8(c.longDate).section(u8(", "), 0, 0));
    }
}

TEST(DateFormats, ADueDateKeepsItsDayInEveryZoneAcrossDaylightSavingChanges)
{
    // Each date is a Sunday on which some of the zones change their clocks; shown in a
    // zone's local time, midnight UTC would fall on Saturday west of Greenwich.
    struct Case {
        const char* date;
        const char* german;
        const char* english;
    };
    const Case cases[] = {
        {"2025-03-30", "So., 30. März", "Sun, Mar 30"}, // Europe springs forward
        {"2025-10-26", "So., 26. Okt.", "Sun, Oct 26"}, // Europe falls back
        {"2025-03-09", "So., 9. März", "Sun, Mar 9"},   // North America springs forward
        {"2025-11-02", "So., 2. Nov.", "Sun, Nov 2"},   // North America falls back
        {"2025-04-06", "So., 6. Apr.", "Sun, Apr 6"},   // New Zealand and Australia fall back
    };
    // The list reaches from 11 hours behind UTC in Pago Pago to 14 ahead in Kiritimati, so a
    // conversion through local time or UTC would slip to a neighbouring day in one of them. Lord
    // Howe shifts its clocks by half an hour.
    const char* const zones[] = {"UTC",
                                 "Europe/Berlin",
                                 "America/New_York",
                                 "America/Los_Angeles",
                                 "Pacific/Pago_Pago",
                                 "Pacific/Kiritimati",
                                 "Pacific/Auckland",
                                 "Australia/Lord_Howe"};
    for (const char* zone : zones) {
        // Lives for one round of the loop, so the original zone is restored before the next one is
        // set.
        ProcessZone inZone(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.date);
            EXPECT_EQ(formatShortDate(De, u8(c.date)), u8(c.german));
            EXPECT_EQ(formatShortDate(En, u8(c.date)), u8(c.english));
        }
    }
}

TEST(TimesOfDay, HourInTheLanguagesClock)
{
    struct Case {
        const char* time;
        const char* german;
        const char* english;
    };
    // Midnight and the half hour after noon are the edges of the 12-hour clock: 00:00 becomes
    // 12:00 AM and 12:30 stays 12:30 PM. German keeps the leading zero of 09:05, English drops it.
    const Case cases[] = {
        {"14:05", "14:05", "2:05 PM"},  {"09:05", "09:05", "9:05 AM"},  {"00:00", "00:00", "12:00 AM"},
        {"12:30", "12:30", "12:30 PM"}, {"23:59", "23:59", "11:59 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(formatTimeOfDay(De, u8(c.time)), u8(c.german));
        EXPECT_EQ(formatTimeOfDay(En, u8(c.time)), u8(c.english));
        // The overload for a time already parsed must give the same text as the one that reads a
        // string.
        const QTime time = QTime::fromString(u8(c.time), u8("HH:mm"));
        EXPECT_EQ(formatTimeOfDay(De, time), u8(c.german));
        EXPECT_EQ(formatTimeOfDay(En, time), u8(c.english));
    }
    // Exactly two digits for hour and minute are accepted: 24:00 and 12:60 are out of range, 9:05
    // and 09:5 lack a digit, and 09:05:00 has seconds.
    for (const char* wrong : {"24:00", "9:05", "09:5", "09:05:00", "12:60", "ab:cd", ""}) {
        SCOPED_TRACE(wrong);
        try {
            formatTimeOfDay(De, u8(wrong));
            ADD_FAILURE() << "formatted";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), u8("Keine Uhrzeit: ") + u8(wrong));
        }
    }
}

TEST(Instants, MediumDateAndShortTimeInTheProfileZone)
{
    struct Case {
        const char* instant;
        const char* zone;
        Language language;
        const char* expected;
    };
    // Berlin moves from UTC+1 to UTC+2 at 01:00Z, so 00:30Z is 01:30 and 01:30Z is already 03:30.
    // In New York 05:30Z is four hours behind and 06:30Z five, so both read 1:30. The zone
    // Mars/Olympus does not exist and the instant is shown in UTC: 00:30 at +02:00 is 22:30 on the
    // day before. A text that is no instant comes back as it is.
    const Case cases[] = {
        // The hour that does not exist in Berlin is skipped.
        {"2025-03-30T00:30:00Z", "Europe/Berlin", De, "30.03.2025, 01:30"},
        {"2025-03-30T01:30:00Z", "Europe/Berlin", De, "30.03.2025, 03:30"},
        // 1:30 comes twice in New York on the autumn change.
        {"2025-11-02T05:30:00Z", "America/New_York", En, "Nov 2, 2025, 1:30 AM"},
        {"2025-11-02T06:30:00Z", "America/New_York", En, "Nov 2, 2025, 1:30 AM"},
        {"2025-01-13T09:05:00.123456+00:00", "Asia/Kolkata", En, "Jan 13, 2025, 2:35 PM"},
        {"2025-06-01T00:30:00+02:00", "UTC", De, "31.05.2025, 22:30"},
        {"2025-06-01T00:30:00+02:00", "Mars/Olympus", En, "May 31, 2025, 10:30 PM"},
        {"gestern", "Europe/Berlin", De, "gestern"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.instant) + " " + c.zone);
        EXPECT_EQ(formatInstant(c.language, u8(c.instant), u8(c.zone)), u8(c.expected));
    }
    // The date alone is the date of the same zone.
    EXPECT_EQ(formatInstantDate(De, u"2025-06-01T00:30:00+02:00", u"UTC"), u"31.05.2025");
    EXPECT_EQ(formatInstantDate(En, u"2025-11-02T05:30:00Z", u"America/New_York"), u"Nov 2, 2025");
    // The short form shortens the year to two digits and, in English, writes the month as a
    // number. The conversion to the zone is the same.
    EXPECT_EQ(formatInstantShort(De, u"2025-03-30T01:30:00Z", u"Europe/Berlin"), u"30.03.25, 03:30");
    EXPECT_EQ(formatInstantShort(En, u"2025-11-02T06:30:00Z", u"America/New_York"), u"11/2/25, 1:30 AM");
}

TEST(Today, TheDateOfTheInstantInTheZone)
{
    struct Case {
        const char* now;
        const char* zone;
        const char* expected;
    };
    // The same instant can be two dates: 10:30Z is 00:30 on the 10th in Kiritimati and 23:30 on
    // the 8th in Pago Pago. On the day of New York's change, 04:30Z still falls under winter time,
    // so it is 23:30 on the 8th. An unknown zone counts as UTC.
    const Case cases[] = {
        {"2025-03-09T04:30:00Z", "America/New_York", "2025-03-08"},
        {"2025-03-09T04:30:00Z", "Asia/Tokyo", "2025-03-09"},
        {"2025-03-09T10:30:00Z", "Pacific/Kiritimati", "2025-03-10"},
        {"2025-03-09T10:30:00Z", "Pacific/Pago_Pago", "2025-03-08"},
        {"2025-03-29T23:30:00Z", "Europe/Berlin", "2025-03-30"},
        {"2025-03-09T23:30:00Z", "Mars/Olympus", "2025-03-09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.now) + " " + c.zone);
        EXPECT_EQ(todayIn(u8(c.zone), msAt(c.now)), u8(c.expected));
    }
}

TEST(Percentages, WholeNumbersInTheLanguagesForm)
{
    struct Case {
        double fraction;
        const char* german;
        const char* english;
    };
    // A half is rounded up, not to the nearest even number: 42.5 becomes 43 and 1234.5 becomes
    // 1235. German puts a no-break space before the sign, so the two cannot be separated at a line
    // end, and groups thousands with a point.
    const Case cases[] = {
        {0.0, "0\u00A0%", "0%"},     {0.425, "43\u00A0%", "43%"},        {0.424, "42\u00A0%", "42%"},
        {1.0, "100\u00A0%", "100%"}, {12.345, "1.235\u00A0%", "1,235%"}, {-0.05, "-5\u00A0%", "-5%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        EXPECT_EQ(formatPercent(De, c.fraction), u8(c.german));
        EXPECT_EQ(formatPercent(En, c.fraction), u8(c.english));
    }
}

TEST(Accelerators, KeyNamesOfTheLanguage)
{
    struct Case {
        const char* accelerator;
        const char* german;
        const char* english;
    };
    // The text is split at the plus signs, blanks around a part are dropped, and known names are
    // replaced whatever their case: "ctrl" becomes Strg or Ctrl. A part without a translation
    // stays as typed, which is why "alt" remains in lower case and Control is not treated as Ctrl.
    // Super is shown as Win in both languages.
    const Case cases[] = {
        {"Ctrl+Alt+Space", "Strg+Alt+Leertaste", "Ctrl+Alt+Space"},
        {"Ctrl+Shift+Alt+N", "Strg+Umschalt+Alt+N", "Ctrl+Shift+Alt+N"},
        {"Super+PageDown", "Win+Bild ab", "Win+PageDown"},
        {"Ctrl+Alt+Up", "Strg+Alt+Pfeil oben", "Ctrl+Alt+Up"},
        {"ctrl + alt+space", "Strg+alt+Leertaste", "Ctrl+alt+Space"},
        {"Control+Option+K", "Control+Option+K", "Control+Option+K"},
        {"Ctrl+Alt+F12", "Strg+Alt+F12", "Ctrl+Alt+F12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accelerator);
        EXPECT_EQ(formatAccelerator(De, u8(c.accelerator)), u8(c.german));
        EXPECT_EQ(formatAccelerator(En, u8(c.accelerator)), u8(c.english));
    }
}

} // namespace

/*
 * Turns stored repeat rules into a checked rule value, writes that value back in one canonical
 * spelling, and computes the next date of a series. Parsing first collects the raw parts and only
 * then interprets them, so their order in the text does not matter. The text-based functions at
 * the end go through the same parser, so a rule it rejects yields an empty text there. Nothing
 * here keeps state between calls; each next date depends only on the rule and the date passed in.
 */
#include "sync/domain/Recurrence.h"

#include "sync/domain/Due.h"

#include <QStringList>
#include <algorithm>

namespace kelu::sync
{

namespace
{

// The order must match `RecurrenceRule::weekdays`: a code's position is its weekday index, both
// when reading and when writing.
constexpr std::array<const char16_t*, 7> kDayCodes = {u"MO", u"TU", u"WE", u"TH", u"FR", u"SA", u"SU"};

bool equalsNoCase(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A non-negative decimal integer of ASCII digits. Large values saturate: every caller
// only accepts small numbers.
std::optional<int> readUnsigned(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The cap is applied after every digit, so the product never exceeds 10000009 and cannot
        // overflow an int, however long the text is.
        value = std::min(value * 10 + (c.unicode() - u'0'), 1000000);
    }
    return value;
}

// "-1" is matched as a whole text first because readUnsigned rejects the minus sign; "-2" or "0"
// therefore gives nothing.
std::optional<int> readMonthDay(QStringView text)
{
    if (text == u"-1")
        return -1;
    const auto day = readUnsigned(text);
    if (!day || *day < 1 || *day > 31)
        return std::nullopt;
    return day;
}

// Empty entries are skipped and repeats collapse, so "MO,,WE,MO" sets indexes 0 and 2. One unknown
// code rejects the whole list, as does a list with no codes.
std::optional<std::array<bool, 7>> readWeekdays(QStringView text)
{
    std::array<bool, 7> days{};
    bool any = false;
    for (QStringView entry : text.split(u',', Qt::SkipEmptyParts)) {
        const auto code = std::find_if(kDayCodes.begin(), kDayCodes.end(), [&](const char16_t* c) {
            return equalsNoCase(entry, QStringView(c));
        });
        if (code == kDayCodes.end())
            return std::nullopt;
        days[std::size_t(code - kDayCodes.begin())] = true;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return days;
}

// The day a monthly rule lands on in the given month: for April, both 31 and -1 give 30, while 15
// stays 15.
int targetDay(const RecurrenceRule& rule, int year, int month)
{
    const int length = QDate(year, month, 1).daysInMonth();
    return rule.monthDay == -1 ? length : std::min(rule.monthDay, length);
}

// A Wednesday (day 3) moves by 1 - 3 = -2 days; a Monday stays put.
QDate mondayOf(QDate date)
{
    return date.addDays(1 - date.dayOfWeek());
}

} // namespace

std::optional<RecurrenceRule> parseRecurrenceRule(QStringView text)
{
    // Unlike the keys, this prefix is matched case-sensitively: "rrule:FREQ" would be read as an
    // unknown key and rejected.
    if (text.startsWith(u"RRULE:"))
        text = text.sliced(6);

    // The value of each allowed key; a repeated key keeps its last value.
    std::optional<QStringView> freq, interval, byDay, byMonthDay;
    // Empty parts are kept by the split, so an empty text or a trailing ";" fails the "=" check
    // below.
    for (QStringView part : text.split(u';')) {
        const auto eq = part.indexOf(u'=');
        if (eq <= 0)
            return std::nullopt; // no "=", or an empty key
        const QStringView key = part.first(eq);
        const QStringView value = part.sliced(eq + 1);
        if (equalsNoCase(key, u"FREQ"))
            freq = value;
        else if (equalsNoCase(key, u"INTERVAL"))
            interval = value;
        else if (equalsNoCase(key, u"BYDAY"))
            byDay = value;
        else if (equalsNoCase(key, u"BYMONTHDAY"))
            byMonthDay = value;
        else
            return std::nullopt;
    }
    if (!freq)
        return std::nullopt;

    RecurrenceRule rule;
    // "INTERVAL=" with no value still counts as present and is rejected; only a missing key leaves
    // the default of 1.
    if (interval) {
        const auto n = readUnsigned(*interval);
        if (!n || *n < 1 || *n > kMaxRepeatInterval)
            return std::nullopt;
        rule.interval = *n;
    }

    if (equalsNoCase(*freq, u"DAILY")) {
        if (byDay || byMonthDay)
            return std::nullopt;
        rule.frequency = RepeatFrequency::Daily;
    } else if (equalsNoCase(*freq, u"WEEKLY")) {
        if (!byDay || byMonthDay)
            return std::nullopt;
        const auto days = readWeekdays(*byDay);
        if (!days)
            return std::nullopt;
        rule.frequency = RepeatFrequency::Weekly;
        rule.weekdays = *days;
    } else if (equalsNoCase(*freq, u"MONTHLY")) {
        if (!byMonthDay || byDay)
            return std::nullopt;
        const auto day = readMonthDay(*byMonthDay);
        if (!day)
            return std::nullopt;
        rule.frequency = RepeatFrequency::Monthly;
        rule.monthDay = *day;
    } else {
        return std::nullopt;
    }
    return rule;
}

QString canonicalRuleText(const RecurrenceRule& rule)
{
    QString text;
    switch (rule.frequency) {
    case RepeatFrequency::Daily:
        text = QStringLiteral("FREQ=DAILY");
        break;
    case RepeatFrequency::Weekly:
        text = QStringLiteral("FREQ=WEEKLY");
        break;
    case RepeatFrequency::Monthly:
        text = QStringLiteral("FREQ=MONTHLY");
        break;
    }
    if (rule.interval > 1)
        text += QStringLiteral(";INTERVAL=%1").arg(rule.interval);
    if (rule.frequency == RepeatFrequency::Weekly) {
        QStringList days;
        for (std::size_t i = 0; i < kDayCodes.size(); ++i)
            if (rule.weekdays[i])
                days.append(QString::fromUtf16(kDayCodes[i]));
        text += QStringLiteral(";BYDAY=") + days.join(u',');
    } else if (rule.frequency == RepeatFrequency::Monthly) {
        text += QStringLiteral(";BYMONTHDAY=%1").arg(rule.monthDay);
    }
    return text;
}

// An empty result is unambiguous, since a valid rule's text begins with FREQ.
// "byday=su,mo;freq=weekly;interval=1" becomes "FREQ=WEEKLY;BYDAY=MO,SU".
QString canonicalRuleText(QStringView text)
{
    const auto rule = parseRecurrenceRule(text);
    return rule ? canonicalRuleText(*rule) : QString();
}

QDate nextOccurrence(const RecurrenceRule& rule, QDate after)
{
    if (!after.isValid())
        return {};
    switch (rule.frequency) {
    case RepeatFrequency::Daily:
        return after.addDays(rule.interval);
    case RepeatFrequency::Weekly: {
        // Weeks run Monday to Sunday and are counted from the week of `after`; a day
        // qualifies in every interval-th week. Interval + 1 weeks always reach the next
        // qualifying week, so the search is bounded.
        const QDate firstMonday = mondayOf(after);
        // With interval 2, Monday listed and `after` Wednesday 1 May 2024, weeks count from 29
        // April: 6 May is week 1 and is skipped, 13 May is week 2 and is returned.
        for (int k = 1; k <= 7 * (rule.interval + 1); ++k) {
            const QDate candidate = after.addDays(k);
            const qint64 weeks = firstMonday.daysTo(mondayOf(candidate)) / 7;
            if (weeks % rule.interval == 0 && rule.onWeekday(candidate.dayOfWeek()))
                return candidate;
        }
        // Reached only when no weekday is set, which a parsed weekly rule never has.
        return {};
    }
    case RepeatFrequency::Monthly: {
        // The rule keeps its day; only each result is clamped to its month's length, so
        // the 31st goes 31 Jan, 28 Feb, 31 Mar.
        const int sameMonth = targetDay(rule, after.year(), after.month());
        // A later day in the same month wins whatever the interval: day 15 after 10 May gives 15
        // May.
        if (sameMonth > after.day())
            return QDate(after.year(), after.month(), sameMonth);
        // Stepping from the first of the month keeps the day out of the month arithmetic;
        // targetDay then picks it anew.
        const QDate month = QDate(after.year(), after.month(), 1).addMonths(rule.interval);
        return QDate(month.year(), month.month(), targetDay(rule, month.year(), month.month()));
    }
    }
    return {};
}

QString nextOccurrenceDate(QStringView ruleText, QStringView dueDate)
{
    const auto rule = parseRecurrenceRule(ruleText);
    if (!rule)
        return {};
    return dueDateText(nextOccurrence(*rule, parseDueDate(dueDate)));
}

} // namespace kelu::sync

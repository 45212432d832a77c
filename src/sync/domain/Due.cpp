/*
 * Reduces a task's due date, time and duration to one canonical form and works out the patch
 * between two dues. The JSON overload of normalizeDue only filters by JSON type and hands on to
 * the DueValue overload, which drops a time without a date and a duration without a time.
 * dueOfTask and duePatch both end there, so a stored and an edited due are compared in the same
 * form.
 */
#include "sync/domain/Due.h"

#include <cmath>

namespace kelu::sync
{

namespace
{

bool isDigit(QChar c)
{
    // QChar::isDigit would also accept digits of other scripts, which digitsValue cannot convert
    // by subtracting '0'.
    return c >= u'0' && c <= u'9';
}

// Expects text that passed allDigits and is short: nothing here checks the characters or guards
// against overflow. The callers pass at most four digits.
int digitsValue(QStringView text)
{
    int value = 0;
    for (QChar c : text)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// True for an empty text too, so callers check the length themselves.
bool allDigits(QStringView text)
{
    for (QChar c : text)
        if (!isDigit(c))
            return false;
    return true;
}

// Two ASCII digits forming a number from 0 to max.
bool twoDigitsUpTo(QStringView text, int max)
{
    return text.size() == 2 && allDigits(text) && digitsValue(text) <= max;
}

QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

bool isDueDateText(QStringView text)
{
    // The length test comes first because the indexing and slicing after it need all ten
    // characters.
    return text.size() == 10 && allDigits(text.first(4)) && text[4] == u'-' && allDigits(text.sliced(5, 2)) &&
           text[7] == u'-' && allDigits(text.sliced(8, 2));
}

QDate parseDueDate(QStringView text)
{
    if (!isDueDateText(text))
        return {};
    // QDate has no year 0 and would read it as an invalid date, which is what we want.
    return QDate(digitsValue(text.first(4)), digitsValue(text.sliced(5, 2)), digitsValue(text.sliced(8, 2)));
}

QString dueDateText(QDate date)
{
    // A year outside 1 to 9999 would not fit the four-digit field: 10000 would print five digits
    // and fail isDueDateText when read back.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return {};
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString normalizeDueTime(QStringView text)
{
    if (text.size() != 5 && text.size() != 8)
        return {};
    if (!twoDigitsUpTo(text.first(2), 23) || text[2] != u':' || !twoDigitsUpTo(text.sliced(3, 2), 59))
        return {};
    // Seconds are only checked for their form, since they are cut off below: "09:30:15" and
    // "09:30:75" both give "09:30".
    if (text.size() == 8 && (text[5] != u':' || !twoDigitsUpTo(text.sliced(6, 2), 99)))
        return {};
    return text.first(5).toString();
}

DueValue normalizeDue(const QJsonValue& date, const QJsonValue& time, const QJsonValue& durationMin)
{
    DueValue due;
    // toString() yields an empty text for null, a missing value or any other non-string, and empty
    // means "none" from here on.
    due.date = date.toString();
    due.time = time.toString();
    if (durationMin.isDouble()) {
        // A JSON number is a double: only whole numbers in range count, and the range check
        // comes first so the cast below cannot overflow.
        const double minutes = durationMin.toDouble();
        // Comparing with the floor rejects fractions: 30.0 is kept as 30, while 30.5 has the floor
        // 30 and is dropped.
        if (minutes >= kMinDurationMin && minutes <= kMaxDurationMin && std::floor(minutes) == minutes)
            due.durationMin = static_cast<int>(minutes);
    }
    return normalizeDue(due);
}

DueValue normalizeDue(const DueValue& due)
{
    // Filled from the top down, so each early return leaves the dependent fields empty. With the
    // date "2025-03-01", the time "25:00" and 30 minutes, only the date remains.
    DueValue result;
    if (!isDueDateText(due.date))
        return result;
    result.date = due.date;
    result.time = normalizeDueTime(due.time);
    if (result.time.isEmpty())
        return result;
    if (due.durationMin && *due.durationMin >= kMinDurationMin && *due.durationMin <= kMaxDurationMin)
        result.durationMin = due.durationMin;
    return result;
}

DueValue dueOfTask(const QJsonObject& task)
{
    return normalizeDue(task.value(QLatin1String("due_date")), task.value(QLatin1String("due_time")),
                        task.value(QLatin1String("duration_min")));
}

QJsonObject duePatch(const DueValue& stored, const DueValue& edited)
{
    // Both sides are normalised first, so a stored "09:30:00" against an edited "09:30" makes no
    // patch entry. Clearing the date of a due with time and duration empties all three in the
    // edited value, so the patch sets all three to null.
    const DueValue from = normalizeDue(stored);
    const DueValue to = normalizeDue(edited);
    QJsonObject patch;
    if (from.date != to.date)
        patch.insert(QLatin1String("due_date"), textOrNull(to.date));
    if (from.time != to.time)
        patch.insert(QLatin1String("due_time"), textOrNull(to.time));
    if (from.durationMin != to.durationMin)
        patch.insert(QLatin1String("duration_min"),
                     to.durationMin ? QJsonValue(*to.durationMin) : QJsonValue(QJsonValue::Null));
    return patch;
}

} // namespace kelu::sync

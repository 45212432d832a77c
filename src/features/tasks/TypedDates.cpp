/*
 * Turns typed text into a date in two steps: a regular expression picks out the numbers, then
 * resolve() checks them against the calendar and today. The year-first form is tried before the
 * one that belongs to the language. A failure in either step gives an invalid QDate.
 */
#include "features/tasks/TypedDates.h"

#include <QRegularExpression>

namespace kelu::tasks
{

namespace
{

// Digits are spelled out: \d would also take digits of other scripts.
const QRegularExpression& isoForm()
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
    return re;
}

const QRegularExpression& germanForm()
{
    // The year may be missing after the second dot, so "3.5." matches with an empty third capture
    // and counts as having no year. The English form refuses the matching "5/3/".
    static const QRegularExpression re(
        QStringLiteral("^([0-9]{1,2})\\.([0-9]{1,2})(?:\\.([0-9]{4}|[0-9]{2})?)?$"));
    return re;
}

const QRegularExpression& englishForm()
{
    static const QRegularExpression re(
        QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})(?:/([0-9]{4}|[0-9]{2}))?$"));
    return re;
}

constexpr int kYearsAhead = 8;

QDate resolve(int year, int month, int day, bool hasYear, QDate today)
{
    if (hasYear) {
        const QDate date(year, month, day);
        return date.isValid() && date >= today ? date : QDate();
    }
    // The last year is included because leap days can lie eight years apart: from 1 March 2096,
    // 29.2. skips 2100, which is no leap year, and lands on 2104.
    for (int y = today.year(); y <= today.year() + kYearsAhead; ++y) {
        const QDate date(y, month, day);
        if (date.isValid() && date >= today)
            return date;
    }
    return {};
}

} // namespace

QDate parseTypedDate(QStringView query, QDate today, Language language)
{
    if (!today.isValid())
        return {};
    const QString text = query.trimmed().toString();

    if (const auto m = isoForm().match(text); m.hasMatch())
        return resolve(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt(), true,
                       today);

    const bool english = language == Language::English;
    const auto m = (english ? englishForm() : germanForm()).match(text);
    if (!m.hasMatch())
        return {};
    // The first capture is the day in the German form but the month in the English one.
    const int day = m.capturedView(english ? 2 : 1).toInt();
    const int month = m.capturedView(english ? 1 : 2).toInt();
    const QStringView yearText = m.capturedView(3);
    int year = yearText.toInt();
    if (yearText.size() == 2)
        year += 2000;
    return resolve(year, month, day, !yearText.isEmpty(), today);
}

} // namespace kelu::tasks

#include "features/tasks/TaskContext.h"

#include "features/tasks/Logging.h"

#include <QDateTime>
#include <QTime>
#include <algorithm>

namespace kelu::tasks
{

namespace
{

constexpr qint64 kSecondMs = 1000;
constexpr qint64 kMinuteMs = 60 * kSecondMs;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Only names of the zone database's form reach Qt. Qt reads other texts as paths
// ("../../etc/localtime"), as the computer's zone (an empty name, "localtime") or as POSIX
// rules ("ABC5"); none of them is a profile zone.
bool hasZoneNameForm(QStringView name)
{
    if (name.isEmpty() || name.size() > sync::limits::kTimezoneMax || !isAsciiLetter(name.front()))
        return false;
    bool hasSlash = false;
    bool hasDigit = false;
    QChar previous;
    for (QChar c : name) {
        if (c == u'/') {
            if (previous == u'/')
                return false;
            hasSlash = true;
        } else if (isAsciiDigit(c)) {
            hasDigit = true;
        } else if (!isAsciiLetter(c) && c != u'_' && c != u'-' && c != u'+') {
            return false;
        }
        previous = c;
    }
    if (name.back() == u'/')
        return false;
    if (name == u"localtime" || name == u"posixrules" || name.startsWith(u"posixrules/"))
        return false;
    if (!hasSlash && hasDigit) {
        // A short name with digits is a POSIX rule unless the database has it.
        static const QStringView kLegacyNames[] = {u"EST5EDT", u"CST6CDT", u"MST7MDT", u"PST8PDT",
                                                   u"GMT0",    u"GMT+0",   u"GMT-0"};
        return std::find(std::begin(kLegacyNames), std::end(kLegacyNames), name) != std::end(kLegacyNames) ||
               QTimeZone::isTimeZoneIdAvailable(name.toLatin1());
    }
    return true;
}

} // namespace

QTimeZone profileTimeZone(QStringView name)
{
    if (hasZoneNameForm(name)) {
        QTimeZone zone(name.toLatin1());
        if (zone.isValid())
            return zone;
    }
    qCDebug(lcTasks) << "Unbekannte Zeitzone, es gilt UTC:" << name;
    return QTimeZone::utc();
}

QDate dateInZone(qint64 ms, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(ms, zone).date();
}

QString dateText(QDate date)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return {};
    return date.toString(Qt::ISODate);
}

TaskContext makeTaskContext(const QString& userId, const QString& timeZone, qint64 nowMs)
{
    TaskContext context;
    context.userId = userId;
    context.timeZone = timeZone;
    context.zone = profileTimeZone(timeZone);
    context.nowMs = nowMs;
    context.today = dateInZone(nowMs, context.zone);
    context.todayText = dateText(context.today);
    // Weeks run Monday to Sunday; Qt counts Monday 1 to Sunday 7.
    context.weekEndText = dateText(context.today.addDays(7 - context.today.dayOfWeek()));
    return context;
}

TaskContext makeTaskContext(const sync::Profile& profile, const core::Clock& clock)
{
    return makeTaskContext(profile.id, profile.timezone, clock.nowMs());
}

qint64 msUntilNextDay(const QTimeZone& zone, qint64 nowMs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(nowMs, zone);
    const QDate today = local.date();
    const QTime wall = local.time();
    const qint64 nowMillis = ((nowMs % kSecondMs) + kSecondMs) % kSecondMs;
    const qint64 sinceMidnight =
        wall.hour() * kHourMs + wall.minute() * kMinuteMs + wall.second() * kSecondMs + nowMillis;
    const qint64 naiveMidnight = nowMs + kDayMs - sinceMidnight;

    // The date is still today at lo and no longer today at hi.
    qint64 lo = std::max(nowMs, naiveMidnight - 2 * kHourMs);
    qint64 hi = naiveMidnight + 2 * kHourMs;
    while (hi - lo > 1) {
        const qint64 mid = lo + (hi - lo) / 2;
        if (dateInZone(mid, zone) == today)
            lo = mid;
        else
            hi = mid;
    }
    return hi - nowMs;
}

qint64 dayRolloverDelayMs(const QTimeZone& zone, qint64 nowMs)
{
    return msUntilNextDay(zone, nowMs) + kDayRolloverSlackMs;
}

bool isMine(const sync::Task& task, QStringView userId)
{
    if (task.assigneeId)
        return *task.assigneeId == userId;
    return task.createdBy && *task.createdBy == userId;
}

bool isOpen(const sync::Task& task)
{
    return task.status != u"done";
}

bool isOverdue(const sync::Task& task, const TaskContext& context)
{
    return isOpen(task) && task.dueDate && *task.dueDate < context.todayText;
}

bool isOnToday(QStringView timestamp, const TaskContext& context)
{
    const std::optional<qint64> ms = parseInstantMs(timestamp);
    if (!ms)
        return false;
    // Two offsets of one zone differ by at most 26 hours, so an instant three days from now
    // cannot fall on today; only nearby instants need the zone's rules.
    if (*ms < context.nowMs - 3 * kDayMs || *ms > context.nowMs + 3 * kDayMs)
        return false;
    return dateInZone(*ms, context.zone) == context.today;
}

} // namespace kelu::tasks

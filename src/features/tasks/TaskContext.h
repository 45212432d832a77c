#pragma once

#include "core/Clock.h"
#include "sync/domain/Records.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <QTimeZone>
#include <QtGlobal>
#include <optional>

namespace kelu::tasks
{

// The zone the task rules count in: the profile's IANA zone, or UTC when the stored name
// names no zone. Never the computer's zone: an empty name or a name Qt would resolve to the
// system zone or to a file outside the zone database counts as unknown.
QTimeZone profileTimeZone(QStringView name);

// The calendar date of the instant `ms` in `zone`.
QDate dateInZone(qint64 ms, const QTimeZone& zone);

// `YYYY-MM-DD` of a date (empty for an invalid one).
QString dateText(QDate date);

// Timestamps are read like everywhere in the data layer.
using sync::parseInstantMs;

// What every task rule is evaluated against.
struct TaskContext {
    QString userId;      // the signed-in user (the profile's id)
    QString timeZone;    // the profile's zone name as stored
    QTimeZone zone;      // that zone, or UTC when the name is unknown
    qint64 nowMs = 0;    // the instant the context was made at
    QDate today;         // the date of now in the zone
    QString todayText;   // today as YYYY-MM-DD
    QString weekEndText; // the Sunday ending today's Monday-to-Sunday week, as YYYY-MM-DD
};

TaskContext makeTaskContext(const QString& userId, const QString& timeZone, qint64 nowMs);
TaskContext makeTaskContext(const sync::Profile& profile, const core::Clock& clock);

// Milliseconds from `nowMs` to the first instant of the next calendar day in `zone`, found by
// searching the instants around the naive midnight, so 23- and 25-hour days come out right.
qint64 msUntilNextDay(const QTimeZone& zone, qint64 nowMs);

// Views re-evaluate this long after the next local midnight, so the new day is surely seen.
inline constexpr qint64 kDayRolloverSlackMs = 50;

// The delay of the day-rollover timer: the next local midnight plus the slack.
qint64 dayRolloverDelayMs(const QTimeZone& zone, qint64 nowMs);

// Mine: assigned to the user, or unassigned and created by the user.
bool isMine(const sync::Task& task, QStringView userId);

// Open: any status other than `done`.
bool isOpen(const sync::Task& task);

// Open, with a due date before today (compared as `YYYY-MM-DD` text).
bool isOverdue(const sync::Task& task, const TaskContext& context);

// Whether the timestamp (`completed_at`, …) falls on the context's today in its zone.
// A malformed timestamp falls on no day.
bool isOnToday(QStringView timestamp, const TaskContext& context);

} // namespace kelu::tasks

#pragma once

// The home view's rules without drawing: the part of the day that picks the greeting, the
// greeting heading, today's figures and the summary line, and the free time slots of a day.

#include "features/tasks/TaskContext.h"
#include "i18n/Language.h"
#include "sync/domain/Records.h"

#include <QList>
#include <QString>
#include <QTime>
#include <QVariantMap>

namespace kelu::home
{

// "morning" (5–10 h), "day" (11–16 h), "evening" (17–21 h), "night" (else): the last part of
// the greeting's key under `home.greeting`.
QString partOfDay(int hour);

// "Guten Morgen, Ada", or the greeting alone for a blank name; the hour of now in the
// context's zone.
QString greetingHeading(i18n::Language language, const tasks::TaskContext& context, const QString& displayName);

// The members of the `today` list: open and done together, in the list's order.
struct TodayFigures {
    int total = 0;
    int done = 0;
    int open = 0;
    int overdue = 0;
    friend bool operator==(const TodayFigures&, const TodayFigures&) = default;
};
TodayFigures todayFigures(const QList<const sync::Task*>& members, const tasks::TaskContext& context);

// The summary line's key and values (`home.summary.*`, the plural form left to the texts).
struct TextKey {
    QString key;
    QVariantMap values;
    friend bool operator==(const TextKey&, const TextKey&) = default;
};
TextKey summary(const TodayFigures& figures);

// A free slot, in milliseconds since the epoch.
struct Slot {
    qint64 start = 0;
    qint64 end = 0;
    friend bool operator==(const Slot&, const Slot&) = default;
};
struct SlotOptions {
    QTime workStart{8, 0};
    QTime workEnd{18, 0};
    int minimumMinutes = 30;
};
// The free slots of `date` in the context's zone within the working hours, from now (rounded
// up to 5 minutes) when `nowMs` is given: what busy events and the user's open timed tasks of
// the day leave, each at least the minimum length, in time order.
QList<Slot> freeSlots(const QList<sync::CalendarEvent>& events, const QList<sync::Task>& tasks, QDate date,
                      const tasks::TaskContext& context, std::optional<qint64> nowMs, const SlotOptions& options = {});

} // namespace kelu::home

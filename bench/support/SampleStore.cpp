/*
 * Builds a linked data set from loop indexes alone, so every run with the same arguments gets the
 * same rows. A row refers to another by computing its id again with uuid, which is why the kind
 * prefixes and the modulo limits in taskRow must agree with the loops in fill. Each row passes
 * through stamped before it is put into the store.
 */
#include "support/SampleStore.h"

#include "sync/domain/Hlc.h"

#include <QDate>

namespace kelu::bench
{

using namespace kelu::sync;

namespace
{

// A row as the backend sends it: every field with its stamp.
QJsonObject stamped(QJsonObject fields, qint64 ms)
{
    QJsonObject clock;
    const QString s = HlcStamp{ms, 0, QStringLiteral("peer")}.toString();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // The id gets no stamp; every other field shares the one made from ms, so no field of a
        // row is newer than another.
        if (it.key() != QLatin1String("id"))
            clock.insert(it.key(), s);
    }
    // Added after the loop, so the clock holds no stamp for itself and the object does not change
    // while it is iterated.
    fields.insert(QStringLiteral("field_clock"), clock);
    return fields;
}

} // namespace

// Both numbers are written in decimal and padded with zeros, so uuid(2, 7) gives
// 0190a000-0002-7000-8000-000000000007.
QString uuid(int prefix, int i)
{
    return QStringLiteral("0190a000-%1-7000-8000-%2")
        .arg(prefix, 4, 10, QLatin1Char('0'))
        .arg(i, 12, 10, QLatin1Char('0'));
}

// The index decides the links and the state: with 50 projects, task 57 lands in project 7 and list
// 17, is done (57 % 3 is 0) and has priority 1. projects must not be 0, as it is the divisor.
QJsonObject taskRow(int i, qint64 ms, int projects)
{
    return stamped(QJsonObject{{"id", uuid(1, i)},
                               {"created_by", kUser},
                               {"assignee_id", QJsonValue::Null},
                               {"project_id", uuid(2, i % projects)},
                               {"list_id", uuid(3, i % 20)},
                               {"parent_task_id", QJsonValue::Null},
                               {"title", QStringLiteral("Angebot für Kunde %1 überarbeiten").arg(i)},
                               {"notes", QJsonValue::Null},
                               {"status", i % 3 == 0 ? "done" : "todo"},
                               {"priority", i % 4},
                               {"due_date", "2026-03-14"},
                               {"due_time", "09:30"},
                               {"duration_min", 30},
                               {"recurrence_rule", QJsonValue::Null},
                               {"source", "manual"},
                               {"sort_key", QStringLiteral("a%1").arg(i % 10)},
                               {"completed_at", QJsonValue::Null},
                               {"created_at", "2026-01-02T03:04:05.000Z"},
                               {"deleted_at", QJsonValue::Null},
                               {"server_seq", i}},
                   ms);
}

void fill(RowStore& store, int tasks, int projects)
{
    store.put(QStringLiteral("profiles"), stamped(QJsonObject{{"id", kUser},
                                                              {"display_name", "Ada"},
                                                              {"locale", "de"},
                                                              {"timezone", "Europe/Berlin"},
                                                              {"dock_side", "right"},
                                                              {"settings", QJsonObject{}},
                                                              {"analytics_opt_in", false},
                                                              {"onboarding_done", true}},
                                                  kNow));
    // Names count down while ids count up: of 50 projects, the first is "Projekt 49".
    for (int i = 0; i < projects; ++i) {
        QJsonObject project{{"id", uuid(2, i)}, {"owner_id", kUser}, {"name", QStringLiteral("Projekt %1").arg(projects - 1 - i)}};
        // The date is set before stamping, so it gets a stamp too. Dates start at 2025-10-01 and
        // kNow falls on 2025-10-09, so projects 0, 3 and 6 are past their target and later ones
        // are not.
        if (i % 3 == 0)
            project.insert(QStringLiteral("target_date"), QDate(2025, 10, 1).addDays(i).toString(Qt::ISODate));
        store.put(QStringLiteral("projects"), stamped(project, kNow));
    }
    // The 20 matches i % 20 in taskRow. Sort keys run from a19 down to a0, against the order of
    // insertion.
    for (int i = 0; i < 20; ++i)
        store.put(QStringLiteral("lists"),
                  stamped(QJsonObject{{"id", uuid(3, i)},
                                      {"name", QStringLiteral("Liste %1").arg(i)},
                                      {"sort_key", QStringLiteral("a%1").arg(19 - i)}},
                          kNow));
    // Stamped one day (86,400,000 ms) before the other rows.
    for (int i = 0; i < tasks; ++i)
        store.put(QStringLiteral("tasks"), taskRow(i, kNow - 86'400'000, projects));
    // Entry i belongs to task i, so at least 500 tasks are needed for each entry to find its task.
    for (int i = 0; i < 500; ++i)
        store.put(QStringLiteral("time_entries"),
                  stamped(QJsonObject{{"id", uuid(4, i)},
                                      {"user_id", kUser},
                                      {"task_id", uuid(1, i)},
                                      {"started_at", "2026-01-02T03:04:05.000Z"},
                                      {"ended_at", QJsonValue::Null}},
                          kNow));
}

} // namespace kelu::bench

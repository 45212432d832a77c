/*
 * Each test gets its own service and session, with a profile row stored for the user before the
 * test body runs. The helpers write rows straight into the session's store and rebuild the
 * snapshot after each one, so they bypass the actions a model would dispatch. Models under test
 * take the shared actions, clock and scheduler.
 */
#pragma once

// A signed-in user over the real data service (nothing persisted, no backend), with whatever
// rows a test stores, on hand-driven time: Wednesday 15 January 2025, 10:00 in Berlin. The
// projects views' tests build their models over it.

#include "features/support/ViewActions.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace kelu::projects::test
{

using namespace Qt::StringLiterals;

inline const QString kUser = u"0190a000-0000-7000-8000-0000000000aa"_s;

inline QString rowId(int n)
{
    // The number is offset by 0x300 and padded to twelve hex digits: rowId(1) ends in
    // 000000000301.
    return u"0190a000-0000-7000-8000-%1"_s.arg(n + 0x300, 12, 16, QLatin1Char('0'));
}

class ProjectsData : public ::testing::Test
{
protected:
    ProjectsData()
    {
        session = service.openSession(kUser);
        session->store().put(u"profiles"_s, kelu::test::validProfileRow(kUser));
        service.rebuildSnapshot();
    }

    QString put(const QString& table, int n, QJsonObject row)
    {
        // Set last, so an id in the passed row is replaced and the returned id is the stored one.
        row.insert(u"id"_s, rowId(n));
        session->store().put(table, row);
        service.rebuildSnapshot();
        return rowId(n);
    }
    QString addProject(int n, const QString& name, QJsonObject fields = {})
    {
        fields.insert(u"name"_s, name);
        fields.insert(u"owner_id"_s, kUser);
        // A default only: a colour given by the test stays, while name and owner above are
        // overwritten.
        if (!fields.contains(u"color"_s))
            fields.insert(u"color"_s, u"#8FA8FF"_s);
        return put(u"projects"_s, n, fields);
    }
    QString addTask(int n, const QString& title, const QString& projectId, QJsonObject fields = {})
    {
        fields.insert(u"title"_s, title);
        fields.insert(u"project_id"_s, projectId);
        fields.insert(u"created_by"_s, kUser);
        fields.insert(u"source"_s, u"manual"_s);
        if (!fields.contains(u"status"_s))
            fields.insert(u"status"_s, u"todo"_s);
        if (!fields.contains(u"sort_key"_s))
            fields.insert(u"sort_key"_s, u"a0"_s);
        return put(u"tasks"_s, n, fields);
    }
    qsizetype rows(const QString& table) const { return session->store().all(table).size(); }

    // Members are built in this order, and each of the next ones needs an earlier one: the
    // scheduler the clock, the service both.
    core::ManualClock clock{QDateTime::fromString(u"2025-01-15T09:00:00Z"_s, Qt::ISODate).toMSecsSinceEpoch()};
    core::ManualScheduler scheduler{clock};
    sync::DataService service{kelu::test::localDataOptions(clock, scheduler)};
    std::shared_ptr<sync::SyncSession> session;
    kelu::test::RefusableActions actions{service};
};

} // namespace kelu::projects::test

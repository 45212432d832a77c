/*
 * Builds plain records in memory for tests that call the project functions directly, without a
 * store or service. The task and project builders fill in a few defaults and then run the caller's
 * edit, so an edit can override each default. Relative dates and the context rest on the same
 * fixed day.
 */
#pragma once

#include "support/QtPrinters.h"

#include "features/tasks/TaskContext.h"
#include "sync/domain/Records.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <gtest/gtest.h>

namespace kelu::projects::test
{

using namespace Qt::StringLiterals;

inline const QString kProject = u"0190b000-0000-7000-8000-000000000001"_s;

// Wednesday 15 January 2025, mid-morning in Berlin.
inline tasks::TaskContext context()
{
    const QDateTime now = QDateTime::fromString(u"2025-01-15T10:00:00.000+01:00"_s, Qt::ISODateWithMs);
    return tasks::makeTaskContext(u"me"_s, u"Europe/Berlin"_s, now.toMSecsSinceEpoch());
}

// The date `offset` days from the context's today, as YYYY-MM-DD.
inline QString day(int offset)
{
    // day(-2) gives 2025-01-13, day(1) gives 2025-01-16.
    return tasks::dateText(QDate(2025, 1, 15).addDays(offset));
}

// An open top-level task of kProject, changed by `edit`.
inline sync::Task task(const QString& id, const std::function<void(sync::Task&)>& edit = {})
{
    sync::Task t;
    t.id = id;
    t.title = id;
    t.createdBy = u"me"_s;
    t.projectId = kProject;
    // An empty std::function tests false, so the default argument leaves the record as built.
    if (edit)
        edit(t);
    return t;
}

inline sync::Task doneTask(const QString& id, const QString& completedAt = u"2025-01-14T09:00:00.000Z"_s)
{
    return task(id, [&](sync::Task& t) {
        t.status = u"done"_s;
        t.completedAt = completedAt;
    });
}

inline sync::Project project(const QString& id, const std::function<void(sync::Project&)>& edit = {})
{
    sync::Project p;
    p.id = id;
    p.ownerId = u"me"_s;
    p.name = id;
    if (edit)
        edit(p);
    return p;
}

} // namespace kelu::projects::test

#pragma once

#include "sync/domain/Records.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

namespace kelu::projects
{

// Milestone order: due date ascending with undated milestones last, then sort key, then id.
int compareMilestones(const sync::Milestone& a, const sync::Milestone& b);
// The project's milestones that are not deleted, in milestone order.
QList<sync::Milestone> projectMilestones(const QList<sync::Milestone>& milestones, QStringView projectId);

// The sort key of a new milestone: after the greatest key among the project's milestones.
QString nextMilestoneKey(const QList<sync::Milestone>& milestones, QStringView projectId);
// The sort key of a task added in the project detail: after the greatest key among the
// project's tasks.
QString nextProjectTaskKey(const QList<sync::Task>& tasks, QStringView projectId);

// The `milestone.create` payload of a new milestone at the end of the project's milestones.
QJsonObject milestoneCreatePayload(const QList<sync::Milestone>& milestones, const QString& projectId,
                                   const QString& title);
// The `task.create` payload of a task added in the project detail: no due date, after the
// project's other tasks.
QJsonObject projectTaskCreatePayload(const QList<sync::Task>& tasks, const QString& projectId,
                                     const QString& title);

// A group of the project's tasks in the detail.
struct ProjectTaskGroup {
    QString status; // "doing", "todo", "done": the task status, also the last part of the
                    // name's locale key under `projects.detail.group`
    QList<const sync::Task*> tasks;
};

// The project's tasks grouped as in progress, to do and done, leaving out empty groups. The
// first two follow the task order of the lists, done tasks are newest completion first.
// The groups point into `tasks`.
QList<ProjectTaskGroup> projectTaskGroups(const QList<sync::Task>& tasks, QStringView projectId);

} // namespace kelu::projects

#pragma once

// The `task.create` payload, one for every place that makes a task from what the user typed
// and chose: the tasks view's composer and quick capture.

#include "sync/domain/Due.h"
#include "sync/domain/Records.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kelu::tasks
{

struct NewTask {
    QString title;      // as typed; trimmed for the payload
    sync::DueValue due; // normalised for the payload
    QString projectId;  // empty: no project
    int priority = sync::defaults::kTaskPriority;
    QString listId; // empty: filed in no custom list
};

// Whether a task can be made with this title: once trimmed, within the title limits.
bool isTaskTitle(const QString& title);

// The payload of `task.create` for a new task placed after every task of `tasks`: the
// trimmed title and the append key, then only what differs from what the action fills in
// itself (the due's parts that are set, the project, a priority above the default, the list).
QJsonObject taskCreatePayload(const NewTask& task, const QList<sync::Task>& tasks);

} // namespace kelu::tasks

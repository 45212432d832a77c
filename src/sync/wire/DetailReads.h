#pragma once

// What the details read from the backend besides the rows: a task's history from the action
// log, and everyone's time on a project (the members come from the sharing reads).

#include "sync/domain/Records.h"
#include "sync/wire/Backend.h"

#include <QCoroTask>
#include <QList>
#include <optional>

namespace kelu::sync
{

inline constexpr int kHistoryLimit = 30;

Query taskHistoryRead(const QString& taskId);
// The newest 30 entries naming the task, newest first; nothing on any failure, a reply of
// another shape, or without an access token (nothing is sent then).
QCoro::Task<std::optional<QList<ActionLogEntry>>> readTaskHistory(BackendClient& client, QString taskId);

// Everyone's time on a project's tasks, per task and person (POST rpc/project_time_totals);
// nothing on any failure, a reply of another shape, or without an access token.
QCoro::Task<std::optional<QList<ProjectTimeRow>>> readProjectTimeTotals(BackendClient& client, QString projectId);

} // namespace kelu::sync

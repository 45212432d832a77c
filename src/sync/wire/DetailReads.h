#pragma once

// What the task detail reads from the backend besides the rows: the task's history from the
// action log (the members come from the sharing reads).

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

} // namespace kelu::sync

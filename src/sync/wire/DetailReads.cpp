/*
 * Builds two reads that need a signed-in user, a filtered select and a remote procedure call, and
 * sends them through a BackendClient. Each passes a row reader for the reply and an error kind,
 * then folds a failed Result into nullopt. An empty list therefore means that the read worked and
 * found no rows.
 */
#include "sync/wire/DetailReads.h"

namespace kelu::sync
{

using namespace Qt::StringLiterals;

// The descending order decides which rows the limit keeps: with 50 entries, the 30 newest.
Query taskHistoryRead(const QString& taskId)
{
    return Query()
        .select(u"id,user_id,actor,action,payload,created_at,undone_at"_s)
        .containsId(u"entity_ids"_s, taskId)
        .order(u"created_at.desc"_s)
        .limit(kHistoryLimit);
}

// `taskId` is taken by value so that the coroutine owns it across the await; `client` is a
// reference and must outlive the task.
QCoro::Task<std::optional<QList<ActionLogEntry>>> readTaskHistory(BackendClient& client, QString taskId)
{
    BackendRequest request = BackendRequest::select(u"action_log"_s, taskHistoryRead(taskId));
    request.auth = Auth::Required;
    QCoro::Task<Result<QList<ActionLogEntry>>> read =
        client.send(std::move(request), schema::listOf<ActionLogEntry>(&readActionLogEntry), ErrorKind::Read);
    const Result<QList<ActionLogEntry>> entries = co_await std::move(read);
    if (!entries.ok())
        co_return std::nullopt;
    co_return entries.value();
}

QCoro::Task<std::optional<QList<ProjectTimeRow>>> readProjectTimeTotals(BackendClient& client, QString projectId)
{
    BackendRequest request = BackendRequest::rpc(u"project_time_totals"_s, QJsonObject{{u"project"_s, projectId}});
    request.auth = Auth::Required;
    QCoro::Task<Result<QList<ProjectTimeRow>>> read =
        client.send(std::move(request), schema::listOf<ProjectTimeRow>(&readProjectTimeRow), ErrorKind::TimeApi);
    const Result<QList<ProjectTimeRow>> rows = co_await std::move(read);
    if (!rows.ok())
        co_return std::nullopt;
    co_return rows.value();
}

} // namespace kelu::sync

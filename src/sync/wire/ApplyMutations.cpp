/*
 * Builds the request that carries a batch of mutations and reads the reply into typed results.
 * sendBatch hands both to BackendClient::send, which checks for a token, sends, and runs
 * readResult on the elements of the reply. One unreadable element fails the whole list, so a
 * caller gets all results of a reply or none.
 */
#include "sync/wire/ApplyMutations.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

std::optional<MutationStatus> statusFromName(const QString& name)
{
    if (name == u"applied")
        return MutationStatus::Applied;
    if (name == u"duplicate")
        return MutationStatus::Duplicate;
    if (name == u"rejected")
        return MutationStatus::Rejected;
    // Case counts: "Applied" fits none of the three, and through readResult and listOf it fails
    // the whole reply.
    return std::nullopt;
}

// Optional texts may be absent or null; any other type makes the result malformed.
bool readOptionalText(const QJsonObject& o, QLatin1StringView key, QString& out)
{
    const QJsonValue v = o.value(key);
    // Leaves out untouched, so code and message keep the empty texts that readResult gave them.
    if (v.isUndefined() || v.isNull())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

std::optional<MutationResult> readResult(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QJsonValue clientId = o.value("client_id"_L1);
    const QJsonValue status = o.value("status"_L1);
    if (!clientId.isString() || !status.isString())
        return std::nullopt;
    const std::optional<MutationStatus> kind = statusFromName(status.toString());
    if (!kind)
        return std::nullopt;
    MutationResult result{clientId.toString(), *kind, {}, {}};
    if (!readOptionalText(o, "code"_L1, result.code) || !readOptionalText(o, "message"_L1, result.message))
        return std::nullopt;
    return result;
}

} // namespace

BackendRequest applyMutationsRequest(const QList<Mutation>& batch)
{
    BackendRequest request;
    request.method = "POST";
    request.path = u"/rest/v1/rpc/apply_mutations"_s;
    request.json = QJsonObject{{u"batch"_s, mutationsToJsonArray(batch)}};
    request.auth = Auth::Required;
    return request;
}

BackendSchema<QList<MutationResult>> mutationResultsSchema()
{
    // Elements are checked one by one and not against the batch, so missing or doubled client ids
    // pass here.
    return schema::listOf<MutationResult>(readResult);
}

QCoro::Task<Result<QList<MutationResult>>> sendBatch(BackendClient& client, QList<Mutation> batch)
{
    QCoro::Task<Result<QList<MutationResult>>> task =
        client.send(applyMutationsRequest(batch), mutationResultsSchema(), ErrorKind::Sync);
    co_return co_await std::move(task);
}

} // namespace kelu::sync

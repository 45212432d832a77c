/*
 * Reads the project status behind a share link and turns the database's JSON into a ShareStatus.
 * readShareStatus() checks the token's form, runs the query as the anonymous caller and hands the
 * one JSON text to fromJson().
 */
#include "web/ShareStatus.h"

#include "auth/Crypto.h"

#include "auth/SqlValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelu::backend
{

namespace
{
QDate dateOf(const QJsonValue& value)
{
    return QDate::fromString(value.toString(), Qt::ISODate);
}

ShareStatus fromJson(const QJsonObject& json)
{
    // A missing or mistyped key raises no error: texts stay empty, numbers become 0 and dates
    // invalid, which the page tests with isValid().
    ShareStatus status;
    status.name = json.value(u"name").toString();
    status.status = json.value(u"status").toString();
    status.targetDate = dateOf(json.value(u"target_date"));
    status.done = json.value(u"done").toInt();
    status.total = json.value(u"total").toInt();
    status.expiresAt = QDateTime::fromString(json.value(u"expires_at").toString(), Qt::ISODateWithMs);
    for (const QJsonValue& entry : json.value(u"milestones").toArray()) {
        const QJsonObject m = entry.toObject();
        status.milestones.append({m.value(u"title").toString(), dateOf(m.value(u"due_date")),
                                  m.value(u"done").toBool()});
    }
    for (const QJsonValue& entry : json.value(u"open_tasks").toArray()) {
        const QJsonObject t = entry.toObject();
        status.openTasks.append({t.value(u"title").toString(), t.value(u"status").toString(),
                                 dateOf(t.value(u"due_date"))});
    }
    return status;
}
} // namespace

bool isLinkToken(const QString& token)
{
    return crypto::isHexToken(token);
}

QCoro::Task<std::optional<ShareStatus>> readShareStatus(PgPool& db, QString token)
{
    // A malformed token ends here, before a database connection is asked for.
    if (!isLinkToken(token))
        co_return std::nullopt;
    // The token is captured by value, so the query does not depend on this coroutine's own copy.
    auto read = db.runAs(Caller::anonymous(), [token](PgConnection& connection) -> std::optional<QByteArray> {
        const PgResult result = connection.exec("select public.share_status($1)::text", {sql::text(token)});
        // The function can answer a row holding NULL, so both cases count as no status.
        if (result.rows() == 0 || result.isNull(0, 0))
            return std::nullopt;
        return result.value(0, 0);
    });
    const std::optional<QByteArray> json = co_await std::move(read);
    if (!json)
        co_return std::nullopt;
    co_return fromJson(QJsonDocument::fromJson(*json).object());
}

} // namespace kelu::backend

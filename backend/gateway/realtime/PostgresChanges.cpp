/*
 * Checks the change subscriptions a client asks for and turns database notifications into the
 * payloads clients receive. A join's list goes through parseChangeRequests, which accepts it whole
 * or gives the reason for the first entry that fails; describeSubscriptions then pairs the
 * accepted entries with their ids for the reply. In the other direction,
 * ChangeEvent::fromNotification reads a notification and clientPayload shapes it for one channel.
 * Both directions consult the same table list and the same event names.
 */
#include "realtime/PostgresChanges.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <array>

namespace kelu::backend
{

namespace
{
// Names are compared exactly, including case. A table added here opens to subscriptions and to
// notifications at once, because both go through isRealtimeTable().
constexpr std::array<QLatin1String, 9> kRealtimeTables{
    QLatin1String("tasks"),          QLatin1String("projects"),      QLatin1String("milestones"),
    QLatin1String("lists"),          QLatin1String("clients"),       QLatin1String("project_members"),
    QLatin1String("client_members"), QLatin1String("notifications"), QLatin1String("time_entries"),
};

std::optional<ChangeKinds> kindsFromEvent(const QString& event)
{
    // The wildcard becomes all three flags, 1 | 2 | 4 = 7, so the kinds field needs no value of
    // its own for it.
    if (event == QLatin1String("*"))
        return ChangeKinds(ChangeKind::Insert) | ChangeKind::Update | ChangeKind::Delete;
    if (const auto kind = changeKindFromName(event))
        return ChangeKinds(*kind);
    return std::nullopt;
}

std::variant<ChangeRequest, QString> parseChangeRequest(const QJsonValue& entry)
{
    if (!entry.isObject())
        return QStringLiteral("postgres_changes entries must be objects");
    const QJsonObject object = entry.toObject();
    // toString() gives an empty string for a missing or non-text value, so such an event ends in
    // the "unknown event" refusal. The schema and table checks below rely on the same behaviour.
    const QString event = object.value(QLatin1String("event")).toString();
    const auto kinds = kindsFromEvent(event);
    // Client text quoted in a refusal is cut, here to 32 characters and for the table to 64, so
    // the reason stays short whatever was sent.
    if (!kinds)
        return QStringLiteral("unknown event \"%1\"").arg(event.left(32));
    if (object.value(QLatin1String("schema")).toString() != QLatin1String("public"))
        return QStringLiteral("only the schema \"public\" is available");
    const QString table = object.value(QLatin1String("table")).toString();
    if (!isRealtimeTable(table))
        return QStringLiteral("table \"%1\" is not available").arg(table.left(64));
    // Row filters would need their own visibility rules; every subscriber gets whole tables.
    if (object.contains(QLatin1String("filter")))
        return QStringLiteral("filters are not supported");
    return ChangeRequest{event, table, *kinds};
}
} // namespace

std::optional<ChangeKind> changeKindFromName(const QString& name)
{
    if (name == QLatin1String("INSERT"))
        return ChangeKind::Insert;
    if (name == QLatin1String("UPDATE"))
        return ChangeKind::Update;
    if (name == QLatin1String("DELETE"))
        return ChangeKind::Delete;
    return std::nullopt;
}

QString changeKindName(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Insert:
        return QStringLiteral("INSERT");
    case ChangeKind::Update:
        return QStringLiteral("UPDATE");
    case ChangeKind::Delete:
        return QStringLiteral("DELETE");
    }
    // Only a value outside the three enumerators gets here, and it yields a null string.
    return {};
}

bool isRealtimeTable(const QString& table)
{
    for (const QLatin1String known : kRealtimeTables) {
        if (table == known)
            return true;
    }
    return false;
}

std::variant<QList<ChangeRequest>, QString> parseChangeRequests(const QJsonValue& postgresChanges)
{
    if (postgresChanges.isUndefined() || postgresChanges.isNull())
        return QList<ChangeRequest>{};
    if (!postgresChanges.isArray())
        return QStringLiteral("postgres_changes must be a list");
    const QJsonArray entries = postgresChanges.toArray();
    // Checked before any entry is parsed: 64 entries pass, 65 refuse the join.
    if (entries.size() > kMaxChangeRequests)
        return QStringLiteral("too many postgres_changes entries");
    QList<ChangeRequest> requests;
    requests.reserve(entries.size());
    for (const QJsonValue& entry : entries) {
        auto parsed = parseChangeRequest(entry);
        // One bad entry refuses the whole list; the entries parsed before it are discarded.
        if (auto* reason = std::get_if<QString>(&parsed))
            return *reason;
        requests.append(std::get<ChangeRequest>(std::move(parsed)));
    }
    return requests;
}

QJsonObject describeSubscriptions(const QList<ChangeRequest>& requests, const QList<qint64>& ids)
{
    // The lists run in parallel: ids.at(i) belongs to requests.at(i). The assertion is compiled
    // out when QT_NO_DEBUG is defined, so callers must keep the sizes equal themselves.
    Q_ASSERT(requests.size() == ids.size());
    QJsonArray entries;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        entries.append(QJsonObject{
            {QLatin1String("id"), ids.at(i)},
            {QLatin1String("event"), requests.at(i).event},
            {QLatin1String("schema"), QLatin1String("public")},
            {QLatin1String("table"), requests.at(i).table},
        });
    }
    return QJsonObject{{QLatin1String("postgres_changes"), entries}};
}

std::optional<ChangeEvent> ChangeEvent::fromNotification(const QByteArray& payload)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    const QString table = object.value(QLatin1String("table")).toString();
    const auto kind = changeKindFromName(object.value(QLatin1String("type")).toString());
    const QJsonValue id = object.value(QLatin1String("id"));
    // An id may be text or a number, and clientPayload() later reads its JSON type to name the
    // column's type. The commit timestamp is not required: when absent it becomes an empty string.
    if (!isRealtimeTable(table) || !kind || !(id.isString() || id.isDouble()))
        return std::nullopt;
    return ChangeEvent{table, *kind, id, object.value(QLatin1String("commit_timestamp")).toString(), payload};
}

QJsonObject ChangeEvent::clientPayload(const QList<qint64>& ids) const
{
    // The row is named, never shown: readers fetch it through REST, where access is checked
    // again. The shape is the one the hosted service's clients read: `type`, the new row in
    // `record` (insert, update), the previous one in `old_record` (update, delete), and the
    // types of the columns they carry.
    const QJsonObject identity{{QLatin1String("id"), id}};
    QJsonArray idList;
    for (const qint64 subscriptionId : ids)
        idList.append(subscriptionId);
    QJsonObject data{
        {QLatin1String("schema"), QLatin1String("public")},
        {QLatin1String("table"), table},
        {QLatin1String("commit_timestamp"), commitTimestamp},
        {QLatin1String("type"), changeKindName(kind)},
        {QLatin1String("columns"),
         QJsonArray{QJsonObject{
             {QLatin1String("name"), QLatin1String("id")},
             {QLatin1String("type"), id.isString() ? QLatin1String("uuid") : QLatin1String("int8")}}}},
        {QLatin1String("errors"), QJsonValue::Null},
    };
    // An insert carries only record, a delete only old_record and an update both, each holding
    // just the id.
    if (kind != ChangeKind::Delete)
        data.insert(QLatin1String("record"), identity);
    if (kind != ChangeKind::Insert)
        data.insert(QLatin1String("old_record"), identity);
    return QJsonObject{{QLatin1String("ids"), idList}, {QLatin1String("data"), data}};
}

} // namespace kelu::backend

#pragma once

#include <QByteArray>
#include <QFlags>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace kelu::backend
{

// The kinds of row change a subscription can ask for.
enum class ChangeKind { Insert = 1, Update = 2, Delete = 4 };
Q_DECLARE_FLAGS(ChangeKinds, ChangeKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(ChangeKinds)

// "INSERT", "UPDATE" or "DELETE" as the wire spells them.
std::optional<ChangeKind> changeKindFromName(const QString& name);
QString changeKindName(ChangeKind kind);

// Only these tables announce their changes; anything else a client names is refused, and a
// notification naming anything else is dropped.
bool isRealtimeTable(const QString& table);

// One entry of a channel's postgres_changes list, validated.
struct ChangeRequest {
    QString event; // as the client wrote it: "*", "INSERT", "UPDATE" or "DELETE"
    QString table;
    ChangeKinds kinds;

    friend bool operator==(const ChangeRequest&, const ChangeRequest&) = default;
};

// Upper bound of entries in one join; the realtime tables times the event names fit well below.
inline constexpr int kMaxChangeRequests = 64;

// The postgres_changes list of a join's config, or the reason it is refused. A missing list
// means no change subscriptions.
std::variant<QList<ChangeRequest>, QString> parseChangeRequests(const QJsonValue& postgresChanges);

// The join reply's description of the accepted entries, each with the id the events name.
QJsonObject describeSubscriptions(const QList<ChangeRequest>& requests, const QList<qint64>& ids);

// One row change as the database announces it on the notification channel. Only the row's
// identity travels on to clients; the other columns serve the visibility check.
struct ChangeEvent {
    QString table;
    ChangeKind kind = ChangeKind::Insert;
    QJsonValue id;
    QString commitTimestamp;
    QByteArray notification; // the payload as received, handed to the visibility check

    // Nothing when the payload is not an object with a realtime table, a known type and an id.
    static std::optional<ChangeEvent> fromNotification(const QByteArray& payload);
    // The postgres_changes payload for a channel whose subscriptions `ids` match this change.
    QJsonObject clientPayload(const QList<qint64>& ids) const;
};

} // namespace kelu::backend

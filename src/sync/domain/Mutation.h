#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelu::sync
{

enum class OpKind { Insert, Update, Delete, Restore };

QString opKindName(OpKind kind);
std::optional<OpKind> opKindFromName(QStringView name);

// Who made a mutation: the user, or the user confirming AI proposals.
enum class Actor { User, Ai };

QString actorName(Actor actor);
std::optional<Actor> actorFromName(QStringView name);

// One change of one row.
struct Operation {
    QString table;
    QString id;
    OpKind kind = OpKind::Update;
    QJsonObject values; // empty for delete and restore
    QString hlc;

    // Wire order: table, id, kind, values, hlc.
    QByteArray toJson() const;
    QJsonObject toJsonObject() const;
    // Nothing when a field is missing or of the wrong type.
    static std::optional<Operation> fromJson(const QJsonValue& value);

    friend bool operator==(const Operation&, const Operation&) = default;
};

// An action name with its payload: the inverse of a mutation.
struct ActionCall {
    QString action;
    QJsonObject payload;

    friend bool operator==(const ActionCall&, const ActionCall&) = default;
};

// One dispatched action: the outbox entry and the unit sent to the backend.
struct Mutation {
    QString clientId;
    QString action;
    Actor actor = Actor::User;
    QJsonObject payload;
    std::optional<ActionCall> inverse;
    QStringList entityIds;
    QList<Operation> ops;
    std::optional<QString> undoes; // client id of the mutation this one undoes

    // Compact JSON text in wire order: client_id, action, actor, payload, inverse,
    // entity_ids, ops, then undoes when set. QJsonObject sorts its keys, so the ordered
    // form exists only as text.
    QByteArray toJson() const;
    // The same content as an object (key order not kept), for the local database.
    QJsonObject toJsonObject() const;
    // Nothing when a field is missing or of the wrong type, or any operation is malformed.
    static std::optional<Mutation> fromJson(const QJsonValue& value);
    static std::optional<Mutation> fromJson(const QByteArray& text);

    friend bool operator==(const Mutation&, const Mutation&) = default;
};

// A JSON array text of mutations in wire order (the outbox, a batch).
QByteArray mutationsToJson(const QList<Mutation>& mutations);
QJsonArray mutationsToJsonArray(const QList<Mutation>& mutations);

} // namespace kelu::sync

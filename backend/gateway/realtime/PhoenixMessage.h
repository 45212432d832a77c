#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kelu::backend
{

// One frame of the Phoenix channel protocol in its JSON v1 form: an object with topic, event,
// payload and ref (join_ref is accepted from clients but never needed to route a message).
struct PhoenixMessage {
    QString topic;
    QString event;
    QJsonObject payload;
    QJsonValue ref = QJsonValue::Null;
    QJsonValue joinRef = QJsonValue::Null;

    // Nothing when the text is not such an object: not JSON, missing or mistyped topic or
    // event, a payload that is not an object, or a ref that is neither text, number nor null.
    static std::optional<PhoenixMessage> decode(const QByteArray& text);
    QByteArray encode() const;

    // The answer to a client's message: phx_reply on its topic with its ref.
    static PhoenixMessage reply(const PhoenixMessage& to, bool ok, const QJsonObject& response = {});
    static PhoenixMessage error(const PhoenixMessage& to, const QString& reason);
    // A message the server sends on its own (ref null).
    static PhoenixMessage push(const QString& topic, const QString& event, const QJsonObject& payload);
};

} // namespace kelu::backend

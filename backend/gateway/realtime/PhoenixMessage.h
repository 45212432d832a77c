#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <optional>

namespace kelu::backend
{

// The two text encodings of the Phoenix channel protocol, chosen by the client with the
// socket's `vsn` parameter: "1.0.0" frames are objects {topic, event, payload, ref,
// join_ref}, "2.0.0" frames are arrays [join_ref, ref, topic, event, payload].
enum class PhoenixVsn { V1, V2 };

// The encoding a `vsn` parameter asks for: none given means "1.0.0"; nothing for a version
// we do not speak.
std::optional<PhoenixVsn> phoenixVsn(QStringView parameter);

// One frame of the Phoenix channel protocol (join_ref is kept to be echoed in replies, but
// never needed to route a message).
struct PhoenixMessage {
    QString topic;
    QString event;
    QJsonObject payload;
    QJsonValue ref = QJsonValue::Null;
    QJsonValue joinRef = QJsonValue::Null;

    // Nothing when the text is not such a frame: not JSON, not an object (v1) or an array of
    // five (v2), missing or mistyped topic or event, a payload that is not an object, or a
    // ref that is neither text, number nor null.
    static std::optional<PhoenixMessage> decode(const QByteArray& text, PhoenixVsn vsn = PhoenixVsn::V1);
    QByteArray encode(PhoenixVsn vsn = PhoenixVsn::V1) const;

    // The answer to a client's message: phx_reply on its topic with its ref.
    static PhoenixMessage reply(const PhoenixMessage& to, bool ok, const QJsonObject& response = {});
    static PhoenixMessage error(const PhoenixMessage& to, const QString& reason);
    // A message the server sends on its own (ref null).
    static PhoenixMessage push(const QString& topic, const QString& event, const QJsonObject& payload);
};

} // namespace kelu::backend

/*
 * Translates between the JSON text of Phoenix channel frames and a PhoenixMessage, and builds the
 * frames a server sends. The caller picks the encoding once with phoenixVsn and passes it to
 * decode and encode alike. decode first gathers the five parts from either layout and then
 * validates them by one set of rules, so the two encodings differ only in where the parts are
 * found. Replies copy topic, ref and joinRef from the message they answer, which lets a client
 * pair the two.
 */
#include "realtime/PhoenixMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace kelu::backend
{

namespace
{
// Clients number their messages with text ("1") or plain numbers; anything else cannot be
// echoed back meaningfully.
bool isRef(const QJsonValue& value)
{
    // Undefined is what QJsonObject::value() gives for an absent key, so a version 1 frame may
    // leave out ref or join_ref.
    return value.isString() || value.isDouble() || value.isNull() || value.isUndefined();
}

// Turns an absent ref into an explicit null, so a reply to it carries "ref":null and a test with
// isNull() covers both cases.
QJsonValue refOf(const QJsonValue& value)
{
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}
} // namespace

std::optional<PhoenixVsn> phoenixVsn(QStringView parameter)
{
    if (parameter.isEmpty() || parameter == u"1.0.0")
        return PhoenixVsn::V1;
    if (parameter == u"2.0.0")
        return PhoenixVsn::V2;
    return std::nullopt;
}

std::optional<PhoenixMessage> PhoenixMessage::decode(const QByteArray& text, PhoenixVsn vsn)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    QJsonValue topic, event, payload, ref, joinRef;
    if (vsn == PhoenixVsn::V2) {
        const QJsonArray frame = doc.array();
        if (!doc.isArray() || frame.size() != 5)
            return std::nullopt;
        joinRef = frame.at(0);
        ref = frame.at(1);
        topic = frame.at(2);
        event = frame.at(3);
        payload = frame.at(4);
    } else {
        if (!doc.isObject())
            return std::nullopt;
        const QJsonObject object = doc.object();
        topic = object.value(QLatin1String("topic"));
        event = object.value(QLatin1String("event"));
        payload = object.value(QLatin1String("payload"));
        ref = object.value(QLatin1String("ref"));
        joinRef = object.value(QLatin1String("join_ref"));
    }
    if (!topic.isString() || !event.isString() || topic.toString().isEmpty() || event.toString().isEmpty())
        return std::nullopt;
    // A missing payload passes as undefined and toObject() below makes it an empty object; an
    // explicit null is refused.
    if (!(payload.isObject() || payload.isUndefined()) || !isRef(ref) || !isRef(joinRef))
        return std::nullopt;
    return PhoenixMessage{topic.toString(), event.toString(), payload.toObject(), refOf(ref), refOf(joinRef)};
}

QByteArray PhoenixMessage::encode(PhoenixVsn vsn) const
{
    if (vsn == PhoenixVsn::V2)
        return QJsonDocument(QJsonArray{joinRef, ref, topic, event, payload}).toJson(QJsonDocument::Compact);
    // The object form leaves join_ref out; only the array form sends it back.
    const QJsonObject object{
        {QLatin1String("topic"), topic},
        {QLatin1String("event"), event},
        {QLatin1String("payload"), payload},
        {QLatin1String("ref"), ref},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

PhoenixMessage PhoenixMessage::reply(const PhoenixMessage& to, bool ok, const QJsonObject& response)
{
    const QJsonObject payload{
        {QLatin1String("status"), ok ? QLatin1String("ok") : QLatin1String("error")},
        {QLatin1String("response"), response},
    };
    return PhoenixMessage{to.topic, QStringLiteral("phx_reply"), payload, to.ref, to.joinRef};
}

PhoenixMessage PhoenixMessage::error(const PhoenixMessage& to, const QString& reason)
{
    return reply(to, false, QJsonObject{{QLatin1String("reason"), reason}});
}

PhoenixMessage PhoenixMessage::push(const QString& topic, const QString& event, const QJsonObject& payload)
{
    return PhoenixMessage{topic, event, payload};
}

} // namespace kelu::backend

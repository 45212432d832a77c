// The gateway's Phoenix channel frames (backend/gateway/realtime/PhoenixMessage), read in
// both encodings a socket may speak: vsn 1.0.0 objects and vsn 2.0.0 arrays. Rules checked:
// - a frame that decodes has a topic and an event, and a ref that can be echoed;
// - encoding it and decoding the text again gives the same message (vsn 1.0.0 frames carry
//   no join_ref, so there it comes back null);
// - the reply to it decodes on its topic with its ref;
// - a join's postgres_changes list (realtime/PostgresChanges), when accepted, holds at most
//   kMaxChangeRequests entries, each on a realtime table with at least one kind of change.

#include "FuzzCheck.h"

#include "realtime/PhoenixMessage.h"
#include "realtime/PostgresChanges.h"

using namespace kelu::backend;

namespace
{

bool echoable(const QJsonValue& ref)
{
    return ref.isString() || ref.isDouble() || ref.isNull();
}

void roundTrip(const QByteArray& text, PhoenixVsn vsn)
{
    const std::optional<PhoenixMessage> message = PhoenixMessage::decode(text, vsn);
    if (!message)
        return;
    const QString shown = QString::fromUtf8(text);
    KELU_FUZZ_CHECK(!message->topic.isEmpty() && !message->event.isEmpty(), shown);
    KELU_FUZZ_CHECK(echoable(message->ref) && echoable(message->joinRef), shown);

    const QByteArray encoded = message->encode(vsn);
    const std::optional<PhoenixMessage> again = PhoenixMessage::decode(encoded, vsn);
    KELU_FUZZ_CHECK(again, QString::fromUtf8(encoded));
    KELU_FUZZ_CHECK(again->topic == message->topic && again->event == message->event &&
                        again->payload == message->payload && again->ref == message->ref,
                    shown + QStringLiteral("\n") + QString::fromUtf8(encoded));
    const QJsonValue joinRef = vsn == PhoenixVsn::V2 ? message->joinRef : QJsonValue(QJsonValue::Null);
    KELU_FUZZ_CHECK(again->joinRef == joinRef, shown + QStringLiteral("\n") + QString::fromUtf8(encoded));

    // As the hub reads a join's subscriptions.
    const QJsonObject config = message->payload.value(QLatin1String("config")).toObject();
    const auto requests = parseChangeRequests(config.value(QLatin1String("postgres_changes")));
    if (const auto* accepted = std::get_if<QList<ChangeRequest>>(&requests)) {
        KELU_FUZZ_CHECK(accepted->size() <= kMaxChangeRequests, shown);
        QList<qint64> ids;
        for (const ChangeRequest& request : *accepted) {
            KELU_FUZZ_CHECK(isRealtimeTable(request.table) && request.kinds, shown);
            ids.append(ids.size() + 1);
        }
        describeSubscriptions(*accepted, ids);
    }

    const PhoenixMessage reply = PhoenixMessage::error(*message, QStringLiteral("fuzz"));
    const std::optional<PhoenixMessage> readReply = PhoenixMessage::decode(reply.encode(vsn), vsn);
    KELU_FUZZ_CHECK(readReply && readReply->topic == message->topic && readReply->ref == message->ref &&
                        readReply->event == u"phx_reply",
                    shown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text = kelu::fuzz::bytes(data, size);
    roundTrip(text, PhoenixVsn::V1);
    roundTrip(text, PhoenixVsn::V2);
    // The socket's vsn parameter, as the URL query hands it over.
    phoenixVsn(QString::fromUtf8(text));
    return 0;
}

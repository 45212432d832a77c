// The frames the program's realtime client reads from the backend's socket
// (src/sync/wire/RealtimeMessage: topic, event, ref, payload of a vsn 1.0.0 frame). The
// input is one frame. Rule checked: the client and the gateway read a frame alike. When the
// gateway's decoder (backend/gateway/realtime/PhoenixMessage) takes a frame, the client reads
// the same topic, event, payload and text ref from it (when it is valid UTF-8, as every text
// frame is), and from the gateway's own encoding of it (what the gateway sends is what the
// client must read).

#include "FuzzCheck.h"

#include "realtime/PhoenixMessage.h"
#include "sync/wire/RealtimeMessage.h"

using kelu::backend::PhoenixMessage;
using kelu::backend::PhoenixVsn;
using kelu::sync::readRealtimeMessage;
using kelu::sync::RealtimeMessage;

namespace
{

bool sameAsGateway(const RealtimeMessage& client, const PhoenixMessage& gateway)
{
    return client.topic == gateway.topic && client.event == gateway.event && client.payload == gateway.payload &&
           client.ref == (gateway.ref.isString() ? gateway.ref.toString() : QString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray frame = kelu::fuzz::bytes(data, size);
    const RealtimeMessage read = readRealtimeMessage(QString::fromUtf8(frame));

    const std::optional<PhoenixMessage> gateway = PhoenixMessage::decode(frame, PhoenixVsn::V1);
    if (!gateway)
        return 0;
    // A WebSocket text frame is valid UTF-8 (the socket closes on anything else), so only such
    // a frame reaches both sides as it is.
    if (QByteArrayView(frame).isValidUtf8())
        KELU_FUZZ_CHECK(sameAsGateway(read, *gateway), QString::fromUtf8(frame));
    const QByteArray sent = gateway->encode(PhoenixVsn::V1);
    KELU_FUZZ_CHECK(sameAsGateway(readRealtimeMessage(QString::fromUtf8(sent)), *gateway),
                    QString::fromUtf8(frame) + QStringLiteral("\n") + QString::fromUtf8(sent));
    return 0;
}

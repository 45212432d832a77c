/*
 * Exercises the translation between wire frames and messages in both encodings, objects for V1 and
 * five-element arrays for V2. Frames written out by hand go through decode, and the results are
 * compared field by field. In the other direction, replies, errors and pushes are encoded and
 * parsed back to JSON, so that neither key order nor spacing matters. Tables of malformed frames
 * check that decode answers with an empty optional and not with a half-filled message.
 */
#include "realtime/PhoenixMessage.h"

#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace kelu::backend
{
namespace
{

using namespace Qt::StringLiterals;

// Bytes that are no JSON object give an empty object here, so a bad encoding shows up as a failed
// comparison in the test that called this.
QJsonObject parsed(const QByteArray& frame)
{
    return QJsonDocument::fromJson(frame).object();
}

TEST(RealtimePhoenixMessage, DecodesWhatClientsSend)
{
    struct Case {
        const char* name;
        QByteArray frame;
        QString topic;
        QString event;
        QJsonObject payload;
        // The refs stay JSON values because a client may send text or a number. "7" must come back
        // as text and 1 as a number, and a missing ref must read as null.
        QJsonValue ref;
        QJsonValue joinRef;
    };
    const Case cases[] = {
        {"heartbeat with text ref",
         R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"7"})",
         u"phoenix"_s,
         u"heartbeat"_s,
         {},
         u"7"_s,
         QJsonValue::Null},
        {"join with join_ref and numeric ref",
         R"({"topic":"realtime:sync","event":"phx_join","payload":{"access_token":"t"},"ref":1,"join_ref":"1"})",
         u"realtime:sync"_s,
         u"phx_join"_s,
         {{u"access_token"_s, u"t"_s}},
         1,
         u"1"_s},
        {"missing payload and refs",
         R"({"topic":"phoenix","event":"heartbeat"})",
         u"phoenix"_s,
         u"heartbeat"_s,
         {},
         QJsonValue::Null,
         QJsonValue::Null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = PhoenixMessage::decode(c.frame);
        // A fatal check, since the lines below dereference the optional.
        ASSERT_TRUE(message.has_value());
        EXPECT_EQ(message->topic, c.topic);
        EXPECT_EQ(message->event, c.event);
        EXPECT_EQ(message->payload, c.payload);
        EXPECT_EQ(message->ref, c.ref);
        EXPECT_EQ(message->joinRef, c.joinRef);
    }
}

TEST(RealtimePhoenixMessage, RefusesMalformedFrames)
{
    // Nearly every object here breaks one rule and is otherwise well formed, so that a refusal can
    // be traced to that rule. A payload of the wrong type is refused, although a payload left out
    // altogether is accepted by the test above.
    const QByteArray frames[] = {
        "",
        "not json",
        R"({"topic":"phoenix","event":"heartbeat","payload":{})", // cut short
        R"(["1","1","realtime:sync","phx_join",{}])",             // the v2 array form
        R"("heartbeat")",
        R"({"event":"heartbeat","payload":{},"ref":"1"})",
        R"({"topic":"phoenix","payload":{},"ref":"1"})",
        R"({"topic":"","event":"heartbeat","payload":{},"ref":"1"})",
        R"({"topic":"phoenix","event":"","payload":{},"ref":"1"})",
        R"({"topic":5,"event":"heartbeat","payload":{},"ref":"1"})",
        R"({"topic":"phoenix","event":"heartbeat","payload":[],"ref":"1"})",
        R"({"topic":"phoenix","event":"heartbeat","payload":"x","ref":"1"})",
        R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":{"a":1}})",
        R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1","join_ref":[1]})",
    };
    for (const QByteArray& frame : frames) {
        SCOPED_TRACE(frame.toStdString());
        EXPECT_FALSE(PhoenixMessage::decode(frame).has_value());
    }
}

TEST(RealtimePhoenixMessage, RepliesEchoTheTopicAndRefOfTheRequest)
{
    const auto request = PhoenixMessage::decode(
        R"({"topic":"realtime:sync","event":"phx_join","payload":{},"ref":"3","join_ref":"3"})");
    ASSERT_TRUE(request.has_value());

    const QJsonObject ok = parsed(PhoenixMessage::reply(*request, true, {{u"a"_s, 1}}).encode());
    // The whole object is compared, so an extra key fails as well. The request carried a join_ref
    // of "3", and the V1 reply is expected without it.
    EXPECT_EQ(ok, (QJsonObject{{u"topic"_s, u"realtime:sync"_s},
                               {u"event"_s, u"phx_reply"_s},
                               {u"payload"_s, QJsonObject{{u"status"_s, u"ok"_s},
                                                          {u"response"_s, QJsonObject{{u"a"_s, 1}}}}},
                               {u"ref"_s, u"3"_s}}));

    // An error has the same envelope as a good reply. Only the status differs, and the response
    // holds the reason.
    const QJsonObject error = parsed(PhoenixMessage::error(*request, u"nope"_s).encode());
    EXPECT_EQ(
        error.value(u"payload"_s).toObject(),
        (QJsonObject{{u"status"_s, u"error"_s}, {u"response"_s, QJsonObject{{u"reason"_s, u"nope"_s}}}}));
    EXPECT_EQ(error.value(u"ref"_s), u"3"_s);
}

TEST(RealtimePhoenixMessage, TheVsnParameterChoosesTheEncoding)
{
    // An empty parameter counts as version one, so clients that name no version are still served.
    EXPECT_EQ(phoenixVsn(u""), PhoenixVsn::V1);
    EXPECT_EQ(phoenixVsn(u"1.0.0"), PhoenixVsn::V1);
    EXPECT_EQ(phoenixVsn(u"2.0.0"), PhoenixVsn::V2);
    // The match is exact: a short "2" and a trailing space are both refused, with no trimming and
    // no guessing at the nearest version.
    for (const char16_t* other : {u"2", u"3.0.0", u"2.0.0 ", u"v2"})
        EXPECT_EQ(phoenixVsn(other), std::nullopt) << QString::fromUtf16(other).toStdString();
}

// "2.0.0" frames are arrays [join_ref, ref, topic, event, payload], both ways.
TEST(RealtimePhoenixMessage, ArrayFramesOfVersionTwo)
{
    // The two refs differ on purpose. With "3" and "4", a decoder that swapped the first two slots
    // would be caught.
    const auto join = PhoenixMessage::decode(R"(["3","4","realtime:sync","phx_join",{"access_token":"t"}])",
                                             PhoenixVsn::V2);
    ASSERT_TRUE(join.has_value());
    EXPECT_EQ(join->joinRef, u"3"_s);
    EXPECT_EQ(join->ref, u"4"_s);
    EXPECT_EQ(join->topic, u"realtime:sync"_s);
    EXPECT_EQ(join->event, u"phx_join"_s);
    EXPECT_EQ(join->payload, (QJsonObject{{u"access_token"_s, u"t"_s}}));

    const auto heartbeat = PhoenixMessage::decode(R"([null,"5","phoenix","heartbeat",{}])", PhoenixVsn::V2);
    ASSERT_TRUE(heartbeat.has_value());
    EXPECT_EQ(heartbeat->joinRef, QJsonValue::Null);

    // Unlike the V1 object, the array has a slot for the join ref, so the reply carries both "3"
    // and "4" back in the places where the request had them.
    EXPECT_EQ(QJsonDocument::fromJson(PhoenixMessage::reply(*join, true).encode(PhoenixVsn::V2)).array(),
              (QJsonArray{u"3"_s, u"4"_s, u"realtime:sync"_s, u"phx_reply"_s,
                          QJsonObject{{u"status"_s, u"ok"_s}, {u"response"_s, QJsonObject{}}}}));
    EXPECT_EQ(
        QJsonDocument::fromJson(
            PhoenixMessage::push(u"realtime:sync"_s, u"system"_s, {}).encode(PhoenixVsn::V2))
            .array(),
        (QJsonArray{QJsonValue::Null, QJsonValue::Null, u"realtime:sync"_s, u"system"_s, QJsonObject{}}));

    // The length is checked as strictly as the types: four elements and six are both refused, and
    // so is an object in the join_ref slot.
    const QByteArray refused[] = {
        R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1"})", // the v1 object form
        R"([null,"1","phoenix","heartbeat"])",
        R"([null,"1","phoenix","heartbeat",{},"extra"])",
        R"([null,"1",7,"heartbeat",{}])",
        R"([null,"1","phoenix","",{}])",
        R"([null,"1","phoenix","heartbeat",[]])",
        R"([{},"1","phoenix","heartbeat",{}])",
    };
    for (const QByteArray& frame : refused) {
        SCOPED_TRACE(frame.toStdString());
        EXPECT_FALSE(PhoenixMessage::decode(frame, PhoenixVsn::V2).has_value());
    }
}

TEST(RealtimePhoenixMessage, PushesCarryANullRef)
{
    const QJsonObject push =
        parsed(PhoenixMessage::push(u"realtime:sync"_s, u"system"_s, {{u"status"_s, u"ok"_s}}).encode());
    // The null ref is written out as a key. Leaving it out would make the two objects unequal.
    EXPECT_EQ(push, (QJsonObject{{u"topic"_s, u"realtime:sync"_s},
                                 {u"event"_s, u"system"_s},
                                 {u"payload"_s, QJsonObject{{u"status"_s, u"ok"_s}}},
                                 {u"ref"_s, QJsonValue::Null}}));
}

} // namespace
} // namespace kelu::backend

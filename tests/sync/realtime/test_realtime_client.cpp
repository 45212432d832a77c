// The realtime client's own behaviour against a small scripted Phoenix server on loopback:
// what it sends, and how it comes back after a dropped connection, a dead connection (no
// heartbeat replies) or a refused join. The real gateway is covered by the backend tests.
#include "support/TestSupport.h"

#include "sync/wire/RealtimeClient.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

namespace kelu::sync
{
namespace
{

using namespace Qt::StringLiterals;
using test::spinUntil;

// Answers joins (or refuses them), heartbeats (unless told not to) and records every frame.
class ScriptedServer : public QObject
{
public:
    ScriptedServer() : server(u"scripted"_s, QWebSocketServer::NonSecureMode)
    {
        // Port 0 asks the system for a free port, so parallel runs do not collide. baseUrl() reads
        // back the port that was assigned, which is why it is only useful after this call.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            QWebSocket* socket = server.nextPendingConnection();
            ++connections;
            requestUrls.append(socket->requestUrl());
            // The newest socket takes over here, so after a reconnect push() and the tests that
            // close the connection act on the new one, while `frames` and `requestUrls` keep
            // growing across all connections.
            current = socket;
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this, socket](const QString& text) { onMessage(socket, text); });
            // The socket is freed once it has disconnected. `current` is a QPointer, so it then
            // reads as null instead of dangling.
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        });
    }

    QString baseUrl() const { return u"http://127.0.0.1:%1"_s.arg(server.serverPort()); }

    QList<QJsonObject> framesWithEvent(const QString& event) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& f : frames)
            if (f.value(u"event").toString() == event)
                out.append(f);
        return out;
    }

    // Sends a frame the client did not ask for. It needs a connected client, because it writes
    // straight to `current`. The topic must equal the one the client joined, which follows from
    // the channel name "sync" in optionsFor(), and the null ref marks the frame as no reply to any
    // request.
    void push(const QString& event, const QJsonObject& payload = {})
    {
        const QJsonObject frame{{u"topic"_s, u"realtime:sync"_s},
                                {u"event"_s, event},
                                {u"payload"_s, payload},
                                {u"ref"_s, QJsonValue::Null}};
        current->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }

    QWebSocketServer server;
    QPointer<QWebSocket> current;
    int connections = 0;
    QList<QUrl> requestUrls;
    QList<QJsonObject> frames;
    // Both switches are read for every incoming message, so a test can flip them in the middle of
    // a connection and the next frame already follows the new setting.
    bool refuseJoins = false;
    bool answerHeartbeats = true;

private:
    void onMessage(QWebSocket* socket, const QString& text)
    {
        // Text that is not a JSON object becomes an empty object here and is still recorded, so
        // `frames` counts every text message received.
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        frames.append(frame);
        const QString event = frame.value(u"event").toString();
        // Only joins can be answered with "error". With refuseJoins set, a phx_join gets "error"
        // while a heartbeat or a phx_leave on the same socket still gets "ok".
        const bool ok = event == u"phx_join" ? !refuseJoins : (event != u"heartbeat" || answerHeartbeats);
        if (event == u"heartbeat" && !answerHeartbeats)
            return;
        // Topic and ref are echoed from the request so that the client can match the reply to it.
        // The "refused" reason is sent with accepted joins too; only the status tells the two
        // apart.
        const QJsonObject reply{
            {u"topic"_s, frame.value(u"topic")},
            {u"event"_s, u"phx_reply"_s},
            {u"payload"_s, QJsonObject{{u"status"_s, ok ? u"ok"_s : u"error"_s},
                                       {u"response"_s, QJsonObject{{u"reason"_s, u"refused"_s}}}}},
            {u"ref"_s, frame.value(u"ref")},
        };
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
    }
};

RealtimeClient::Options optionsFor(const ScriptedServer& server, int heartbeatMs = 25000)
{
    return {
        server.baseUrl(),  u"sb_publishable_key"_s, u"sync"_s, {u"tasks"_s, u"lists"_s}, heartbeatMs, {30},
        [] {
                return 0.5; }};
}

TEST(RealtimeClient, JoinsOneChannelForEveryTableAndReportsChanges)
{
    ScriptedServer server;
    RealtimeClient client(optionsFor(server));
    // The spy is attached before start(), so a change reported too early would be counted as well
    // and break the exact count of 1 below.
    QSignalSpy changed(&client, &RealtimeClient::changed);
    client.start(u"token-1"_s);
    ASSERT_TRUE(spinUntil([&] { return client.isJoined(); }));

    EXPECT_EQ(server.requestUrls.first().path(), u"/realtime/v1/websocket");
    EXPECT_EQ(server.requestUrls.first().query(), u"apikey=sb_publishable_key&vsn=1.0.0");
    const QJsonObject join = server.framesWithEvent(u"phx_join"_s).first();
    EXPECT_EQ(join.value(u"topic").toString(), u"realtime:sync");
    const QJsonObject payload = join.value(u"payload").toObject();
    EXPECT_EQ(payload.value(u"access_token").toString(), u"token-1");
    const QJsonArray changes = payload[u"config"][u"postgres_changes"].toArray();
    ASSERT_EQ(changes.size(), 2);
    // The entries follow the order of the tables given in optionsFor(), so index 1 is "lists". The
    // size assertion above keeps this index in range.
    EXPECT_EQ(changes.at(1).toObject(),
              (QJsonObject{{u"event"_s, u"*"_s}, {u"schema"_s, u"public"_s}, {u"table"_s, u"lists"_s}}));

    server.push(u"postgres_changes"_s, QJsonObject{{u"ids"_s, QJsonArray{1}}});
    EXPECT_TRUE(spinUntil([&] { return changed.count() == 1; }));

    // On a joined channel a new token travels in a frame of its own, with the event access_token.
    client.setAccessToken(u"token-2"_s);
    EXPECT_TRUE(spinUntil([&] { return !server.framesWithEvent(u"access_token"_s).isEmpty(); }));
    EXPECT_EQ(server.framesWithEvent(u"access_token"_s).first()[u"payload"][u"access_token"].toString(),
              u"token-2");
}

// Each way of losing the channel ends in a new join that carries the newest token.
TEST(RealtimeClient, ComesBackAfterLosingTheChannel)
{
    struct Case {
        const char* name;
        int heartbeatMs;
        std::function<void(ScriptedServer&)> loseIt;
        // Total connections seen by the server, the first included: 2 means the client opened a
        // new socket, 1 means it joined again over the one it had.
        int connectionsAfter;
    };
    const Case cases[] = {
        {"server closes the socket", 25000, [](ScriptedServer& s) { s.current->close(); }, 2},
        {"heartbeats go unanswered", 150, [](ScriptedServer& s) { s.answerHeartbeats = false; }, 2},
        {"server closes the channel", 25000, [](ScriptedServer& s) { s.push(u"phx_close"_s); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        RealtimeClient client(optionsFor(server, c.heartbeatMs));
        client.start(u"old"_s);
        ASSERT_TRUE(spinUntil([&] { return client.isJoined(); }));
        // Set only after the first join, which therefore carried "old". A last join with "new" can
        // only come from the rejoin.
        client.setAccessToken(u"new"_s);

        // Created after the first join, so any signal it counts is a rejoin.
        QSignalSpy rejoined(&client, &RealtimeClient::joined);
        c.loseIt(server);
        // The longer limit leaves room for the heartbeat case, where the client must first notice
        // at its 150 ms interval that replies are missing, and only then back off and reconnect.
        ASSERT_TRUE(spinUntil([&] { return rejoined.count() > 0; }, 5000));
        server.answerHeartbeats = true;
        EXPECT_EQ(server.connections, c.connectionsAfter);
        EXPECT_EQ(server.framesWithEvent(u"phx_join"_s).last()[u"payload"][u"access_token"].toString(),
                  u"new");
    }
}

TEST(RealtimeClient, RefusedJoinIsTriedAgainUntilAccepted)
{
    ScriptedServer server;
    server.refuseJoins = true;
    RealtimeClient client(optionsFor(server));
    client.start(u"token"_s);
    // A second join frame proves a retry after the first refusal. Refusal is still switched on at
    // this point, so the client must not count itself as joined.
    ASSERT_TRUE(spinUntil([&] { return server.framesWithEvent(u"phx_join"_s).size() >= 2; }));
    EXPECT_FALSE(client.isJoined());
    server.refuseJoins = false;
    EXPECT_TRUE(spinUntil([&] { return client.isJoined(); }));
    // Still one connection: a refused join is repeated on the open socket and does not cause a
    // reconnect.
    EXPECT_EQ(server.connections, 1);
}

TEST(RealtimeClient, StopLeavesAndStaysAway)
{
    ScriptedServer server;
    RealtimeClient client(optionsFor(server));
    client.start(u"token"_s);
    ASSERT_TRUE(spinUntil([&] { return client.isJoined(); }));
    client.stop();
    EXPECT_TRUE(spinUntil([&] { return !server.framesWithEvent(u"phx_leave"_s).isEmpty(); }));
    // With the back-off of 30 from optionsFor(), 200 ms spans about six periods.
    QTest::qWait(200); // several back-off periods: a reconnect would have happened by now
    EXPECT_EQ(server.connections, 1);
    EXPECT_FALSE(client.isJoined());
}

} // namespace
} // namespace kelu::sync

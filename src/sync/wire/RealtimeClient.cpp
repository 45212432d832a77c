/*
 * Keeps one channel joined over a web socket and signals the changes it announces. open() leads to
 * onConnected(), which starts the heartbeat and sends the join; onMessage() matches the reply by
 * its ref, sets `joined` and resets the back-off. A lost connection, a refused join or a channel
 * error goes to scheduleRetry(), after which onRetry() joins again or reconnects. stop() clears
 * `running` first, so the disconnect it causes schedules no retry.
 */
#include "sync/wire/RealtimeClient.h"

#include "sync/domain/Logging.h"
#include "sync/wire/RealtimeMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace kelu::sync
{

using namespace Qt::StringLiterals;

namespace
{

const QString kPhoenixTopic = u"phoenix"_s;

// `join_ref` ties a message to one join of the channel; heartbeats pass none, and the field is
// then left out.
QString encodeMessage(const QString& topic, const QString& event, const QJsonObject& payload,
                      const QString& ref, const QString& joinRef)
{
    QJsonObject message{{u"topic"_s, topic}, {u"event"_s, event}, {u"payload"_s, payload}, {u"ref"_s, ref}};
    if (!joinRef.isEmpty())
        message.insert(u"join_ref"_s, joinRef);
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

} // namespace

struct RealtimeClient::Private {
    RealtimeClient* q;
    Options options;
    QString topic;
    // Read at each join, so a token set while disconnected takes effect with the next one.
    QString token;
    QWebSocket socket;
    QTimer heartbeat;
    QTimer retry;
    bool running = false;
    bool joined = false;
    int attempts = 0; // failed connections or joins since the last successful join
    // Not reset on reconnecting, so a ref from an earlier connection is not used again.
    int nextRef = 0;
    // Ref of the latest join; a late reply to an earlier one no longer matches and is ignored.
    QString joinRef;
    QString pendingHeartbeat; // ref of a heartbeat not yet answered

    QString ref() { return QString::number(++nextRef); }

    void send(const QString& topicName, const QString& event, const QJsonObject& payload,
              const QString& reference, const QString& join = {})
    {
        socket.sendTextMessage(encodeMessage(topicName, event, payload, reference, join));
    }

    void open()
    {
        joined = false;
        // A ref left from the old connection would make the first heartbeat of the new one look
        // unanswered and abort it.
        pendingHeartbeat.clear();
        socket.open(socketUrl(options.baseUrl, options.publishableKey));
    }

    void join()
    {
        joinRef = ref();
        send(topic, u"phx_join"_s, joinPayload(options.tables, token), joinRef, joinRef);
    }

    int backoffDelay()
    {
        const QList<int>& steps = options.backoffMs;
        // The index stops at the last step: with the four default delays, attempt 0 waits 1000 ms
        // and attempt 7 uses index 3, 10000 ms. An empty list means 1000 ms throughout.
        const int base = steps.isEmpty() ? 1000 : steps.at(std::min<qsizetype>(attempts, steps.size() - 1));
        const double r = options.random ? options.random() : QRandomGenerator::global()->generateDouble();
        ++attempts;
        // The factor runs from 0.8 to just under 1.2: a base of 2000 with r = 0.25 gives 2000 *
        // 0.9 = 1800 ms.
        return qRound(base * (0.8 + 0.4 * r));
    }

    // Tries again later: reconnects when the socket is gone, else joins again.
    void scheduleRetry()
    {
        if (!running)
            return;
        joined = false;
        // Starting a timer that already runs restarts it, so two failures close together leave one
        // retry pending, though both count as attempts.
        retry.start(backoffDelay());
    }

    void onRetry()
    {
        if (!running)
            return;
        if (socket.state() == QAbstractSocket::ConnectedState)
            join();
        else
            open();
    }

    void onConnected()
    {
        heartbeat.start(options.heartbeatMs);
        join();
    }

    void onDisconnected()
    {
        heartbeat.stop();
        const bool was = joined;
        joined = false;
        if (running) {
            qCInfo(lcSync) << "Realtime: Verbindung getrennt" << (was ? "(war verbunden)" : "");
            scheduleRetry();
        }
    }

    // A heartbeat still unanswered when the next is due means the connection is dead even
    // if the socket has not noticed yet.
    void onHeartbeat()
    {
        if (!pendingHeartbeat.isEmpty()) {
            qCInfo(lcSync) << "Realtime: Heartbeat unbeantwortet, neue Verbindung";
            // abort() drops the socket without a closing handshake, which a dead peer would not
            // answer. The disconnect then leads to onDisconnected() and a retry. At the default
            // 25000 ms, a dead connection can take about 50 s to be noticed.
            socket.abort();
            return;
        }
        pendingHeartbeat = ref();
        send(kPhoenixTopic, u"heartbeat"_s, {}, pendingHeartbeat);
    }

    void onMessage(const QString& text)
    {
        const RealtimeMessage message = readRealtimeMessage(text);
        const QString& event = message.event;
        const QString& messageTopic = message.topic;
        const QString& messageRef = message.ref;
        const QJsonObject& payload = message.payload;

        if (event == u"phx_reply") {
            const bool ok = payload.value(u"status").toString() == u"ok";
            if (messageTopic == kPhoenixTopic && messageRef == pendingHeartbeat) {
                pendingHeartbeat.clear();
                return;
            }
            // Only the reply to the current join changes the state; other replies, such as those
            // to a token update, end at the return below.
            if (messageTopic == topic && messageRef == joinRef && !joinRef.isEmpty()) {
                if (ok) {
                    joined = true;
                    attempts = 0;
                    emit q->joined();
                } else {
                    qCInfo(lcSync) << "Realtime: Beitritt abgelehnt"
                                   << payload.value(u"response").toObject().value(u"reason").toString();
                    scheduleRetry();
                }
            }
            return;
        }
        if (messageTopic != topic)
            return;
        // A phx_close schedules a retry only while joined, a phx_error in either state.
        if (event == u"postgres_changes") {
            emit q->changed();
        } else if (event == u"phx_close" || event == u"phx_error") {
            // The server ended the channel (token refused, server restart of the channel).
            if (joined || event == u"phx_error")
                scheduleRetry();
        } else if (event == u"system" && payload.value(u"status").toString() == u"error") {
            // Only logged: `joined` stays as it is and no retry is scheduled.
            qCInfo(lcSync) << "Realtime: Kanalfehler" << payload.value(u"message").toString();
        }
    }
};

RealtimeClient::RealtimeClient(Options options, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->options = std::move(options);
    d->topic = u"realtime:"_s + d->options.channel;
    // Each failure earns one try; the next is scheduled only if that one fails too.
    d->retry.setSingleShot(true);
    d->heartbeat.setTimerType(Qt::CoarseTimer);
    connect(&d->socket, &QWebSocket::connected, this, [this] { d->onConnected(); });
    connect(&d->socket, &QWebSocket::disconnected, this, [this] { d->onDisconnected(); });
    connect(&d->socket, &QWebSocket::textMessageReceived, this,
            [this](const QString& text) { d->onMessage(text); });
    connect(&d->heartbeat, &QTimer::timeout, this, [this] { d->onHeartbeat(); });
    connect(&d->retry, &QTimer::timeout, this, [this] { d->onRetry(); });
}

RealtimeClient::~RealtimeClient()
{
    stop();
}

void RealtimeClient::start(const QString& accessToken)
{
    // Stored before the check, so calling this on a running client still replaces the token for
    // later joins, but sends nothing to the channel.
    d->token = accessToken;
    if (d->running)
        return;
    d->running = true;
    d->attempts = 0;
    d->open();
}

void RealtimeClient::setAccessToken(const QString& accessToken)
{
    d->token = accessToken;
    if (d->joined)
        d->send(d->topic, u"access_token"_s, QJsonObject{{u"access_token"_s, accessToken}}, d->ref(),
                d->joinRef);
}

void RealtimeClient::stop()
{
    if (!d->running)
        return;
    d->running = false;
    d->retry.stop();
    d->heartbeat.stop();
    // The leave has to go out before `joined` is cleared and the socket closes.
    if (d->joined)
        d->send(d->topic, u"phx_leave"_s, {}, d->ref(), d->joinRef);
    d->joined = false;
    d->socket.close();
}

bool RealtimeClient::isJoined() const
{
    return d->joined;
}

QUrl RealtimeClient::socketUrl(const QString& baseUrl, const QString& publishableKey)
{
    QUrl url(baseUrl);
    // https becomes wss, and every other scheme becomes ws.
    url.setScheme(url.scheme() == u"https" ? u"wss"_s : u"ws"_s);
    QString path = url.path();
    // Trailing slashes go first, so a base path of /api// gives /api/realtime/v1/websocket.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + u"/realtime/v1/websocket"_s);
    QUrlQuery query;
    query.addQueryItem(u"apikey"_s, publishableKey);
    query.addQueryItem(u"vsn"_s, u"1.0.0"_s);
    url.setQuery(query);
    return url;
}

QJsonObject RealtimeClient::joinPayload(const QStringList& tables, const QString& accessToken)
{
    QJsonArray changes;
    for (const QString& table : tables)
        changes.append(QJsonObject{{u"event"_s, u"*"_s}, {u"schema"_s, u"public"_s}, {u"table"_s, table}});
    return QJsonObject{
        {u"config"_s, QJsonObject{{u"broadcast"_s, QJsonObject{{u"self"_s, false}}},
                                  {u"presence"_s, QJsonObject{{u"key"_s, QString()}}},
                                  {u"postgres_changes"_s, changes}}},
        {u"access_token"_s, accessToken},
    };
}

} // namespace kelu::sync

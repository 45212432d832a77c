/*
 * Runs the server side of the Phoenix channel protocol over many sockets and fans database changes
 * out to subscribed channels. A client's message passes from onMessage, which queues it while a
 * session check is pending, to handle, which joins, leaves or re-tokens a channel. A database
 * notification is parsed, matched to users through the registry, given a ticket per user, checked
 * for session and visibility, and then delivered. The sockets, channels and registry tables
 * describe the same channels and must change together. Checks finish asynchronously, so their
 * callbacks confirm that the socket or channel still exists.
 */
#include "realtime/RealtimeHub.h"

#include "auth/Crypto.h"
#include "auth/SessionGuard.h"
#include "realtime/ChannelAuth.h"
#include "realtime/OrderedRelease.h"
#include "realtime/PgListener.h"
#include "realtime/PhoenixSocket.h"
#include "realtime/PostgresChanges.h"
#include "realtime/RealtimeLog.h"
#include "realtime/SubscriptionRegistry.h"

#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QUrlQuery>
#include <QWebSocket>

namespace kelu::backend
{

namespace
{
const QString kPhoenixTopic = QStringLiteral("phoenix");
const QString kTopicPrefix = QStringLiteral("realtime:");
const QByteArray kNotifyChannel = QByteArrayLiteral("kelu_realtime");
constexpr int kMaxChannelsPerSocket = 100;
const QString kTooManyConnections = QStringLiteral("too many connections");
constexpr int kListenTimeoutMs = 5000;

// Asks the database, as the subscriber, whether the changed row is theirs to see. Nothing
// when the check itself failed; the change is then withheld, never shown by default.
QCoro::Task<std::optional<bool>> checkVisible(PgPool& db, QJsonObject claims, QByteArray notification)
{
    try {
        // The lambda captures its own copy of the notification, so it does not depend on a
        // variable of this coroutine while the query runs.
        auto check = db.runAs(Caller{std::move(claims)}, [notification](PgConnection& connection) {
            const PgResult result = connection.exec(
                QByteArrayLiteral("select public.realtime_visible($1::jsonb)"), {notification});
            // Only a single row holding "t", PostgreSQL's text form of true, counts as visible;
            // false or an unexpected number of rows does not.
            return result.rows() == 1 && result.value(0, 0) == "t";
        });
        const bool visible = co_await std::move(check);
        co_return visible;
    } catch (const PgError& error) {
        qCWarning(lcRealtime) << "visibility check failed:" << error.sqlState() << error.message();
    } catch (const std::exception& error) {
        qCWarning(lcRealtime) << "visibility check failed:" << error.what();
    }
    // Both handlers end here, and admit() turns the empty answer into "not visible" with
    // value_or(false).
    co_return std::nullopt;
}

QString sessionRefusalReason(SessionGuard::Verdict verdict)
{
    switch (verdict) {
    case SessionGuard::Verdict::SessionEnded:
        return QStringLiteral("session ended");
    case SessionGuard::Verdict::SecondFactorRequired:
        return QStringLiteral("second factor required");
    // These share the generic text. Allowed is listed to keep the switch complete; the callers ask
    // only about verdicts other than Allowed.
    case SessionGuard::Verdict::Unavailable:
    case SessionGuard::Verdict::Allowed:
        break;
    }
    return QStringLiteral("session check failed");
}

QString sessionOf(const QJsonObject& claims)
{
    return claims.value(QLatin1String("session_id")).toString();
}

// Whether a change may go out: the sessions of the channels that would receive it (by session
// id) are checked, those refused are named, and the change is checked for visibility as a
// user whose session is still allowed.
struct Admission {
    bool visible = false;
    QHash<QString, SessionGuard::Verdict> refused;
};

// The claims and the notification are taken by value because the coroutine outlives the call that
// starts it; the guard and the pool are references and must outlive it. The sessions all belong to
// one user, so one visibility query speaks for all the channels. With session A ended and session
// B allowed, A lands in refused and the query runs with B's claims.
QCoro::Task<Admission> admit(SessionGuard& sessions, PgPool& db, QHash<QString, QJsonObject> claimsBySession,
                             QByteArray notification)
{
    Admission admission;
    std::optional<QJsonObject> allowed;
    for (auto it = claimsBySession.cbegin(); it != claimsBySession.cend(); ++it) {
        auto check = sessions.check(it.value());
        const SessionGuard::Verdict verdict = co_await std::move(check);
        if (verdict == SessionGuard::Verdict::Allowed) {
            if (!allowed)
                allowed = it.value();
        } else if (verdict != SessionGuard::Verdict::Unavailable) {
            // Unavailable is kept out of refused: the channel stays open, but its session cannot
            // supply claims for the visibility query. If no session is allowed, visible stays
            // false and the change is withheld.
            admission.refused.insert(it.key(), verdict);
        }
    }
    if (allowed) {
        auto visible = checkVisible(db, *allowed, notification);
        admission.visible = (co_await std::move(visible)).value_or(false);
    }
    co_return admission;
}

QJsonObject systemPayload(const QString& topic, bool ok, const QString& extension, const QString& message)
{
    // The channel name drops the nine characters of the prefix, so "realtime:board" becomes
    // "board". The topics passed in have already been found by join() to start with it.
    return QJsonObject{
        {QLatin1String("status"), ok ? QLatin1String("ok") : QLatin1String("error")},
        {QLatin1String("message"), message},
        {QLatin1String("extension"), extension},
        {QLatin1String("channel"), topic.mid(kTopicPrefix.size())},
    };
}
} // namespace

// Holds the hub's tables and logic. A channel is recorded in three places under one key: sockets,
// channels and registry. completeJoin() writes all three, and dropChannel() and onSocketClosed()
// clear all three; a new path that adds or removes channels has to do the same.
struct RealtimeHub::Private {
    // One joined topic on one socket. The pointer does not own the socket, which is a child of the
    // hub; onSocketClosed() removes the channel before it schedules the socket's deletion. The
    // claims are those of the latest accepted token.
    struct Channel {
        PhoenixSocket* socket;
        QString topic;
        QJsonValue joinRef;
        QJsonObject claims;
    };
    // A change waiting for one user's check, with the channels that matched when it arrived.
    // Targets hold keys rather than pointers, so deliver() can find out that a channel has gone.
    struct Delivery {
        ChangeEvent event;
        QList<SubscriptionRegistry::Target> targets;
    };

    RealtimeHub* q;
    GatewayContext& context;
    SessionGuard& sessions;
    PgListener listener;
    SubscriptionRegistry registry;
    OrderedRelease<Delivery> deliveries;
    std::chrono::milliseconds idleLimit{60000};
    int maxSocketsPerUser;
    // Each socket's joined topics; every key also lives in `channels` and `registry`.
    QHash<PhoenixSocket*, QHash<QString, ChannelKey>> sockets;
    QHash<ChannelKey, Channel> channels;
    // Keys start at 1 because 0 means "no channel": it is what QHash::value() returns for an
    // unknown topic. They count upwards and are not handed out again, so a key kept by a pending
    // check cannot come to mean a newer channel.
    ChannelKey nextKey = 1;
    // Sockets waiting for a session check, with what they sent meanwhile: handled in order
    // once the check is answered, so each socket's requests are still answered in order.
    QHash<PhoenixSocket*, QList<PhoenixMessage>> held;

    Private(RealtimeHub* hub, GatewayContext& ctx, SessionGuard& guard)
        : q(hub), context(ctx), sessions(guard), listener(ctx.config.conninfo, kNotifyChannel),
          maxSocketsPerUser(ctx.config.maxRealtimeSocketsPerUser)
    {
    }

    qint64 nowSeconds() const
    {
        // Milliseconds are cut to whole seconds, the unit of JWT times: 1999 ms becomes 1. A clock
        // set in the context takes the place of the system clock.
        return (context.nowMs ? context.nowMs() : QDateTime::currentMSecsSinceEpoch()) / 1000;
    }

    bool carriesPublishableKey(const QWebSocket* socket) const
    {
        // The query parameter wins; the header is read only when the parameter is missing or
        // empty. Without a configured key each connection is refused, so an empty key from a
        // client cannot match an empty setting.
        const QByteArray expected = context.config.publishableKey.toUtf8();
        QByteArray given = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("apikey")).toUtf8();
        if (given.isEmpty())
            given = socket->request().rawHeader("apikey");
        return !expected.isEmpty() && crypto::constantTimeEquals(given, expected);
    }

    void onMessage(PhoenixSocket* socket, const PhoenixMessage& message)
    {
        // An entry in held, even one with an empty list, means that a check is pending for this
        // socket.
        const auto waiting = held.find(socket);
        if (waiting != held.end()) {
            waiting->append(message);
            return;
        }
        handle(socket, message);
    }

    // Asks the guard about the claims' session and runs `then` with the answer, unless the
    // socket closed meanwhile; until then the socket's further messages wait.
    void afterSessionCheck(PhoenixSocket* socket, const QJsonObject& claims,
                           std::function<void(SessionGuard::Verdict)> then)
    {
        // Made before the check starts, so that later messages queue up behind it. Inserting
        // cannot overwrite a waiting list: messages reach handle() only while the socket has no
        // entry, since onMessage() queues them otherwise and resume() takes the entry out first.
        held.insert(socket, {});
        auto check = sessions.check(claims);
        QCoro::connect(std::move(check), q,
                       [this, socket = QPointer<PhoenixSocket>(socket),
                        then = std::move(then)](SessionGuard::Verdict verdict) {
                           // The QPointer covers a socket already deleted, the table lookup one
                           // that has closed but still awaits deleteLater(). Its queue was dropped
                           // by onSocketClosed(), so there is nothing to resume.
                           if (!socket || !sockets.contains(socket.data()))
                               return;
                           then(verdict);
                           // Comes after `then`, so the checked message is answered before those
                           // queued behind it.
                           resume(socket.data());
                       });
    }

    void resume(PhoenixSocket* socket)
    {
        // Taking the entry out ends the wait and lets handle() start a new one. With a join and a
        // heartbeat queued, the join starts another check and creates a fresh entry, and the
        // heartbeat moves into that entry until the join is answered.
        QList<PhoenixMessage> waiting = held.take(socket);
        while (!waiting.isEmpty()) {
            handle(socket, waiting.takeFirst());
            // That message started another check: the rest wait for it.
            if (held.contains(socket)) {
                held[socket] = std::move(waiting);
                return;
            }
        }
    }

    void handle(PhoenixSocket* socket, const PhoenixMessage& message)
    {
        // Heartbeats arrive on this topic, which belongs to no channel, so it is dealt with before
        // any channel lookup.
        if (message.topic == kPhoenixTopic) {
            socket->send(message.event == QLatin1String("heartbeat")
                             ? PhoenixMessage::reply(message, true)
                             : PhoenixMessage::error(message, QStringLiteral("unknown event")));
            return;
        }
        if (message.event == QLatin1String("phx_join")) {
            join(socket, message);
            return;
        }
        // Both value() calls fall back to empty defaults, so an unknown socket or topic gives key
        // 0.
        const ChannelKey key = sockets.value(socket).value(message.topic);
        if (!key) {
            socket->send(PhoenixMessage::error(message, QStringLiteral("unmatched topic")));
        } else if (message.event == QLatin1String("access_token")) {
            replaceToken(key, message);
        } else if (message.event == QLatin1String("phx_leave")) {
            // The reply goes out before phx_close, which closeChannel() sends. The empty reason
            // leaves out the system error, as the client asked for this end itself.
            socket->send(PhoenixMessage::reply(message, true));
            closeChannel(key, {});
        } else {
            socket->send(PhoenixMessage::error(message, QStringLiteral("unknown event")));
        }
    }

    // Tests the topic, the channel count, the token and the subscriptions first, as these are
    // answered at once, and starts the asynchronous session check last. An earlier join of the
    // same topic is dropped before the later tests, so it is gone even when the new join is
    // refused.
    void join(PhoenixSocket* socket, const PhoenixMessage& message)
    {
        if (!message.topic.startsWith(kTopicPrefix) || message.topic.size() == kTopicPrefix.size()) {
            socket->send(PhoenixMessage::error(message, QStringLiteral("unmatched topic")));
            return;
        }
        // Joining a topic again replaces the earlier join, as a reconnecting client expects.
        if (const ChannelKey previous = sockets.value(socket).value(message.topic))
            dropChannel(previous);
        // Counted after an earlier join of this topic is dropped: a client with 100 channels may
        // rejoin one of them, since 99 is below the limit, but may not add another.
        if (sockets.value(socket).size() >= kMaxChannelsPerSocket) {
            socket->send(PhoenixMessage::error(message, QStringLiteral("too many channels")));
            return;
        }
        const QByteArray token = message.payload.value(QLatin1String("access_token")).toString().toUtf8();
        auto claims = channelClaims(context.jwt, token, nowSeconds());
        if (const auto* reason = std::get_if<QString>(&claims)) {
            socket->send(PhoenixMessage::error(message, *reason));
            return;
        }
        const QJsonObject config = message.payload.value(QLatin1String("config")).toObject();
        const auto requests = parseChangeRequests(config.value(QLatin1String("postgres_changes")));
        if (const auto* reason = std::get_if<QString>(&requests)) {
            socket->send(PhoenixMessage::error(message, *reason));
            return;
        }
        // The callback holds copies of the message, claims and requests because this call has
        // returned by the time it runs. The plain socket pointer can be used there because
        // afterSessionCheck() runs the callback only while the socket is still in the table.
        afterSessionCheck(socket, std::get<QJsonObject>(claims),
                          [this, socket, message, granted = std::get<QJsonObject>(claims),
                           accepted = std::get<QList<ChangeRequest>>(requests)](SessionGuard::Verdict verdict) {
                              if (verdict != SessionGuard::Verdict::Allowed)
                                  socket->send(PhoenixMessage::error(message, sessionRefusalReason(verdict)));
                              else
                                  completeJoin(socket, message, granted, accepted);
                          });
    }

    void completeJoin(PhoenixSocket* socket, const PhoenixMessage& message, const QJsonObject& granted,
                      const QList<ChangeRequest>& accepted)
    {
        // Counted after the session check rather than before it, since the user's other sockets
        // may have joined or left in the meantime.
        if (!mayCarry(socket, claimsUser(granted))) {
            socket->send(PhoenixMessage::error(message, kTooManyConnections));
            return;
        }

        const ChannelKey key = nextKey++;
        const QList<qint64> ids = registry.add(key, claimsUser(granted), accepted);
        // When a client sends no join_ref, the join's own ref stands in for it. closeChannel()
        // later sends this value as the ref of phx_close.
        const QJsonValue joinRef = message.joinRef.isNull() ? message.ref : message.joinRef;
        channels.insert(key, Channel{socket, message.topic, joinRef, granted});
        sockets[socket].insert(message.topic, key);

        socket->send(PhoenixMessage::reply(message, true, describeSubscriptions(accepted, ids)));
        if (!accepted.isEmpty()) {
            socket->send(
                PhoenixMessage::push(message.topic, QStringLiteral("system"),
                                     systemPayload(message.topic, true, QStringLiteral("postgres_changes"),
                                                   QStringLiteral("Subscribed to PostgreSQL"))));
        }
    }

    // Whether `socket` may carry a channel of `user`: it carries one already, or the user has
    // channels on fewer sockets than allowed. The channel `except` is left out of the count.
    bool mayCarry(const PhoenixSocket* socket, const QString& user, ChannelKey except = 0) const
    {
        // Collects distinct sockets, not channels. With a limit of 3, a user with five channels on
        // two sockets may use a third (2 < 3); once three are in use, a fourth is refused, while
        // those three may still take more channels through the early return.
        QSet<const PhoenixSocket*> used;
        for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
            if (it.key() == except || claimsUser(it->claims) != user)
                continue;
            if (it->socket == socket)
                return true;
            used.insert(it->socket);
        }
        return used.size() < maxSocketsPerUser;
    }

    void replaceToken(ChannelKey key, const PhoenixMessage& message)
    {
        const QByteArray token = message.payload.value(QLatin1String("access_token")).toString().toUtf8();
        auto claims = channelClaims(context.jwt, token, nowSeconds());
        if (const auto* reason = std::get_if<QString>(&claims)) {
            // A token that cannot be accepted ends the channel; it does not carry on with the old
            // claims.
            closeChannel(key, *reason);
            return;
        }
        PhoenixSocket* socket = channels.value(key).socket;
        afterSessionCheck(socket, std::get<QJsonObject>(claims),
                          [this, key, message, granted = std::get<QJsonObject>(claims)](SessionGuard::Verdict verdict) {
                              // The channel can go while its socket stays open, for instance when
                              // a change arrives and onNotification() finds the old token expired.
                              if (!channels.contains(key))
                                  return;
                              if (verdict != SessionGuard::Verdict::Allowed) {
                                  closeChannel(key, sessionRefusalReason(verdict));
                                  return;
                              }
                              Channel& channel = channels[key];
                              const QString user = claimsUser(granted);
                              // Only a change of user is counted, because a refreshed token of the
                              // same user adds no socket to that user's total.
                              if (user != claimsUser(channel.claims) && !mayCarry(channel.socket, user, key)) {
                                  closeChannel(key, kTooManyConnections);
                                  return;
                              }
                              // Claims and registry change together: the registry decides which
                              // user a change is matched to, and deliver() compares that user with
                              // the one in the claims.
                              channel.claims = granted;
                              registry.setUser(key, user);
                              channel.socket->send(PhoenixMessage::reply(message, true));
                          });
    }

    // Ends a channel from the server's side: with a reason, the client learns it first through
    // a system error. Either way phx_close tells it the channel is gone.
    void closeChannel(ChannelKey key, const QString& reason)
    {
        const auto it = channels.constFind(key);
        if (it == channels.cend())
            return;
        // A copy, so that sending the messages does not depend on the table entry staying in
        // place.
        const Channel channel = *it;
        if (!reason.isEmpty()) {
            channel.socket->send(
                PhoenixMessage::push(channel.topic, QStringLiteral("system"),
                                     systemPayload(channel.topic, false, QStringLiteral("system"), reason)));
        }
        PhoenixMessage close = PhoenixMessage::push(channel.topic, QStringLiteral("phx_close"), {});
        // push() leaves the ref null; the join's ref tells the client which of its joins has
        // ended.
        close.ref = channel.joinRef;
        channel.socket->send(close);
        dropChannel(key);
    }

    // Removes a channel from all three tables without telling the client. join() uses it directly
    // for a replaced join; closeChannel() sends its messages first. A key that is already gone is
    // ignored.
    void dropChannel(ChannelKey key)
    {
        const auto it = channels.constFind(key);
        if (it == channels.cend())
            return;
        registry.remove(key);
        const auto topics = sockets.find(it->socket);
        if (topics != sockets.end())
            topics->remove(it->topic);
        // Erased last, because the iterator supplies the socket and topic for the removal above.
        channels.erase(it);
    }

    void onSocketClosed(PhoenixSocket* socket)
    {
        // Messages still waiting are discarded; a check in flight later finds the socket missing
        // from the table and does nothing.
        held.remove(socket);
        const QHash<QString, ChannelKey> topics = sockets.take(socket);
        for (const ChannelKey key : topics) {
            registry.remove(key);
            channels.remove(key);
        }
        // Deletion is deferred because this runs inside the socket's own closed() signal.
        socket->deleteLater();
        qCDebug(lcRealtime) << "connection closed;" << sockets.size() << "open";
    }

    // Groups the work by user, so a change is checked once per user however many channels match. A
    // user with three matching channels in two sessions costs two session checks, at most one
    // visibility query and one ticket. Expired tokens are weeded out here, before any check
    // starts.
    void onNotification(const QByteArray& payload)
    {
        const auto event = ChangeEvent::fromNotification(payload);
        if (!event) {
            qCWarning(lcRealtime) << "ignoring a change notification that cannot be read";
            return;
        }
        const auto byUser = registry.match(event->table, event->kind);
        const qint64 now = nowSeconds();
        for (auto it = byUser.cbegin(); it != byUser.cend(); ++it) {
            QList<SubscriptionRegistry::Target> live;
            QHash<QString, QJsonObject> claimsBySession;
            for (const SubscriptionRegistry::Target& target : it.value()) {
                // byUser is a snapshot taken before the loop, while closeChannel() below removes
                // channels as it goes, so a target's channel is looked up rather than assumed.
                const auto channel = channels.constFind(target.channel);
                if (channel == channels.cend())
                    continue;
                if (claimsExpired(channel->claims, now)) {
                    closeChannel(target.channel, QStringLiteral("token expired"));
                    continue;
                }
                // Channels that share a session share one entry, so the session is checked once;
                // the claims inserted last are the ones kept.
                claimsBySession.insert(sessionOf(channel->claims), channel->claims);
                live.append(target);
            }
            if (live.isEmpty())
                continue;
            const QString user = it.key();
            // The ticket is taken before the check starts, so tickets follow the arrival of the
            // changes and not the order in which their checks finish.
            const auto ticket = deliveries.enqueue(user, Delivery{*event, live});
            auto check = admit(sessions, context.db, std::move(claimsBySession), event->notification);
            QCoro::connect(std::move(check), q, [this, user, ticket](const Admission& admission) {
                // Channels whose session has ended since they joined are closed before anything
                // more goes out; deliver() passes over channels that are gone.
                if (!admission.refused.isEmpty()) {
                    // keys() returns a copy, needed because closeChannel() erases from the table
                    // during the loop. The search covers all the user's channels in a refused
                    // session, including those the change did not match.
                    const QList<ChannelKey> keys = channels.keys();
                    for (const ChannelKey key : keys) {
                        const auto channel = channels.constFind(key);
                        if (channel == channels.cend() || claimsUser(channel->claims) != user)
                            continue;
                        const auto refused = admission.refused.constFind(sessionOf(channel->claims));
                        if (refused != admission.refused.cend())
                            closeChannel(key, sessionRefusalReason(*refused));
                    }
                }
                // The ticket is settled even when the change is withheld. Deliveries handed back
                // are sent from their own event and targets, not from those of the notification
                // that started this check.
                for (const Delivery& delivery : deliveries.settle(user, ticket, admission.visible))
                    deliver(user, delivery);
            });
        }
    }

    void deliver(const QString& user, const Delivery& delivery)
    {
        // Runs after the check, so the targets may be out of date. The ids are taken per target,
        // so a channel is told only of its own matching subscriptions.
        for (const SubscriptionRegistry::Target& target : delivery.targets) {
            const auto it = channels.constFind(target.channel);
            // The channel may have been left, or handed another user's token, while the
            // check ran; what was checked for one user never goes to another.
            if (it == channels.cend() || claimsUser(it->claims) != user)
                continue;
            it->socket->send(PhoenixMessage::push(it->topic, QStringLiteral("postgres_changes"),
                                                  delivery.event.clientPayload(target.subscriptionIds)));
        }
    }
};

RealtimeHub::RealtimeHub(GatewayContext& context, SessionGuard& sessions, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(this, context, sessions))
{
    // Connected before start(), because the listener can already emit notifications while start()
    // waits for it.
    connect(&d->listener, &PgListener::notified, this,
            [this](const QByteArray& payload) { d->onNotification(payload); });
}

RealtimeHub::~RealtimeHub()
{
    // The sockets go first, while the channel tables they report to still exist.
    const auto sockets = d->sockets.keys();
    for (PhoenixSocket* socket : sockets) {
        // Cut off first, so nothing the socket emits while it is deleted reaches onSocketClosed(),
        // which would schedule a second deletion. The loop runs over a copy of the keys.
        socket->disconnect(this);
        delete socket;
    }
}

bool RealtimeHub::start()
{
    // Waits up to five seconds. False means only that listening has not begun: accept() does not
    // depend on it, and the listener keeps trying in the background.
    return d->listener.start(kListenTimeoutMs);
}

void RealtimeHub::accept(QWebSocket* socket)
{
    if (!d->carriesPublishableKey(socket)) {
        // A refused socket never gets a PhoenixSocket to own it, so the hub becomes its parent and
        // it deletes itself once the closing handshake has ended.
        socket->setParent(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid API key"));
        return;
    }
    const std::optional<PhoenixVsn> vsn =
        phoenixVsn(QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("vsn")));
    if (!vsn) {
        socket->setParent(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("unsupported vsn"));
        return;
    }
    auto* connection = new PhoenixSocket(socket, *vsn, d->idleLimit, this);
    // Registered with no topics yet; afterSessionCheck() treats a socket missing from this table
    // as closed. A socket that had already dropped reports it through a queued call, which cannot
    // run before the connections below are made.
    d->sockets.insert(connection, {});
    connect(connection, &PhoenixSocket::received, this,
            [this, connection](const PhoenixMessage& message) { d->onMessage(connection, message); });
    connect(connection, &PhoenixSocket::closed, this, [this, connection] { d->onSocketClosed(connection); });
    qCDebug(lcRealtime) << "connection opened;" << d->sockets.size() << "open";
}

int RealtimeHub::connectionCount() const
{
    return int(d->sockets.size());
}

void RealtimeHub::setIdleLimit(std::chrono::milliseconds limit)
{
    // Applies to sockets accepted from now on; open ones keep the interval they were built with.
    d->idleLimit = limit;
}

void RealtimeHub::setMaxSocketsPerUser(int limit)
{
    // Takes effect at the next mayCarry() count. Lowering it closes nothing that is already open.
    d->maxSocketsPerUser = limit;
}

} // namespace kelu::backend

/*
 * Speaks the realtime protocol over a WebSocket and lets a test wait for particular frames.
 * Incoming text is brought into one object form and kept in arrival order, and each wait takes the
 * first matching frame that no earlier wait has taken. Requests carry a running ref by which their
 * replies are found. open() comes first, then join() for a topic, then the waits for its events.
 */
#include "RealtimeTestClient.h"

#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace kelu::backend::test
{

using namespace Qt::StringLiterals;

const QStringList RealtimeTestClient::kSyncTables{
    u"tasks"_s,           u"projects"_s,       u"milestones"_s,    u"lists"_s,        u"clients"_s,
    u"project_members"_s, u"client_members"_s, u"notifications"_s, u"time_entries"_s,
};

// The version decides how frames are sent: "2.0.0" uses arrays of five, other versions use
// objects. Receiving accepts both forms.
RealtimeTestClient::RealtimeTestClient(const QString& baseUrl, const QString& apiKey, const QString& vsn)
    : m_arrays(vsn == u"2.0.0"_s)
{
    m_url = QUrl(baseUrl);
    m_url.setScheme(m_url.scheme() == u"https"_s ? u"wss"_s : u"ws"_s);
    m_url.setPath(u"/realtime/v1/websocket"_s);
    QUrlQuery query;
    query.addQueryItem(u"apikey"_s, apiKey);
    query.addQueryItem(u"vsn"_s, vsn);
    m_url.setQuery(query);
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        // The order is join_ref, ref, topic, event, payload. Naming the parts here lets the
        // matching code ignore the version.
        if (doc.isArray() && doc.array().size() == 5) {
            const QJsonArray a = doc.array();
            m_frames.append(QJsonObject{{u"join_ref"_s, a.at(0)},
                                        {u"ref"_s, a.at(1)},
                                        {u"topic"_s, a.at(2)},
                                        {u"event"_s, a.at(3)},
                                        {u"payload"_s, a.at(4)}});
        } else {
            m_frames.append(doc.object());
        }
        // Grows together with m_frames, one flag for each frame; waitFor() relies on equal
        // indexes.
        m_consumed.append(false);
    });
    QObject::connect(&m_socket, &QWebSocket::connected, [this] { m_connected = true; });
}

bool RealtimeTestClient::open(int timeoutMs)
{
    m_socket.open(m_url);
    return kelu::test::spinUntil([this] { return m_connected; }, timeoutMs);
}

// Returns the ref for replyTo(). Refs count upwards, so replies to two requests cannot be
// confused.
QString RealtimeTestClient::send(const QString& topic, const QString& event, const QJsonObject& payload)
{
    const QString ref = QString::number(m_nextRef++);
    if (m_arrays) {
        // A join's ref is also the channel's join_ref, as the Phoenix clients send it.
        const QJsonValue joinRef = event == u"phx_join"_s ? QJsonValue(ref) : QJsonValue(QJsonValue::Null);
        const QJsonArray frame{joinRef, ref, topic, event, payload};
        sendRaw(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
        return ref;
    }
    const QJsonObject frame{
        {u"topic"_s, topic}, {u"event"_s, event}, {u"payload"_s, payload}, {u"ref"_s, ref}};
    sendRaw(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    return ref;
}

void RealtimeTestClient::sendRaw(const QString& text)
{
    m_socket.sendTextMessage(text);
}

// Matches on the ref alone, whatever the topic, and returns the payload even when the reply
// reports an error; the caller has to look at its status. No reply in time gives nullopt.
std::optional<QJsonObject> RealtimeTestClient::replyTo(const QString& ref, int timeoutMs)
{
    const auto frame = waitFor(
        [&ref](const QJsonObject& f) {
            return f.value(u"event"_s) == u"phx_reply"_s && f.value(u"ref"_s) == ref;
        },
        timeoutMs);
    if (!frame)
        return std::nullopt;
    return frame->value(u"payload"_s).toObject();
}

// Asks for all kinds of change on each table in the "public" schema and waits for the answer. An
// empty table list joins without any change subscription.
std::optional<QJsonObject> RealtimeTestClient::join(const QString& topic, const QString& accessToken,
                                                    const QStringList& tables)
{
    QJsonArray changes;
    for (const QString& table : tables)
        changes.append(QJsonObject{{u"event"_s, u"*"_s}, {u"schema"_s, u"public"_s}, {u"table"_s, table}});
    const QJsonObject config{{u"broadcast"_s, QJsonObject{{u"self"_s, false}}},
                             {u"presence"_s, QJsonObject{{u"key"_s, u""_s}}},
                             {u"postgres_changes"_s, changes}};
    const QString ref = send(topic, u"phx_join"_s, {{u"config"_s, config}, {u"access_token"_s, accessToken}});
    return replyTo(ref);
}

// Looks through all kept frames on each turn, so a frame that came before the call is found too. A
// match is marked as taken: two waits for the same event need two frames. Frames that do not match
// stay for later waits, which may therefore ask in another order than they arrived.
std::optional<QJsonObject> RealtimeTestClient::waitFor(const std::function<bool(const QJsonObject&)>& match,
                                                       int timeoutMs)
{
    std::optional<QJsonObject> found;
    kelu::test::spinUntil(
        [&] {
            for (qsizetype i = 0; i < m_frames.size(); ++i) {
                if (!m_consumed[i] && match(m_frames[i])) {
                    m_consumed[i] = true;
                    found = m_frames[i];
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<QJsonObject> RealtimeTestClient::waitForEvent(const QString& topic, const QString& event,
                                                            int timeoutMs)
{
    return waitFor(
        [&](const QJsonObject& f) { return f.value(u"topic"_s) == topic && f.value(u"event"_s) == event; },
        timeoutMs);
}

// Takes one change of the row, whether insert, update or delete.
std::optional<QJsonObject> RealtimeTestClient::waitForChange(const QString& table, const QString& id,
                                                             int timeoutMs)
{
    return waitFor([&](const QJsonObject& f) { return isChangeOf(f, table, id); }, timeoutMs);
}

std::optional<QJsonObject> RealtimeTestClient::waitForSystemError(const QString& topic, int timeoutMs)
{
    return waitFor(
        [&](const QJsonObject& f) {
            return f.value(u"topic"_s) == topic && f.value(u"event"_s) == u"system"_s &&
                   f.value(u"payload"_s).toObject().value(u"status"_s) == u"error"_s;
        },
        timeoutMs);
}

// Also looks at frames already taken and does not wait. For a "was not sent" check, first wait for
// something that would arrive later.
bool RealtimeTestClient::sawChange(const QString& table, const QString& id) const
{
    return std::any_of(m_frames.cbegin(), m_frames.cend(),
                       [&](const QJsonObject& f) { return isChangeOf(f, table, id); });
}

void RealtimeTestClient::sendBinary(const QByteArray& data)
{
    m_socket.sendBinaryMessage(data);
}

// Also true for a socket that was never opened, since that is unconnected too.
bool RealtimeTestClient::waitClosed(int timeoutMs)
{
    return kelu::test::spinUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                                 timeoutMs);
}

// Missing parts of a frame read as empty objects, so an odd frame gives false.
bool isChangeOf(const QJsonObject& frame, const QString& table, const QString& id)
{
    if (frame.value(u"event"_s) != u"postgres_changes"_s)
        return false;
    const QJsonObject data = frame.value(u"payload"_s).toObject().value(u"data"_s).toObject();
    if (data.value(u"table"_s) != table)
        return false;
    // The row's id may be in either record: a deleted row is described by "old_record", an
    // inserted one by "record".
    return data.value(u"record"_s).toObject().value(u"id"_s) == id ||
           data.value(u"old_record"_s).toObject().value(u"id"_s) == id;
}

} // namespace kelu::backend::test

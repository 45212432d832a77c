#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>

#include <functional>
#include <optional>

namespace kelu::backend::test
{

// A realtime client for tests: speaks the Phoenix JSON frames over a real WebSocket and keeps
// every frame it receives, so a test can wait for the one it expects. It speaks either frame
// encoding (`vsn` "1.0.0" objects, "2.0.0" arrays) and keeps what it receives as objects.
class RealtimeTestClient
{
public:
    static const QStringList kSyncTables;

    // `baseUrl` is the backend's http:// address; the socket goes to its realtime path.
    RealtimeTestClient(const QString& baseUrl, const QString& apiKey,
                       const QString& vsn = QStringLiteral("1.0.0"));

    // Whether the handshake succeeded (the server may close the socket right after).
    bool open(int timeoutMs = 5000);
    // Sends one frame and answers its ref.
    QString send(const QString& topic, const QString& event, const QJsonObject& payload = {});
    void sendRaw(const QString& text);
    void sendBinary(const QByteArray& data);

    // The payload of the phx_reply to the message with this ref.
    std::optional<QJsonObject> replyTo(const QString& ref, int timeoutMs = 5000);
    // Joins a channel listening to every change of the given tables; answers the reply payload.
    std::optional<QJsonObject> join(const QString& topic, const QString& accessToken,
                                    const QStringList& tables = kSyncTables);

    // The first frame (since the last one consumed) that satisfies `match`; consumed frames are
    // not offered again, so waiting for a second event of the same row works.
    std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject&)>& match,
                                       int timeoutMs = 5000);
    std::optional<QJsonObject> waitForEvent(const QString& topic, const QString& event, int timeoutMs = 5000);
    // A postgres_changes frame for this row of this table.
    std::optional<QJsonObject> waitForChange(const QString& table, const QString& id, int timeoutMs = 5000);
    // A system message reporting an error.
    std::optional<QJsonObject> waitForSystemError(const QString& topic, int timeoutMs = 5000);
    // Whether a postgres_changes frame for this row arrived among the frames received so far.
    bool sawChange(const QString& table, const QString& id) const;

    bool waitClosed(int timeoutMs = 5000);
    QWebSocketProtocol::CloseCode closeCode() const { return m_socket.closeCode(); }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QWebSocket m_socket;
    QUrl m_url;
    bool m_arrays = false; // frames in the "2.0.0" encoding
    QList<QJsonObject> m_frames;
    QList<bool> m_consumed;
    int m_nextRef = 1;
    bool m_connected = false;
};

// Whether a postgres_changes frame is about this row.
bool isChangeOf(const QJsonObject& frame, const QString& table, const QString& id);

} // namespace kelu::backend::test

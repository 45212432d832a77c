#pragma once

#include "realtime/PhoenixMessage.h"

#include <QObject>
#include <QTimer>
#include <QWebSocketProtocol>

#include <chrono>

class QWebSocket;

namespace kelu::backend
{

// The transport of one realtime client: decodes the frames it sends, sends ours, and closes
// the socket when the client breaks the rules (oversized, binary or malformed frames) or
// falls silent for longer than the idle limit. Channel logic lives with the hub.
class PhoenixSocket : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;

    // Takes ownership of the socket.
    // Frames are read and written in the encoding `vsn`.
    PhoenixSocket(QWebSocket* socket, PhoenixVsn vsn, std::chrono::milliseconds idleLimit,
                  QObject* parent = nullptr);
    ~PhoenixSocket() override;

    void send(const PhoenixMessage& message);
    void close(QWebSocketProtocol::CloseCode code, const QString& reason);
    bool isOpen() const;

signals:
    void received(const kelu::backend::PhoenixMessage& message);
    // The connection is gone, whichever side ended it. Emitted once.
    void closed();

private:
    void onText(const QString& text);
    void onDisconnected();

    QWebSocket* m_socket;
    PhoenixVsn m_vsn;
    QTimer m_idle;
    bool m_closing = false; // we asked to close; what still arrives is ignored
    bool m_closed = false;
};

} // namespace kelu::backend

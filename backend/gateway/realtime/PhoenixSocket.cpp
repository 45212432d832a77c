/*
 * Wraps one QWebSocket, turning its text frames into received() signals and its end into a single
 * closed() signal. Two flags hold the state: m_closing is set once this side has asked to close,
 * m_closed once the connection is gone, and sending, reading and closing do nothing after either.
 * The idle timer runs from construction and restarts with text frames, so a silent client is
 * closed.
 */
#include "realtime/PhoenixSocket.h"

#include <QWebSocket>

namespace kelu::backend
{

PhoenixSocket::PhoenixSocket(QWebSocket* socket, PhoenixVsn vsn, std::chrono::milliseconds idleLimit,
                             QObject* parent)
    : QObject(parent), m_socket(socket), m_vsn(vsn)
{
    m_socket->setParent(this);
    // Qt refuses larger frames and messages itself, before buffering them, and closes the
    // socket with "too much data".
    m_socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
    m_socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);

    m_idle.setSingleShot(true);
    m_idle.setInterval(idleLimit);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("heartbeat timeout"));
    });
    m_idle.start();

    connect(m_socket, &QWebSocket::textMessageReceived, this, &PhoenixSocket::onText);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this] {
        close(QWebSocketProtocol::CloseCodeDatatypeNotSupported, QStringLiteral("text frames only"));
    });
    connect(m_socket, &QWebSocket::disconnected, this, &PhoenixSocket::onDisconnected);
    // A socket that dropped before the connections above were made will not emit disconnected()
    // again, so its end is reported by hand. The call is queued because nobody can have connected
    // to closed() while the constructor still runs.
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &PhoenixSocket::onDisconnected, Qt::QueuedConnection);
}

PhoenixSocket::~PhoenixSocket()
{
    // Going away with the hub: nobody is left to answer the client.
    m_socket->disconnect(this);
    // The signals are cut first, since abort() can emit disconnected() and would otherwise call
    // onDisconnected() during destruction.
    m_socket->abort();
}

void PhoenixSocket::send(const PhoenixMessage& message)
{
    if (!m_closed && !m_closing)
        m_socket->sendTextMessage(QString::fromUtf8(message.encode(m_vsn)));
}

void PhoenixSocket::close(QWebSocketProtocol::CloseCode code, const QString& reason)
{
    if (m_closed || m_closing)
        return;
    // Set before the closing handshake starts, so a second close() or a late frame does nothing;
    // closed() still waits for disconnected().
    m_closing = true;
    m_idle.stop();
    m_socket->close(code, reason);
}

bool PhoenixSocket::isOpen() const
{
    return !m_closed && !m_closing && m_socket->state() == QAbstractSocket::ConnectedState;
}

void PhoenixSocket::onText(const QString& text)
{
    if (m_closed || m_closing)
        return;
    m_idle.start();
    const QByteArray bytes = text.toUtf8();
    // The size limits set on the socket already hold; this guards against a Qt that ignores them.
    if (bytes.size() > kMaxMessageBytes) {
        close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("message too large"));
        return;
    }
    const auto message = PhoenixMessage::decode(bytes, m_vsn);
    if (!message) {
        close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("malformed message"));
        return;
    }
    emit received(*message);
}

void PhoenixSocket::onDisconnected()
{
    if (m_closed)
        return;
    m_closed = true;
    m_idle.stop();
    emit closed();
}

} // namespace kelu::backend

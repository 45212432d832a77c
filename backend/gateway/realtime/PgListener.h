#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <memory>

struct pg_conn;
class QSocketNotifier;

namespace kelu::backend
{

// A database connection of its own that LISTENs on one notification channel and reports each
// notification, without ever blocking the thread it lives on: libpq runs in non-blocking mode
// and the connection's socket is watched by the event loop. When the connection drops it is
// opened again with a growing pause, and listening resumes.
class PgListener : public QObject
{
    Q_OBJECT
public:
    // `channel` is a notification channel name; it reaches SQL quoted as an identifier.
    PgListener(QByteArray conninfo, QByteArray channel, QObject* parent = nullptr);
    ~PgListener() override;

    // Starts connecting and waits up to `timeoutMs` for LISTEN to be in effect, so that the
    // caller knows no later change goes unannounced. On failure the reason is logged, retries
    // continue in the background, and the answer is false.
    bool start(int timeoutMs);
    bool isListening() const;

    // Pause before the first retry after a failure, doubled after each further failure up to
    // the maximum.
    void setRetryDelays(int firstMs, int maxMs);

signals:
    void notified(const QByteArray& payload);
    void listening();
    void lost();

private:
    enum class State { Stopped, Connecting, Subscribing, Listening, Retrying };

    void beginConnect();
    void step();
    void stepConnecting();
    void stepSubscribing();
    void stepListening();
    void sendListen();
    void deliverNotifications();
    void watch(bool read, bool write);
    void fail(const QByteArray& reason);
    void closeConnection();

    QByteArray m_conninfo;
    QByteArray m_channel;
    pg_conn* m_conn = nullptr;
    State m_state = State::Stopped;
    int m_socketFd = -1;
    bool m_wantRead = false;
    bool m_wantWrite = false;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    QTimer m_retry;
    int m_firstDelayMs = 250;
    int m_maxDelayMs = 10000;
    int m_nextDelayMs = 250;
};

} // namespace kelu::backend

#include "realtime/PgListener.h"

#include "realtime/RealtimeLog.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QSocketNotifier>

#include <libpq-fe.h>
#include <poll.h>

namespace kelu::backend
{

namespace
{
// Server notices (for example the reason a connection is being terminated) are worth a line
// in the debug log, not on the process's stderr.
void logNotice(void*, const char* message)
{
    qCDebug(lcRealtime) << "listener notice:" << QByteArray(message).trimmed();
}

QByteArray connectionError(pg_conn* conn)
{
    // libpq's messages span lines; the log wants one.
    return conn ? QByteArray(PQerrorMessage(conn)).simplified() : QByteArrayLiteral("out of memory");
}
} // namespace

PgListener::PgListener(QByteArray conninfo, QByteArray channel, QObject* parent)
    : QObject(parent), m_conninfo(std::move(conninfo)), m_channel(std::move(channel))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &PgListener::beginConnect);
}

PgListener::~PgListener()
{
    closeConnection();
}

bool PgListener::start(int timeoutMs)
{
    if (m_state != State::Stopped)
        return isListening();
    beginConnect();
    // The first connection is awaited here, outside the event loop, by polling the socket
    // the same way the notifiers would; later reconnections run from the event loop.
    const QDeadlineTimer deadline(timeoutMs);
    while ((m_state == State::Connecting || m_state == State::Subscribing) && !deadline.hasExpired()) {
        pollfd fd{m_socketFd, short((m_wantRead ? POLLIN : 0) | (m_wantWrite ? POLLOUT : 0)), 0};
        const int ready = ::poll(&fd, 1, int(qMin<qint64>(deadline.remainingTime(), 1000)));
        if (ready > 0)
            step();
    }
    if (m_state != State::Listening)
        qCWarning(lcRealtime) << "change listener is not listening yet; retrying in the background";
    return isListening();
}

bool PgListener::isListening() const
{
    return m_state == State::Listening;
}

void PgListener::setRetryDelays(int firstMs, int maxMs)
{
    m_firstDelayMs = firstMs;
    m_nextDelayMs = firstMs;
    m_maxDelayMs = maxMs;
}

void PgListener::beginConnect()
{
    closeConnection();
    // The configured connection string comes first so that these settings override it: a
    // recognisable application name, and keepalives so a silently dead peer is noticed.
    const char* const keys[] = {"dbname",
                                "application_name",
                                "keepalives",
                                "keepalives_idle",
                                "keepalives_interval",
                                "keepalives_count",
                                nullptr};
    const char* const values[] = {
        m_conninfo.constData(), "kelu-backend realtime", "1", "30", "10", "3", nullptr};
    m_conn = PQconnectStartParams(keys, values, 1);
    if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD) {
        fail(connectionError(m_conn));
        return;
    }
    PQsetNoticeProcessor(m_conn, logNotice, nullptr);
    m_state = State::Connecting;
    // libpq's asynchronous connect starts by waiting for the socket to become writable.
    watch(false, true);
}

void PgListener::step()
{
    switch (m_state) {
    case State::Connecting:
        stepConnecting();
        break;
    case State::Subscribing:
        stepSubscribing();
        break;
    case State::Listening:
        stepListening();
        break;
    case State::Stopped:
    case State::Retrying:
        break;
    }
}

void PgListener::stepConnecting()
{
    switch (PQconnectPoll(m_conn)) {
    case PGRES_POLLING_FAILED:
        fail(connectionError(m_conn));
        return;
    case PGRES_POLLING_READING:
        watch(true, false);
        return;
    case PGRES_POLLING_WRITING:
        watch(false, true);
        return;
    case PGRES_POLLING_OK:
        sendListen();
        return;
    case PGRES_POLLING_ACTIVE:
        break;
    }
}

void PgListener::sendListen()
{
    if (PQsetnonblocking(m_conn, 1) != 0) {
        fail(connectionError(m_conn));
        return;
    }
    char* quoted = PQescapeIdentifier(m_conn, m_channel.constData(), size_t(m_channel.size()));
    if (!quoted) {
        fail(connectionError(m_conn));
        return;
    }
    const QByteArray statement = QByteArrayLiteral("LISTEN ") + quoted;
    PQfreemem(quoted);
    if (!PQsendQuery(m_conn, statement.constData())) {
        fail(connectionError(m_conn));
        return;
    }
    m_state = State::Subscribing;
    stepSubscribing();
}

void PgListener::stepSubscribing()
{
    const int flushed = PQflush(m_conn);
    if (flushed < 0 || !PQconsumeInput(m_conn)) {
        fail(connectionError(m_conn));
        return;
    }
    if (flushed == 1 || PQisBusy(m_conn)) {
        watch(true, flushed == 1);
        return;
    }
    QByteArray error;
    while (PGresult* result = PQgetResult(m_conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            error = QByteArray(PQresultErrorMessage(result)).simplified();
        PQclear(result);
    }
    if (!error.isEmpty()) {
        fail(error);
        return;
    }
    m_state = State::Listening;
    m_nextDelayMs = m_firstDelayMs;
    watch(true, false);
    qCInfo(lcRealtime) << "listening for changes";
    emit listening();
    deliverNotifications();
}

void PgListener::stepListening()
{
    if (!PQconsumeInput(m_conn) || PQstatus(m_conn) != CONNECTION_OK) {
        fail(connectionError(m_conn));
        return;
    }
    deliverNotifications();
}

void PgListener::deliverNotifications()
{
    // A receiver may destroy the listener from its slot; stop touching members if so.
    QPointer<PgListener> self(this);
    while (self && m_conn) {
        PGnotify* notification = PQnotifies(m_conn);
        if (!notification)
            break;
        const QByteArray payload(notification->extra);
        PQfreemem(notification);
        emit notified(payload);
    }
}

void PgListener::watch(bool read, bool write)
{
    const int fd = PQsocket(m_conn);
    // libpq may switch sockets while it tries the addresses of a host, so the notifiers
    // follow the current one.
    if (fd != m_socketFd) {
        m_readNotifier.reset();
        m_writeNotifier.reset();
        m_socketFd = fd;
        if (fd >= 0) {
            m_readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            m_writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
            connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &PgListener::step);
            connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &PgListener::step);
        }
    }
    m_wantRead = read;
    m_wantWrite = write;
    if (m_readNotifier)
        m_readNotifier->setEnabled(read);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(write);
}

void PgListener::fail(const QByteArray& reason)
{
    const bool wasListening = m_state == State::Listening;
    closeConnection();
    m_state = State::Retrying;
    const int delay = m_nextDelayMs;
    m_nextDelayMs = qMin(m_nextDelayMs * 2, m_maxDelayMs);
    qCWarning(lcRealtime).nospace() << "change listener "
                                    << (wasListening ? "lost its connection" : "cannot connect") << ": "
                                    << reason << "; retrying in " << delay << " ms";
    m_retry.start(delay);
    if (wasListening)
        emit lost();
}

void PgListener::closeConnection()
{
    // The notifiers go before the socket they watch is closed.
    m_readNotifier.reset();
    m_writeNotifier.reset();
    m_socketFd = -1;
    m_wantRead = m_wantWrite = false;
    if (m_conn) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    m_state = State::Stopped;
}

} // namespace kelu::backend

#include "shell/SingleInstance.h"

#include "kelu/buildconfig.h"
#include "shell/Logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace kelu::shell
{

namespace
{
// A launch message is small; anything bigger is not from us.
constexpr qint64 kMaxMessage = 1 << 20;
const QByteArray kAck = "ok\n";
} // namespace

namespace
{
unsigned thisUser()
{
#ifdef Q_OS_UNIX
    return unsigned(geteuid());
#else
    return 0;
#endif
}
} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent) : SingleInstance(std::move(name), thisUser(), parent) {}

SingleInstance::SingleInstance(QString name, unsigned trustedUser, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_trustedUser(trustedUser)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName()
{
    const QByteArray home = QDir::homePath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex().left(16);
    const QString name = QStringLiteral("%1-%2").arg(QString::fromLatin1(build::kAppId), QString::fromLatin1(hash));
#ifdef Q_OS_WIN
    // A named pipe, whose access the server restricts to this user.
    return name;
#else
    // Qt makes the runtime folder (XDG_RUNTIME_DIR, or a folder of its own in /tmp) and
    // checks that it belongs to this user with mode 0700.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return QDir(runtime).filePath(name);
#endif
}

bool SingleInstance::trusted(qintptr socketDescriptor) const
{
#if defined(Q_OS_LINUX)
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer))
        return false;
    return unsigned(peer.uid) == m_trustedUser;
#else
    // Elsewhere the socket's own access rights keep other users out.
    Q_UNUSED(socketDescriptor);
    return true;
#endif
}

bool SingleInstance::forwardToRunning(const QStringList& arguments, const QString& workingFolder,
                                      int timeoutMs)
{
    if (m_name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!trusted(socket.socketDescriptor())) {
        qCWarning(lcShell) << "the process on the instance socket runs as another user; not handing it the launch";
        return false;
    }
    const QJsonObject message{{QStringLiteral("args"), QJsonArray::fromStringList(arguments)},
                              {QStringLiteral("cwd"), workingFolder}};
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running process answers once it has taken the launch, so this process does not
    // end before the message arrived.
    while (socket.bytesAvailable() < kAck.size()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.read(kAck.size()) == kAck;
}

bool SingleInstance::listen()
{
    if (m_name.isEmpty()) {
        m_error = QStringLiteral("no private runtime folder for the instance socket");
        return false;
    }
    // With access restricted to this user, Qt binds a fresh socket and renames it over
    // the name, which would silently take the name from a running process: ask first
    // whether somebody answers. A socket file left by a crashed process answers nobody
    // and is replaced.
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(500)) {
            m_error = QStringLiteral("another process is running");
            return false;
        }
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        QLocalServer::removeServer(m_name);
        if (!m_server->listen(m_name)) {
            m_error = m_server->errorString();
            return false;
        }
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!trusted(socket->socketDescriptor())) {
            qCWarning(lcShell) << "refused a launch message from another user";
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessage)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxMessage);
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (!doc.isObject()) {
                qCWarning(lcShell) << "ignored a malformed launch message";
                socket->abort();
                return;
            }
            QStringList arguments;
            for (const auto& v : doc.object().value(QStringLiteral("args")).toArray())
                arguments << v.toString();
            socket->write(kAck);
            socket->flush();
            emit launched(arguments, doc.object().value(QStringLiteral("cwd")).toString());
        });
    }
}

} // namespace kelu::shell

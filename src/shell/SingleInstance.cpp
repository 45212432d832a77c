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

namespace kelu::shell
{

namespace
{
// A launch message is small; anything bigger is not from us.
constexpr qint64 kMaxMessage = 1 << 20;
const QByteArray kAck = "ok\n";
} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultName()
{
    const QByteArray home = QDir::homePath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("%1-%2").arg(QString::fromLatin1(build::kAppId), QString::fromLatin1(hash));
}

bool SingleInstance::forwardToRunning(const QStringList& arguments, const QString& workingFolder,
                                      int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs))
        return false;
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

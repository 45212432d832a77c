#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace kelu::shell
{

// One running process per user: the first launch listens on a local socket named after
// the application identifier and the user's home folder; a later launch hands its
// arguments and working folder to it and ends. On Unix the socket lies in the user's
// runtime folder (mode 0700), and both ends check that the other runs as the same user:
// the arguments may carry a sign-in code, and a socket in a shared folder could be
// anybody's.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `trustedUser` is the user id a peer must run as; by default this process's.
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    SingleInstance(QString name, unsigned trustedUser, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket for this application and user: a path in the runtime folder on Unix, a
    // pipe name on Windows; empty when there is no private runtime folder.
    static QString defaultName();

    // Tries to pass the launch to a running process. True when one took it.
    bool forwardToRunning(const QStringList& arguments, const QString& workingFolder, int timeoutMs = 3000);

    // Becomes the running process. False (with a reason in errorString) when another
    // process holds the name.
    bool listen();
    QString errorString() const { return m_error; }

signals:
    void launched(const QStringList& arguments, const QString& workingFolder);

private:
    void accept();

    bool trusted(qintptr socketDescriptor) const;

    QString m_name;
    unsigned m_trustedUser;
    QString m_error;
    QLocalServer* m_server = nullptr;
};

} // namespace kelu::shell

#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace kelu::shell
{

// One running process per user: the first launch listens on a local socket named after
// the application identifier and the user's home folder; a later launch hands its
// arguments and working folder to it and ends.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket name for this application and user.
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

    QString m_name;
    QString m_error;
    QLocalServer* m_server = nullptr;
};

} // namespace kelu::shell

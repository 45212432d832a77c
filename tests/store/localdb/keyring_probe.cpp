// One process start of the local database against the real Secret Service. The script
// keyring_restart.sh runs it several times in one keyring session, each run being a new
// process that finds only what earlier runs left in the keyring and on disk.
//
//   keyring_probe write       stores rows, outbox, cursor, owner and a refresh token
//   keyring_probe read        expects exactly what `write` stored
//   keyring_probe forget-key  deletes the database key, then expects an empty database
//   keyring_probe empty       expects the empty database (under the key made since)
//
// Exit code 0 when everything was as expected; otherwise the differences on stderr.

#include "LocalDbTestSupport.h"
#include "kelu/buildconfig.h"
#include "store/credentials/KeychainCredentialStore.h"
#include "store/credentials/RefreshTokenSecrets.h"
#include "store/localdb/LocalDbService.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTextStream>

using namespace kelu::store;
using kelu::services::WriteError;
using kelu::test::asJson;
using kelu::test::jsonArray;
using kelu::test::jsonObject;

namespace
{

const char kToken[] = "refresh-token-for-the-keyring-test";

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

QString compact(const QJsonValue& v)
{
    return QString::fromUtf8(v.isObject()
                                 ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                 : QJsonDocument(QJsonObject{{"value", v}}).toJson(QJsonDocument::Compact));
}

class Probe
{
public:
    Probe()
        : m_credentials(QString::fromLatin1(kelu::build::kAppId)),
          m_path(LocalDbService::databasePathIn(
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))),
          m_service(m_path, m_credentials), m_secrets(m_credentials)
    {
    }

    LocalDbService& db() { return m_service; }

    // Waits for the write and notes a failure.
    void expectWritten(const QString& what, QCoro::Task<WriteError> task)
    {
        const WriteError error = QCoro::waitFor(std::move(task));
        if (error)
            fail(what + QStringLiteral(" failed: ") + *error);
    }

    // What the database loads, as JSON; null when the load failed.
    QJsonValue load()
    {
        const auto loaded = QCoro::waitFor(m_service.load());
        if (!loaded) {
            fail(QStringLiteral("load failed"));
            return QJsonValue();
        }
        return asJson(*loaded);
    }

    void setToken(const QString& token)
    {
        const auto set = QCoro::waitFor(m_secrets.authTokenSet(token));
        if (!set.ok())
            fail(QStringLiteral("storing the token failed: ") + set.error());
    }

    // The stored token as JSON (null for none), or null after noting a failure.
    QJsonValue token()
    {
        const auto got = QCoro::waitFor(m_secrets.authTokenGet());
        if (!got.ok()) {
            fail(QStringLiteral("reading the token failed: ") + got.error());
            return QJsonValue();
        }
        return got.value() ? QJsonValue(*got.value()) : QJsonValue();
    }

    void expectEqual(const QString& what, const QJsonValue& actual, const QJsonValue& expected)
    {
        if (actual != expected)
            fail(what + QStringLiteral(": got ") + compact(actual) + QStringLiteral(", expected ") +
                 compact(expected));
    }

    void expectEncryptedFile()
    {
        QFile f(m_path);
        if (!f.open(QIODevice::ReadOnly))
            fail(QStringLiteral("no database file at ") + m_path);
        else if (f.read(16) == QByteArray("SQLite format 3\0", 16))
            fail(QStringLiteral("database file is not encrypted"));
    }

    CredentialStore& credentials() { return m_credentials; }
    void fail(const QString& text)
    {
        err() << "keyring_probe: " << text << Qt::endl;
        m_failed = true;
    }
    int exitCode() const { return m_failed ? 1 : 0; }

private:
    KeychainCredentialStore m_credentials;
    QString m_path;
    LocalDbService m_service;
    RefreshTokenSecrets m_secrets;
    bool m_failed = false;
};

const QJsonObject kStored = jsonObject(R"({
    "rows": {"tasks": [{"id": "t1", "title": "Angebot schreiben"}, {"id": "t2", "title": "Rückruf"}]},
    "outbox": [{"op": "update", "table": "tasks", "id": "t1"}],
    "cursor": 4711,
    "userId": "user-1"})");

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Probe probe;

    if (mode == u"write") {
        probe.expectWritten(QStringLiteral("reset"), probe.db().reset(QStringLiteral("user-1")));
        probe.expectWritten(
            QStringLiteral("saveRows"),
            probe.db().saveRows(QStringLiteral("tasks"), jsonArray(R"([{"id": "t2", "title": "Rückruf"},
                                                              {"id": "t1", "title": "Angebot schreiben"}])")));
        probe.expectWritten(
            QStringLiteral("saveOutbox"),
            probe.db().saveOutbox(jsonArray(R"([{"op": "update", "table": "tasks", "id": "t1"}])")));
        probe.expectWritten(QStringLiteral("setCursor"), probe.db().setCursor(4711));
        probe.setToken(QString::fromLatin1(kToken));
        probe.expectEqual(QStringLiteral("load after write"), probe.load(), kStored);
    } else if (mode == u"read") {
        probe.expectEncryptedFile();
        probe.expectEqual(QStringLiteral("load"), probe.load(), kStored);
        probe.expectEqual(QStringLiteral("token"), probe.token(), QString::fromLatin1(kToken));
    } else if (mode == u"forget-key") {
        const auto removed = QCoro::waitFor(probe.credentials().remove(QStringLiteral("local-db-key")));
        if (!removed.ok())
            probe.fail(QStringLiteral("removing the key: ") + removed.error);
        probe.expectEqual(QStringLiteral("load without key"), probe.load(), kelu::test::kEmptyLoad);
        probe.expectEncryptedFile();
        // The refresh token is a separate entry and stays.
        probe.expectEqual(QStringLiteral("token"), probe.token(), QString::fromLatin1(kToken));
    } else if (mode == u"empty") {
        probe.expectEqual(QStringLiteral("load"), probe.load(), kelu::test::kEmptyLoad);
    } else {
        probe.fail(QStringLiteral("usage: keyring_probe write|read|forget-key|empty"));
    }
    return probe.exitCode();
}

/*
 * Starts the backend binary as a child process and checks what a calling script would see: exit
 * codes, the two output streams and the configuration file on disk. The tests begin by having the
 * binary's own init-config command write the file, and later commands read it from the same path,
 * so that step must come first. Each test has its own temporary directory, which keeps one test's
 * configuration out of the next. The fixture holds on to the processes it starts and ends those
 * still running when the test is over.
 */
#include "backend/gateway/GatewayPrinters.h"
#include "support/BackendFixture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kelu::test::spinUntil;

namespace
{

// The program as scripts start it: a separate process, configured by file and environment.
class ProgramTest : public ::testing::Test
{
protected:
    // Returns a borrowed pointer: the fixture owns the process and deletes it with the test. An
    // empty port leaves the inherited environment as it is instead of setting the variable to an
    // empty text.
    QProcess* program(const QStringList& arguments, const QByteArray& port = {})
    {
        auto* process = new QProcess;
        // Ownership is taken before the start, so the destructor also covers a process whose test
        // stops early at a failed assertion.
        m_processes.emplace_back(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!port.isEmpty())
            environment.insert(QStringLiteral("KELU_BACKEND_PORT"), QString::fromLatin1(port));
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(KELU_BACKEND_BINARY), arguments);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Gives the exit code, or -1 when the process crashed. The collected output is all of standard
    // output followed by all of standard error, so it does not show how the two were interleaved,
    // and each run replaces the output of the one before.
    int runToEnd(const QStringList& arguments)
    {
        QProcess* process = program(arguments);
        EXPECT_TRUE(process->waitForFinished(30000));
        m_output = process->readAllStandardOutput() + process->readAllStandardError();
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

    // The temporary directory starts out without a "state" folder and no test creates one, so
    // init-config has to make the parent directory itself.
    QString configPath() const { return m_dir.filePath(QStringLiteral("state/config.json")); }

    int initConfig(const QByteArray& conninfo)
    {
        return runToEnd({QStringLiteral("init-config"), QStringLiteral("--config"), configPath(),
                         QStringLiteral("--conninfo"), QString::fromUtf8(conninfo),
                         QStringLiteral("--public-url"), QStringLiteral("http://127.0.0.1:54321"),
                         QStringLiteral("--mail-dir"), m_dir.filePath(QStringLiteral("mail"))});
    }

    // A file that cannot be opened reads as empty bytes. These parse to an empty JSON object, so
    // the caller's comparisons fail instead of the helper.
    QByteArray configBytes() const
    {
        QFile file(configPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Listening on port 0 lets the system pick an unused port. The probe closes on return, which
    // releases the number for the gateway to bind.
    static QByteArray freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return QByteArray::number(probe.serverPort());
    }

    // Runs before the members are destroyed, so the children have ended by the time their QProcess
    // objects and the temporary directory go away. Waiting after the kill matters because kill
    // only sends the signal.
    ~ProgramTest() override
    {
        for (auto& process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    QTemporaryDir m_dir;
    QByteArray m_output;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

TEST_F(ProgramTest, InitConfigCreatesAPrivateConfigurationOnceAndNeverPrintsItsSecret)
{
    ASSERT_EQ(initConfig("host=/tmp dbname=kelu user=kelu_gateway"), 0) << m_output.toStdString();
    const QByteArray first = configBytes();
    const QJsonObject json = QJsonDocument::fromJson(first).object();
    EXPECT_EQ(json.value("conninfo").toString(), QStringLiteral("host=/tmp dbname=kelu user=kelu_gateway"));
    EXPECT_EQ(json.value("mailDir").toString(), m_dir.filePath(QStringLiteral("mail")));
    // Masks out the owner's bits and expects nothing left: mode 0600 gives an empty set, while
    // 0640 would leave ReadGroup and fail.
    EXPECT_EQ(QFile::permissions(configPath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_FALSE(m_output.contains(json.value("jwtSecret").toString().toUtf8()));

    // A second run with another connection text still succeeds but must leave the file byte for
    // byte the same, so a setup script can be repeated without replacing the secret.
    ASSERT_EQ(initConfig("host=/elsewhere"), 0);
    EXPECT_EQ(configBytes(), first);

    EXPECT_NE(runToEnd({QStringLiteral("init-config"), QStringLiteral("--config"),
                        m_dir.filePath(QStringLiteral("other.json"))}),
              0);               // nothing to connect to
    EXPECT_NE(runToEnd({}), 0); // no configuration named
}

TEST_F(ProgramTest, PublishableKeyPrintsTheKeyOfAnAcceptedConfigurationOnly)
{
    ASSERT_EQ(initConfig("host=/tmp dbname=kelu user=kelu_gateway"), 0) << m_output.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(configBytes()).object();
    const QByteArray key = json.value("publishableKey").toString().toUtf8();
    ASSERT_FALSE(key.isEmpty());

    struct Printed {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // Keeps the two streams apart, unlike runToEnd, because the key must arrive on standard output
    // with nothing beside it. After a crash the exit code stays at its initial -1, which matches
    // neither expected value.
    const auto printKey = [this](const QString& config) {
        QProcess* printer = program({QStringLiteral("publishable-key"), QStringLiteral("--config"), config});
        Printed printed;
        EXPECT_TRUE(printer->waitForFinished(30000));
        if (printer->exitStatus() == QProcess::NormalExit)
            printed.exitCode = printer->exitCode();
        printed.out = printer->readAllStandardOutput();
        printed.err = printer->readAllStandardError();
        return printed;
    };

    const Printed accepted = printKey(configPath());
    EXPECT_EQ(accepted.exitCode, 0);
    EXPECT_EQ(accepted.out, key + "\n"); // the key alone, as $(…) takes it
    EXPECT_EQ(accepted.err, QByteArray());

    // A configuration the gateway would refuse to start with gives no key, and says why.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QJsonObject withoutKey = json;
    withoutKey.remove(QStringLiteral("publishableKey"));
    // Each row departs from the accepted configuration in one respect, so the reason it expects
    // can be traced to that single change.
    const struct {
        const char* name;
        QByteArray contents; // empty: no file at all
        QFileDevice::Permissions permissions;
        QByteArray reason;
    } refused[] = {
        {"no file", {}, ownerOnly, "cannot read"},
        {"others may read it", configBytes(), ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther,
         "chmod 600"},
        {"key missing", QJsonDocument(withoutKey).toJson(), ownerOnly, "publishableKey is missing"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the file name, for example "key missing" becomes
        // key-missing.json, so no case reads another's file.
        const QString file =
            m_dir.filePath(QString::fromLatin1(c.name).replace(u' ', u'-') + QStringLiteral(".json"));
        if (!c.contents.isEmpty()) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(c.contents);
            out.close();
            // Sets the mode explicitly, since a new file's mode otherwise depends on the umask.
            // The "key missing" row needs owner-only access to be refused for its contents and not
            // for its permissions.
            ASSERT_TRUE(out.setPermissions(c.permissions));
        }
        const Printed printed = printKey(file);
        EXPECT_EQ(printed.exitCode, 1);
        EXPECT_EQ(printed.out, QByteArray());
        EXPECT_TRUE(printed.err.contains(c.reason)) << printed.err.toStdString();
        EXPECT_FALSE(printed.err.contains(key));
    }
}

TEST_F(ProgramTest, ServesOnTheConfiguredPortUntilTerminated)
{
    kelu::test::TestDatabase database;
    ASSERT_TRUE(database.ok()) << database.error().toStdString();
    ASSERT_EQ(initConfig(database.conninfo()), 0) << m_output.toStdString();
    const QByteArray secret =
        QJsonDocument::fromJson(configBytes()).object().value("jwtSecret").toString().toUtf8();

    const QByteArray port = freePort();
    QProcess* gateway = program({QStringLiteral("--config"), configPath()}, port);
    QByteArray output;
    const QByteArray announcement = "kelu-backend listening on http://127.0.0.1:" + port + "\n";
    // The wait also ends when the process exits, so a failed start is reported at once instead of
    // after 30 seconds. The assertion that follows tells the two outcomes apart.
    ASSERT_TRUE(spinUntil(
        [&] {
            // Output may arrive in pieces, so it is accumulated until the whole announcement line
            // is there.
            output += gateway->readAllStandardOutput();
            return output.contains(announcement) || gateway->state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_TRUE(output.contains(announcement))
        << output.toStdString() << gateway->readAllStandardError().toStdString();

    QNetworkAccessManager network;
    QNetworkReply* health = network.get(QNetworkRequest(QUrl("http://127.0.0.1:" + port + "/health")));
    ASSERT_TRUE(spinUntil([health] { return health->isFinished(); }));
    EXPECT_EQ(health->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    delete health;

    gateway->terminate(); // SIGTERM
    ASSERT_TRUE(gateway->waitForFinished(10000));
    EXPECT_EQ(gateway->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gateway->exitCode(), 0);
    EXPECT_FALSE((output + gateway->readAllStandardError()).contains(secret));
}

TEST_F(ProgramTest, ExitsWithAReasonWhenItCannotListen)
{
    kelu::test::TestDatabase database;
    ASSERT_TRUE(database.ok()) << database.error().toStdString();
    ASSERT_EQ(initConfig(database.conninfo()), 0);
    // Stays open for the rest of the test, so the loopback port handed to the gateway is certainly
    // taken.
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));

    QProcess* gateway =
        program({QStringLiteral("--config"), configPath()}, QByteArray::number(occupant.serverPort()));
    ASSERT_TRUE(gateway->waitForFinished(30000));
    EXPECT_EQ(gateway->exitCode(), 1);
    EXPECT_TRUE(gateway->readAllStandardError().contains("listen"));
}

TEST_F(ProgramTest, RefusesTheDevelopmentMailboxOnAnAddressOthersReach)
{
    kelu::test::TestDatabase database;
    ASSERT_TRUE(database.ok()) << database.error().toStdString();
    ASSERT_EQ(initConfig(database.conninfo()), 0);
    QJsonObject config = QJsonDocument::fromJson(configBytes()).object();
    config.insert("host", "0.0.0.0");
    {
        // The inner scope closes the file, which flushes it before the gateway starts reading.
        // Truncating the existing file keeps the permissions that init-config gave it.
        QFile out(configPath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(config).toJson());
    }
    QProcess* gateway = program({QStringLiteral("--config"), configPath(), QStringLiteral("--dev-mailbox")},
                                freePort());
    ASSERT_TRUE(gateway->waitForFinished(30000));
    EXPECT_EQ(gateway->exitCode(), 1);
    EXPECT_TRUE(gateway->readAllStandardError().contains("only allowed on a loopback address"));
}

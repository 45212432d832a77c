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
    QProcess* program(const QStringList& arguments, const QByteArray& port = {})
    {
        auto* process = new QProcess;
        m_processes.emplace_back(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!port.isEmpty())
            environment.insert(QStringLiteral("KELU_BACKEND_PORT"), QString::fromLatin1(port));
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(KELU_BACKEND_BINARY), arguments);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    int runToEnd(const QStringList& arguments)
    {
        QProcess* process = program(arguments);
        EXPECT_TRUE(process->waitForFinished(30000));
        m_output = process->readAllStandardOutput() + process->readAllStandardError();
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

    QString configPath() const { return m_dir.filePath(QStringLiteral("state/config.json")); }

    int initConfig(const QByteArray& conninfo)
    {
        return runToEnd({QStringLiteral("init-config"), QStringLiteral("--config"), configPath(),
                         QStringLiteral("--conninfo"), QString::fromUtf8(conninfo),
                         QStringLiteral("--public-url"), QStringLiteral("http://127.0.0.1:54321"),
                         QStringLiteral("--mail-dir"), m_dir.filePath(QStringLiteral("mail"))});
    }

    QByteArray configBytes() const
    {
        QFile file(configPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QByteArray freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return QByteArray::number(probe.serverPort());
    }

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
    EXPECT_EQ(QFile::permissions(configPath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                  QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_FALSE(m_output.contains(json.value("jwtSecret").toString().toUtf8()));

    ASSERT_EQ(initConfig("host=/elsewhere"), 0);
    EXPECT_EQ(configBytes(), first);

    EXPECT_NE(runToEnd({QStringLiteral("init-config"), QStringLiteral("--config"),
                        m_dir.filePath(QStringLiteral("other.json"))}),
              0);               // nothing to connect to
    EXPECT_NE(runToEnd({}), 0); // no configuration named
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
    ASSERT_TRUE(spinUntil(
        [&] {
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
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));

    QProcess* gateway =
        program({QStringLiteral("--config"), configPath()}, QByteArray::number(occupant.serverPort()));
    ASSERT_TRUE(gateway->waitForFinished(30000));
    EXPECT_EQ(gateway->exitCode(), 1);
    EXPECT_TRUE(gateway->readAllStandardError().contains("listen"));
}

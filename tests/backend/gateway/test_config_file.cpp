/*
 * Writes gateway configuration files into a temporary directory, reads them back with
 * readConfigFile and checks either the resulting GatewayConfig or the refusal text. A test starts
 * from create(), which lets createConfigFile produce a valid file; some tests then alter that file
 * through jsonOf and write, change its permissions or set an environment variable before reading.
 * readConfigFile returns a variant, so a test first checks which alternative it holds and then
 * takes the value. The file must stay closed to other users, otherwise reading stops at the
 * permission check before the settings under test matter.
 */
#include "app/ConfigFile.h"

#include "backend/gateway/GatewayPrinters.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelu::backend;

namespace
{

// googletest builds a new fixture object for each test, so each one works in its own empty
// directory and the default name config.json cannot clash between tests.
class ConfigFileTest : public ::testing::Test
{
protected:
    QString path(const QString& name = QStringLiteral("config.json")) const { return m_dir.filePath(name); }

    // Returns the path of a freshly created file. It can be called twice in one test only with
    // different names, because an existing file is kept and the check on created would then fail.
    QString create(const QString& name = QStringLiteral("config.json"))
    {
        InitialConfig initial;
        initial.conninfo = "host=/run/pg dbname=kelu user=kelu_gateway";
        initial.publicUrl = QStringLiteral("http://127.0.0.1:54321");
        initial.mailDir = m_dir.filePath(QStringLiteral("mail"));
        // Starts as false so that the later check proves createConfigFile set it. The error text
        // on the next check is dereferenced only when that check fails, which is when the optional
        // holds a value.
        bool created = false;
        const std::optional<QString> error = createConfigFile(path(name), initial, &created);
        EXPECT_FALSE(error) << error->toStdString();
        EXPECT_TRUE(created);
        return path(name);
    }

    // Uses EXPECT rather than ASSERT because a fatal assertion needs a function returning void. If
    // the file cannot be opened, the result is an empty object and the test goes on.
    static QJsonObject jsonOf(const QString& file)
    {
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(in.readAll()).object();
    }

    // Replaces the whole file. A failed ASSERT here leaves only this helper, not the calling test.
    void write(const QString& file, const QJsonObject& json)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(json).toJson());
        out.close();
        // readConfigFile refuses a file that others can read, and a newly made file gets its mode
        // from the process umask. Setting owner read and write explicitly keeps that refusal from
        // hiding the one a test is after.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // Removes the directory and its files when the fixture object is destroyed.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ConfigFileTest, FirstStartWritesFreshSecretsReadableOnlyByTheOwner)
{
    const QString file = create();
    // QFile::permissions also reports separate flags for the current user, such as ReadUser. The
    // mask keeps just the nine owner, group and other bits, so the comparison amounts to mode
    // 0600.
    const QFileDevice::Permissions modeBits =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
        QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
        QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(file) & modeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const std::variant<GatewayConfig, QString> read = readConfigFile(file);
    // The failure message may call std::get<QString> without risk of throwing, since it is
    // evaluated only when the variant does not hold a GatewayConfig.
    ASSERT_TRUE(std::holds_alternative<GatewayConfig>(read)) << std::get<QString>(read).toStdString();
    const GatewayConfig& config = std::get<GatewayConfig>(read);
    EXPECT_EQ(config.conninfo, "host=/run/pg dbname=kelu user=kelu_gateway");
    EXPECT_EQ(config.publicUrl, QStringLiteral("http://127.0.0.1:54321"));
    EXPECT_EQ(config.mailDir, m_dir.filePath(QStringLiteral("mail")));
    // create() sets no port itself; the value read must agree with the 54321 in the public URL.
    EXPECT_EQ(config.port, 54321);
    EXPECT_EQ(config.jwtSecret.size(), 32);
    // The prefix sb_publishable_ has 15 characters and 31 random ones follow: 15 + 31 = 46. The
    // pattern below also restricts those 31 to the URL-safe base64 alphabet.
    EXPECT_EQ(config.publishableKey.size(), 46);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^sb_publishable_[A-Za-z0-9_-]{31}$"))
                    .match(config.publishableKey)
                    .hasMatch())
        << config.publishableKey.toStdString();

    // Another installation gets other secrets.
    const GatewayConfig other = std::get<GatewayConfig>(readConfigFile(create(QStringLiteral("other.json"))));
    EXPECT_NE(other.jwtSecret, config.jwtSecret);
    EXPECT_NE(other.publishableKey, config.publishableKey);
}

TEST_F(ConfigFileTest, AnExistingConfigurationIsKept)
{
    const QString file = create();
    const QJsonObject before = jsonOf(file);
    // Starts as true, the opposite of the expected result, so the check fails if the call leaves
    // the flag untouched. Finding an existing file is not an error: the returned optional is
    // empty.
    bool created = true;
    EXPECT_FALSE(createConfigFile(file, InitialConfig{"host=elsewhere", {}, {}}, &created));
    EXPECT_FALSE(created);
    EXPECT_EQ(jsonOf(file), before);
}

TEST_F(ConfigFileTest, ThePortFromTheEnvironmentWins)
{
    const QString file = create();
    qputenv("KELU_BACKEND_PORT", "40123");
    const std::variant<GatewayConfig, QString> read = readConfigFile(file);
    // The variable belongs to the whole process. It is removed before the first ASSERT, because an
    // early return would otherwise leave port 40123 in force for later tests.
    qunsetenv("KELU_BACKEND_PORT");
    ASSERT_TRUE(std::holds_alternative<GatewayConfig>(read));
    EXPECT_EQ(std::get<GatewayConfig>(read).port, 40123);
    // Links handed to clients (mail, redirects) point at the port actually used.
    EXPECT_EQ(std::get<GatewayConfig>(read).publicUrl, QStringLiteral("http://127.0.0.1:40123"));
}

TEST_F(ConfigFileTest, TheLimitsComeFromTheFileOrTheirDefaults)
{
    const QString file = create();
    const std::variant<GatewayConfig, QString> defaults = readConfigFile(file);
    ASSERT_TRUE(std::holds_alternative<GatewayConfig>(defaults));
    // A default-constructed GatewayConfig supplies the expected values, so changing a default does
    // not require editing this test.
    const GatewayConfig builtIn;
    EXPECT_EQ(std::get<GatewayConfig>(defaults).maxSmallBodyBytes, builtIn.maxSmallBodyBytes);
    EXPECT_EQ(std::get<GatewayConfig>(defaults).maxConnections, builtIn.maxConnections);

    QJsonObject json = jsonOf(file);
    // The two body limits have to be consistent with each other: 4096 is below 8388608, whereas a
    // small limit above the large one is refused.
    json.insert(QStringLiteral("maxBodyBytes"), 8 * 1024 * 1024);
    json.insert(QStringLiteral("maxSmallBodyBytes"), 4096);
    json.insert(QStringLiteral("maxConnections"), 100);
    json.insert(QStringLiteral("maxConnectionsPerAddress"), 10);
    json.insert(QStringLiteral("maxRealtimeSocketsPerUser"), 3);
    write(file, json);
    const std::variant<GatewayConfig, QString> read = readConfigFile(file);
    ASSERT_TRUE(std::holds_alternative<GatewayConfig>(read)) << std::get<QString>(read).toStdString();
    const GatewayConfig& config = std::get<GatewayConfig>(read);
    EXPECT_EQ(config.maxBodyBytes, 8 * 1024 * 1024);
    EXPECT_EQ(config.maxSmallBodyBytes, 4096);
    EXPECT_EQ(config.maxConnections, 100);
    EXPECT_EQ(config.maxConnectionsPerAddress, 10);
    EXPECT_EQ(config.maxRealtimeSocketsPerUser, 3);
}

TEST_F(ConfigFileTest, RefusesAFileOthersCanRead)
{
    const QString file = create();
    // Adds a single bit to the existing mode, so reading by others is the sole reason for the
    // refusal.
    QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ReadOther);
    const std::variant<GatewayConfig, QString> read = readConfigFile(file);
    ASSERT_TRUE(std::holds_alternative<QString>(read));
    EXPECT_TRUE(std::get<QString>(read).contains(QStringLiteral("chmod 600")));
}

TEST_F(ConfigFileTest, RefusesBrokenSettingsWithoutQuotingTheSecret)
{
    const QJsonObject valid = jsonOf(create());
    // This is the base64 text as stored in the file, the form in which an error message could
    // repeat it.
    const QString secret = valid.value("jwtSecret").toString();
    struct Case {
        const char* name;
        const char* key;
        QJsonValue value; // undefined removes the key
    };
    // Each entry breaks one setting. The short secret is valid base64 but decodes to 16 bytes,
    // half of what a fresh file holds, so checking the encoding alone would not catch it. The
    // token lifetimes 3601 and 59 lie one second outside the span from a minute to an hour, and
    // 1.5 is a JSON number that is not a whole count.
    const Case cases[] = {
        {"no conninfo", "conninfo", QJsonValue::Undefined},
        {"short secret", "jwtSecret", QString::fromLatin1(QByteArray(16, 'k').toBase64())},
        {"secret not base64", "jwtSecret", QStringLiteral("%%%not base64%%%")},
        {"no publishable key", "publishableKey", QJsonValue::Undefined},
        {"port out of range", "port", 70000},
        {"port not a number", "port", QStringLiteral("http")},
        {"host not an address", "host", QStringLiteral("localhost; rm -rf")},
        {"pool of none", "poolSize", 0},
        {"access tokens for longer than an hour", "accessTokenSeconds", 3601},
        {"access tokens for less than a minute", "accessTokenSeconds", 59},
        {"no connections", "maxConnections", 0},
        {"part of a socket", "maxRealtimeSocketsPerUser", 1.5},
        {"small bodies larger than large ones", "maxSmallBodyBytes", 64.0 * 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from the valid object, so a change made for one case does not carry over
        // and cause the refusal of the next.
        QJsonObject broken = valid;
        if (c.value.isUndefined())
            broken.remove(QLatin1String(c.key));
        else
            broken.insert(QLatin1String(c.key), c.value);
        write(path(), broken);
        const std::variant<GatewayConfig, QString> read = readConfigFile(path());
        ASSERT_TRUE(std::holds_alternative<QString>(read));
        EXPECT_FALSE(std::get<QString>(read).contains(secret));
    }
}

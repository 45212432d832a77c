/*
 * Turns the JSON configuration into a checked GatewayConfig, and writes the first such file with
 * fresh keys. Reading goes field by field and stops at the first bad one, answering an error text
 * in place of a config. Later steps lean on earlier ones: the public address needs the final port,
 * and the small body limit is measured against the large one. The writer keeps to what the reader
 * demands, namely owner-only permissions and a base64 secret of at least kSecretBytes bytes.
 */
#include "app/ConfigFile.h"

#include "auth/Crypto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

namespace kelu::backend
{

namespace
{

// Both the size of a new secret and the least the reader accepts, so raising it also refuses files
// created with the old size.
constexpr int kSecretBytes = 32;
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

std::optional<quint16> portFrom(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested first so that the cast to int cannot overflow. The round trip then
    // rejects fractions: 80.5 becomes 80, which differs. 0 is allowed and leaves the choice of
    // port to the system.
    if (number < 0 || number > 65535 || number != double(int(number)))
        return std::nullopt;
    return quint16(number);
}

std::optional<quint16> portFrom(const QString& text)
{
    bool ok = false;
    const uint number = text.toUInt(&ok);
    // toUInt() fails on empty text, a minus sign or trailing letters. "70000" does parse and is
    // stopped by the limit; the cast below would wrap it to 4464.
    if (!ok || number > 65535)
        return std::nullopt;
    return quint16(number);
}

} // namespace

QByteArray generateJwtSecret()
{
    return crypto::randomBytes(kSecretBytes);
}

QString generatePublishableKey()
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    // The array ends in a NUL, hence the minus one. The mask below yields 0 to 63, so a shorter
    // alphabet would be read past its symbols. A byte of 200 gives 8 and picks 'I'.
    static_assert(sizeof(alphabet) - 1 == 64);
    QString key = QStringLiteral("sb_publishable_");
    // 64 symbols: six bits of each random byte pick one without bias.
    for (char byte : crypto::randomBytes(31))
        key += QLatin1Char(alphabet[static_cast<unsigned char>(byte) & 63]);
    return key;
}

std::variant<GatewayConfig, QString> readConfigFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    // Mode 0640 sets ReadGroup and is refused before the contents are read; 0600 has none of these
    // bits.
    if (file.permissions() &
        (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther))
        return QStringLiteral(
                   "%1 holds the signing secret and must be readable only by its owner (chmod 600)")
            .arg(path);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A failed parse leaves a null document, so this one test covers broken JSON as well as a
    // top-level array.
    if (!document.isObject())
        return QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
    const QJsonObject json = document.object();

    GatewayConfig config;
    if (json.contains(u"host")) {
        // setAddress() parses literals and looks nothing up, so a name such as "localhost" is
        // refused.
        if (!config.host.setAddress(json.value(u"host").toString()))
            return QStringLiteral("host must be an IP address");
    }
    if (json.contains(u"port")) {
        const std::optional<quint16> port = portFrom(json.value(u"port"));
        if (!port)
            return QStringLiteral("port must be a number from 0 to 65535");
        config.port = *port;
    }
    // Kept from before the override, to tell below whether publicUrl named the file's own port.
    const quint16 filePort = config.port;
    if (const QString fromEnvironment = qEnvironmentVariable("KELU_BACKEND_PORT");
        !fromEnvironment.isEmpty()) {
        const std::optional<quint16> port = portFrom(fromEnvironment);
        if (!port)
            return QStringLiteral("KELU_BACKEND_PORT must be a number from 0 to 65535");
        config.port = *port;
    }
    config.conninfo = json.value(u"conninfo").toString().toUtf8();
    if (config.conninfo.isEmpty())
        return QStringLiteral("conninfo is missing");
    // toInt() falls back to the default already in config when the value is missing, not a number
    // or fractional, so the range test sees either that default or a whole number from the file.
    config.poolSize = json.value(u"poolSize").toInt(config.poolSize);
    if (config.poolSize < 1 || config.poolSize > 64)
        return QStringLiteral("poolSize must be from 1 to 64");
    config.accessTokenSeconds = json.value(u"accessTokenSeconds").toInt(config.accessTokenSeconds);
    if (config.accessTokenSeconds < 60 || config.accessTokenSeconds > 3600)
        return QStringLiteral("accessTokenSeconds must be from 60 to 3600");
    config.publicUrl = json.value(u"publicUrl").toString();
    // Has to come after the environment override, since the address built here carries the final
    // port.
    if (config.publicUrl.isEmpty()) {
        config.publicUrl = QStringLiteral("http://%1:%2").arg(config.host.toString()).arg(config.port);
    } else if (config.port != filePort) {
        // The address clients are given follows a port moved by the environment, unless it
        // names another port on purpose (a proxy in front).
        QUrl url(config.publicUrl);
        if (url.port() == filePort) {
            url.setPort(config.port);
            config.publicUrl = url.toString();
        }
    }
    if (json.contains(u"maxBodyBytes")) {
        config.maxBodyBytes = qint64(json.value(u"maxBodyBytes").toDouble());
        if (config.maxBodyBytes < 1024)
            return QStringLiteral("maxBodyBytes must be at least 1024");
    }
    if (json.contains(u"maxSmallBodyBytes")) {
        config.maxSmallBodyBytes = qint64(json.value(u"maxSmallBodyBytes").toDouble());
        // Needs maxBodyBytes to be settled already. The check runs when the key is present: a file
        // that lowers maxBodyBytes to 8192 and leaves this key out keeps the 16384 default here,
        // which Gateway's limits() allows for.
        if (config.maxSmallBodyBytes < 1024 || config.maxSmallBodyBytes > config.maxBodyBytes)
            return QStringLiteral("maxSmallBodyBytes must be from 1024 to maxBodyBytes");
    }
    // Each key is paired with the field it fills, so another whole-number limit with the same
    // range needs just a row here. A key left out keeps its default.
    const std::pair<QStringView, int*> counts[] = {
        {u"maxConnections", &config.maxConnections},
        {u"maxConnectionsPerAddress", &config.maxConnectionsPerAddress},
        {u"maxRealtimeSocketsPerUser", &config.maxRealtimeSocketsPerUser},
    };
    for (const auto& [key, value] : counts) {
        if (!json.contains(key))
            continue;
        const double number = json.value(key).toDouble();
        if (number < 1 || number > 1000000 || number != double(int(number)))
            return QStringLiteral("%1 must be a whole number from 1 to 1000000").arg(key);
        *value = int(number);
    }
    config.mailDir = json.value(u"mailDir").toString();
    config.smtpUrl = json.value(u"smtpUrl").toString();
    config.smtpUser = json.value(u"smtpUser").toString();
    config.smtpPassword = json.value(u"smtpPassword").toString();
    config.mailFrom = json.value(u"mailFrom").toString();
    if (!config.smtpUrl.isEmpty()) {
        const QUrl smtp(config.smtpUrl, QUrl::StrictMode);
        // Credentials inside the address are refused so that the password has one place,
        // smtpPassword.
        if (!smtp.isValid() || (smtp.scheme() != u"smtp" && smtp.scheme() != u"smtps") || smtp.host().isEmpty() ||
            !smtp.userInfo().isEmpty())
            return QStringLiteral("smtpUrl must be an smtp:// or smtps:// address without credentials "
                                  "(those go in smtpUser and smtpPassword)");
        if (config.mailFrom.isEmpty())
            return QStringLiteral("mailFrom is needed with smtpUrl");
    }
    if (json.contains(u"inviteDailyLimit")) {
        const double number = json.value(u"inviteDailyLimit").toDouble();
        if (number < 1 || number > 100000 || number != double(int(number)))
            return QStringLiteral("inviteDailyLimit must be a whole number from 1 to 100000");
        config.inviteDailyLimit = int(number);
    }
    config.devMailbox = json.value(u"devMailbox").toBool(false);

    // Aborting on decoding errors makes a stray character fail the check below, where the default
    // would skip it and yield a different key. The decoded bytes are the key, not the base64 text.
    const auto secret = QByteArray::fromBase64Encoding(json.value(u"jwtSecret").toString().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!secret || secret.decoded.size() < kSecretBytes)
        return QStringLiteral("jwtSecret must be at least %1 bytes in base64").arg(kSecretBytes);
    config.jwtSecret = secret.decoded;
    config.publishableKey = json.value(u"publishableKey").toString();
    if (config.publishableKey.isEmpty())
        return QStringLiteral("publishableKey is missing");
    return config;
}

// Answers no error both for a new file and for one that was already there; `created` is what tells
// them apart.
std::optional<QString> createConfigFile(const QString& path, const InitialConfig& initial, bool* created)
{
    if (created)
        *created = false;
    // Comes before the conninfo check, so a repeated start needs no conninfo once the file exists.
    if (QFileInfo::exists(path))
        return std::nullopt;
    if (initial.conninfo.isEmpty())
        return QStringLiteral("a conninfo is needed to create the configuration");
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot create %1").arg(folder);

    GatewayConfig defaults;
    // Keys left out here, such as the body limits and the smtp settings, take the GatewayConfig
    // defaults at each read; those written stay fixed in the file even if a default changes later.
    QJsonObject json{
        {QStringLiteral("host"), defaults.host.toString()},
        {QStringLiteral("port"), int(defaults.port)},
        {QStringLiteral("conninfo"), QString::fromUtf8(initial.conninfo)},
        {QStringLiteral("poolSize"), defaults.poolSize},
        {QStringLiteral("publicUrl"),
         initial.publicUrl.isEmpty()
             ? QStringLiteral("http://%1:%2").arg(defaults.host.toString()).arg(defaults.port)
             : initial.publicUrl},
        {QStringLiteral("mailDir"), initial.mailDir},
        {QStringLiteral("accessTokenSeconds"), defaults.accessTokenSeconds},
        {QStringLiteral("jwtSecret"), QString::fromLatin1(generateJwtSecret().toBase64())},
        {QStringLiteral("publishableKey"), generatePublishableKey()},
    };

    // QSaveFile writes to a temporary file and renames it in commit(), so a failure midway leaves
    // no partial configuration at `path`.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    // Narrowed before the first byte is written: the secret is never in a file others may read.
    if (!file.setPermissions(kOwnerOnly)) {
        file.cancelWriting();
        return QStringLiteral("cannot restrict the permissions of %1").arg(path);
    }
    // The result is not looked at here because QSaveFile remembers a write error and makes
    // commit() fail.
    file.write(QJsonDocument(json).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    if (created)
        *created = true;
    return std::nullopt;
}

} // namespace kelu::backend

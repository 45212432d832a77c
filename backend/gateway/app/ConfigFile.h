#pragma once

#include "app/GatewayContext.h"

#include <QString>

#include <optional>
#include <variant>

namespace kelu::backend
{

// What the first start knows about its surroundings; everything else takes its default.
struct InitialConfig {
    QByteArray conninfo;
    QString publicUrl;
    QString mailDir;
};

// Reads the gateway's JSON configuration: host, port, conninfo, poolSize, publicUrl,
// mailDir, the invitation mail's smtpUrl, smtpUser, smtpPassword, mailFrom and
// inviteDailyLimit, devMailbox, accessTokenSeconds (60 to 3600), the limits (maxBodyBytes, maxSmallBodyBytes, maxConnections,
// maxConnectionsPerAddress, maxRealtimeSocketsPerUser; each may be left out for its default)
// and the generated jwtSecret (base64) and publishableKey. The environment variable KELU_BACKEND_PORT overrides the port (and the
// public URL's port when that was the same). The file holds the signing secret, so one
// that others may read is refused. The error text never quotes it.
std::variant<GatewayConfig, QString> readConfigFile(const QString& path);

// Creates the configuration on first start with a fresh signing secret and publishable key,
// readable only by its owner from the moment it exists. An existing file is left alone
// (false in `created`). Answers an error text on failure.
std::optional<QString> createConfigFile(const QString& path, const InitialConfig& initial,
                                        bool* created = nullptr);

// 32 random bytes, the HMAC key of the access tokens.
QByteArray generateJwtSecret();
// "sb_publishable_" and 31 random characters of [A-Za-z0-9_-]: 46 in all.
QString generatePublishableKey();

} // namespace kelu::backend

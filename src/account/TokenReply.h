#pragma once

// The session the auth service hands out after a code exchange, a refresh or a second-factor
// verification, checked before anything of it is used.

#include <QJsonValue>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace kelu::account
{

struct TokenReply {
    QString accessToken;
    QString refreshToken;
    qint64 expiresAtMs = 0; // when the access token runs out, ms since the epoch
    QString userId;         // a UUID
    std::optional<QString> email;

    friend bool operator==(const TokenReply&, const TokenReply&) = default;
};

// Reads `access_token` and `refresh_token` (non-empty texts), `expires_in` (positive whole
// seconds), `expires_at` (optional positive whole seconds since the epoch) and `user` with
// `id` (UUID) and `email` (optional text or null). The expiry is `expires_at` when given,
// else `replyTimeMs` plus `expires_in`. Nothing when any of it does not fit.
std::optional<TokenReply> readTokenReply(const QJsonValue& body, qint64 replyTimeMs);

} // namespace kelu::account

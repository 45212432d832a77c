#pragma once

// The second factors an account has, as the auth service lists them with the user.

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kelu::account
{

struct Factor {
    QString id;
    QString factorType; // "totp" is the kind this program uses
    QString status;     // "verified" or "unverified"
    std::optional<QString> friendlyName;

    friend bool operator==(const Factor&, const Factor&) = default;
};

// The `factors` of a user reply: a list of factors, or none when null or absent. Nothing
// when the reply or any factor has the wrong shape.
std::optional<QList<Factor>> readFactors(const QJsonValue& userReply);

// The first factor that can answer a sign-in: a verified TOTP factor.
std::optional<Factor> verifiedTotp(const QList<Factor>& factors);

} // namespace kelu::account

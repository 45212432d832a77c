#pragma once

#include "auth/Jwt.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <variant>

namespace kelu::backend
{

// The claims a channel acts with, from the access token a client hands over: a valid,
// unexpired token of a signed-in user (role authenticated, with a subject). Otherwise the
// reason, fit to send back (it never repeats the token).
std::variant<QJsonObject, QString> channelClaims(const Jwt& jwt, const QByteArray& token, qint64 nowSeconds);

// Whether claims accepted earlier have run out by now; claims without a usable expiry count
// as run out.
bool claimsExpired(const QJsonObject& claims, qint64 nowSeconds);

// The user the claims speak for.
QString claimsUser(const QJsonObject& claims);

} // namespace kelu::backend

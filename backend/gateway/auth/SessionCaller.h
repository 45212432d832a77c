#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <optional>

namespace kelu::backend
{

// 36 characters: hexadecimal digits in groups of 8-4-4-4-12.
bool isUuid(QStringView text);

// The signed-in caller of an auth endpoint, from the claims of a verified access token.
struct SessionCaller {
    QString userId;
    QString sessionId;

    // Nothing unless the claims name a user and a session by their ids and the authenticated
    // role; tokens signed for other purposes carry no session and cannot act on one.
    static std::optional<SessionCaller> fromClaims(const QJsonObject& claims);
};

} // namespace kelu::backend

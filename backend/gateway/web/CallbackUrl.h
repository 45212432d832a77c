#pragma once

#include "kelu/buildconfig.h"

#include <QString>
#include <QUrl>
#include <QUrlQuery>

namespace kelu::backend
{

// The program's address the sign-in site sends the browser to once a code was verified:
// kelu-widget://auth/callback?code=<authorisation code>. Header-only, so the fuzz target of
// the program's callback reading checks it against exactly what the site sends.
inline QString signInCallbackUrl(const QString& authCode)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(build::kUrlScheme));
    url.setHost(QStringLiteral("auth"));
    url.setPath(QStringLiteral("/callback"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("code"), authCode);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// The program's address the invitation page hands an invitation to:
// kelu-widget://invite?token=<token>.
inline QString inviteDeepLinkUrl(const QString& token)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(build::kUrlScheme));
    url.setHost(QStringLiteral("invite"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), token);
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

} // namespace kelu::backend

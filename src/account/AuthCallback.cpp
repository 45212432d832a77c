/*
 * Takes a deep link apart in two stages: the address must match first, and only then are its query
 * values read. The outcome is a code or an error text, never both, and a game claim is added to
 * either one.
 */
#include "account/AuthCallback.h"

#include "sync/domain/Ids.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace kelu::account
{

namespace
{

// A missing key and an empty value both give an empty string, so callers treat them alike. "%2B"
// decodes to "+", while a literal "+" stays as it is.
QString queryValue(const QUrlQuery& query, const char* key)
{
    return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

bool isCallbackAddress(const QUrl& url, const QString& scheme)
{
    if (!url.isValid() || url.scheme().compare(scheme, Qt::CaseInsensitive) != 0)
        return false;
    if (url.host() != QLatin1String("auth") || url.port() != -1 || !url.userInfo().isEmpty())
        return false;
    const QString path = url.path();
    return path == QLatin1String("/callback") || path == QLatin1String("/callback/");
}

std::optional<GameClaim> readClaim(const QUrlQuery& query)
{
    static const QRegularExpression challengeForm(QStringLiteral("^[0-9a-f]{32}$"));
    GameClaim claim;
    claim.challenge = queryValue(query, "challenge");
    if (!challengeForm.match(claim.challenge).hasMatch())
        return std::nullopt;
    const QString guest = queryValue(query, "guest");
    if (sync::isUuid(guest))
        claim.guest = guest;
    return claim;
}

} // namespace

std::optional<AuthCallback> parseAuthCallback(const QString& address, const QString& scheme)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!isCallbackAddress(url, scheme))
        return std::nullopt;
    const QUrlQuery query(url);

    AuthCallback callback;
    const QString code = queryValue(query, "code");
    if (!code.isEmpty()) {
        callback.code = code;
    } else {
        QStringList parts;
        for (const char* key : {"error_code", "error", "error_description"}) {
            const QString part = queryValue(query, key);
            if (!part.isEmpty())
                parts.append(part);
        }
        if (parts.isEmpty())
            return std::nullopt;
        callback.error = parts.join(QLatin1Char(' '));
    }
    // Read after both branches, so a sign-in that came back with an error still keeps its
    // challenge.
    callback.claim = readClaim(query);
    return callback;
}

} // namespace kelu::account

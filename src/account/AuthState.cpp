/*
 * Maps each sign-in status to the fixed text the store uses in its log lines.
 */
#include "account/AuthState.h"

namespace kelu::account
{

QString authStatusName(AuthStatus status)
{
    switch (status) {
    case AuthStatus::Loading:
        return QStringLiteral("loading");
    case AuthStatus::SignedOut:
        return QStringLiteral("signedOut");
    case AuthStatus::Waiting:
        return QStringLiteral("waiting");
    case AuthStatus::Offline:
        return QStringLiteral("offline");
    case AuthStatus::Mfa:
        return QStringLiteral("mfa");
    // Left to the return below, which gives even a value outside the enum a result.
    case AuthStatus::SignedIn:
        break;
    }
    return QStringLiteral("signedIn");
}

} // namespace kelu::account

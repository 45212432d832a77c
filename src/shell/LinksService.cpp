/*
 * Passes links in both directions: a page's URL is checked and then handed to the desktop, while
 * an incoming deep link is sent out as a signal.
 */
#include "shell/LinksService.h"

#include "services/Events.h"

#include <QDesktopServices>
#include <QUrl>

namespace kelu::shell
{

services::Result<> LinksService::openUrl(const QString& url)
{
    if (!services::isOpenableUrl(url))
        return services::Result<>::failure(QStringLiteral("Adresse nicht erlaubt"));
    // Strict mode makes a malformed URL invalid instead of letting Qt correct it into a different
    // one.
    if (!QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)))
        return services::Result<>::failure(QStringLiteral("Adresse konnte nicht geöffnet werden"));
    return services::Done{};
}

void LinksService::deliverSignInCallback(const QString& url)
{
    // The URL is captured by value, so the signal does not depend on the caller's string.
    services::sendEvent(this, "auth:callback", [this, url] { emit authCallback(url); });
}

void LinksService::deliverInvitation(const QString& url)
{
    services::sendEvent(this, "invite:open", [this, url] { emit inviteOpened(url); });
}

} // namespace kelu::shell

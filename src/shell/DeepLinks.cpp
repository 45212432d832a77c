#include "shell/DeepLinks.h"

#include "kelu/buildconfig.h"
#include "shell/DockPanelController.h"
#include "shell/Logging.h"
#include "shell/LinksService.h"

#include <QUrl>

namespace kelu::shell
{

namespace
{
QString schemePrefix()
{
    return QString::fromLatin1(build::kUrlScheme) + QStringLiteral("://");
}
} // namespace

DeepLinkKind classifyDeepLink(const QString& url)
{
    // The sign-in prefix is tested first; "invite" is a prefix test too, like the callback.
    if (url.startsWith(schemePrefix() + QStringLiteral("auth/callback")))
        return DeepLinkKind::SignInCallback;
    if (url.startsWith(schemePrefix() + QStringLiteral("invite")))
        return DeepLinkKind::Invitation;
    return DeepLinkKind::Ignored;
}

QStringList deepLinksIn(const QStringList& arguments)
{
    QStringList urls;
    const QString scheme = QString::fromLatin1(build::kUrlScheme);
    for (const QString& arg : arguments) {
        const QUrl url(arg);
        if (url.isValid() && url.scheme() == scheme)
            urls << arg;
    }
    return urls;
}

DeepLinkRouter::DeepLinkRouter(DockPanelController& panel, LinksService& links) : m_panel(panel), m_links(links)
{
}

void DeepLinkRouter::route(const QStringList& urls)
{
    for (const QString& url : urls) {
        const DeepLinkKind kind = classifyDeepLink(url);
        if (kind == DeepLinkKind::Ignored)
            continue;
        if (const auto error = m_panel.showPanelWithLastView(PanelSource::Other))
            qCWarning(lcShell) << "panel for a deep link could not be shown:" << *error;
        if (kind == DeepLinkKind::SignInCallback)
            m_links.deliverSignInCallback(url);
        else
            m_links.deliverInvitation(url);
    }
}

void DeepLinkRouter::secondLaunch(const QStringList& arguments)
{
    route(deepLinksIn(arguments));
    if (const auto error = m_panel.showPanelWithLastView(PanelSource::Other))
        qCWarning(lcShell) << "panel for a second launch could not be shown:" << *error;
}

} // namespace kelu::shell

/*
 * Sorts links by kind, shows the panel for each one that counts and then hands its URL to
 * LinksService. Links are handled one after another in list order. A second launch first filters
 * its arguments down to links and then takes the same path.
 */
#include "shell/DeepLinks.h"

#include "shell/DockPanelController.h"
#include "shell/Logging.h"
#include "shell/LinksService.h"

namespace kelu::shell
{

DeepLinkRouter::DeepLinkRouter(DockPanelController& panel, LinksService& links) : m_panel(panel), m_links(links)
{
}

void DeepLinkRouter::route(const QStringList& urls)
{
    for (const QString& url : urls) {
        const DeepLinkKind kind = classifyDeepLink(url);
        if (kind == DeepLinkKind::Ignored)
            continue;
        // A failed show is only logged; the link is still delivered below.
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

#pragma once

#include <QString>
#include <QStringList>

namespace kelu::shell
{

class DockPanelController;
class LinksService;

enum class DeepLinkKind { SignInCallback, Invitation, Ignored };

// Which way a deep link goes. Only the prefix counts; the query string is left to the
// page that handles the event.
DeepLinkKind classifyDeepLink(const QString& url);

// The arguments of a launch that are URLs of our scheme, in their order.
QStringList deepLinksIn(const QStringList& arguments);

// Sends each URL of a delivery to the panel: sign-in callbacks as auth:callback,
// invitations as invite:open, after showing the panel with its last view. Other URLs are
// dropped without a word.
class DeepLinkRouter
{
public:
    DeepLinkRouter(DockPanelController& panel, LinksService& links);

    void route(const QStringList& urls);
    // A second launch: its URLs are routed, then the panel is shown.
    void secondLaunch(const QStringList& arguments);

private:
    DockPanelController& m_panel;
    LinksService& m_links;
};

} // namespace kelu::shell

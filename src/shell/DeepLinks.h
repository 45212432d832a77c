#pragma once

#include "shell/DeepLinkUrls.h"

#include <QStringList>

namespace kelu::shell
{

class DockPanelController;
class LinksService;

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

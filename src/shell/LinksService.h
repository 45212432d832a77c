#pragma once

#include "services/Links.h"

namespace kelu::shell
{

// Deep links to the pages, and links from the pages to the system's handlers.
class LinksService final : public services::Links
{
    Q_OBJECT
public:
    using services::Links::Links;

    services::Result<> openUrl(const QString& url) override;

    // Sends a deep link on to the pages (auth:callback or invite:open).
    void deliverSignInCallback(const QString& url);
    void deliverInvitation(const QString& url);
};

} // namespace kelu::shell

/*
 * Checks an address against a fixed list of schemes; anything else, such as file:, is refused.
 */
#include "services/Links.h"

#include <QUrl>

namespace kelu::services
{

bool isOpenableUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
}

} // namespace kelu::services

#include "shell/DeepLinkUrls.h"

#include "kelu/buildconfig.h"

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

} // namespace kelu::shell

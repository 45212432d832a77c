#pragma once

// Reading deep links of our scheme, without the windows they open: which arguments of a
// launch are such links and which way each one goes.

#include <QString>
#include <QStringList>

namespace kelu::shell
{

enum class DeepLinkKind { SignInCallback, Invitation, Ignored };

// Which way a deep link goes. Only the prefix counts; the query string is left to the
// page that handles the event.
DeepLinkKind classifyDeepLink(const QString& url);

// The arguments of a launch that are URLs of our scheme, in their order.
QStringList deepLinksIn(const QStringList& arguments);

} // namespace kelu::shell

#pragma once

#include "auth/Mailer.h"
#include "web/ShareStatus.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace kelu::backend
{

// The pages of the web sign-in site, in German (under /login) and English (under /en/login).
// Plain server-side forms: the site works without JavaScript. Everything placed into a page is
// HTML-escaped.
enum class SiteLanguage { German, English };

// What went wrong with a form, shown above it in the page's language.
enum class SiteProblem { None, InvalidEmail, RateLimited, WrongCode, Failed };

// The path prefix of a language's pages: "" or "/en".
QString sitePrefix(SiteLanguage language);

QByteArray emailFormPage(SiteLanguage language, const QString& challenge, const QString& email,
                         SiteProblem problem);
// `mailboxUrl` (local mode) is linked from the note that the code was sent.
QByteArray codeFormPage(SiteLanguage language, const QString& challenge, const QString& email,
                        SiteProblem problem, const QString& mailboxUrl);
// Sends the browser on to the app's callback address, with a link for browsers that do not
// follow custom schemes by themselves.
QByteArray callbackPage(SiteLanguage language, const QString& callbackUrl);
QByteArray invalidLinkPage(SiteLanguage language);
// The invitation page: a button that hands the invitation to the program (`deepLink`).
QByteArray invitePage(SiteLanguage language, const QString& deepLink);
// An invitation link whose token is malformed.
QByteArray invalidInvitePage(SiteLanguage language);
// The public, read-only status page of a project.
QByteArray statusPage(SiteLanguage language, const ShareStatus& status);
// Something failed on the server's side.
QByteArray failurePage(SiteLanguage language);
// An unknown, revoked or expired status link.
QByteArray statusLinkInvalidPage(SiteLanguage language);
// The developer's view of the local mail folder, newest message first.
QByteArray mailboxPage(const QList<MailMessage>& messages);

} // namespace kelu::backend

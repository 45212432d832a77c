/*
 * Builds the invitation e-mail and the link inside it as plain values and sends nothing.
 * inviteMail() takes the link from invitePageUrl() and sets it into the English text when the
 * locale is exactly `en`, into the German text for whatever else the locale holds.
 */
#include "functions/InviteMail.h"

namespace kelu::backend
{

QString invitePageUrl(const QString& siteUrl, const QString& locale, const QString& token)
{
    // Trailing slashes go first, so a site URL ending in one or more of them does not lead to
    // `//invite`; an empty URL ends the loop at once.
    QString base = siteUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    // The token goes in without percent-encoding, which suits the hex digits an Invitation
    // carries.
    return base + (locale == QLatin1String("en") ? QStringLiteral("/en") : QString()) +
           QStringLiteral("/invite?token=") + token;
}

MailMessage inviteMail(const QString& siteUrl, const Invitation& invitation, const QDateTime& nowUtc)
{
    const bool english = invitation.locale == QLatin1String("en");
    const QString link = invitePageUrl(siteUrl, invitation.locale, invitation.token);
    // A name made of blanks counts as no name and picks the wording without an inviter.
    const QString by = invitation.byName.trimmed();
    MailMessage message;
    message.to = invitation.email;
    message.date = nowUtc;
    if (english) {
        // Where a text takes several values they go into one arg() call, so a `%1` typed into a
        // name stays text instead of being replaced by the next value.
        message.subject = by.isEmpty() ? QStringLiteral("Invitation to “%1” on Kelu").arg(invitation.targetName)
                                       : QStringLiteral("%1 invited you to “%2” on Kelu").arg(by, invitation.targetName);
        message.body = QStringLiteral("Hello,\n\n%1 to “%2” on Kelu.\n\nOpen this link to accept the invitation in "
                                      "the Kelu app:\n%3\n\nThe link is valid for 7 days and works once. If you "
                                      "did not expect this invitation, ignore this e-mail.\n")
                           .arg(by.isEmpty() ? QStringLiteral("You have been invited")
                                             : QStringLiteral("%1 invited you").arg(by),
                                invitation.targetName, link);
    } else {
        message.subject = by.isEmpty() ? QStringLiteral("Einladung zu „%1“ bei Kelu").arg(invitation.targetName)
                                       : QStringLiteral("%1 lädt dich zu „%2“ bei Kelu ein").arg(by, invitation.targetName);
        message.body = QStringLiteral("Hallo,\n\n%1 „%2“ bei Kelu.\n\nÖffne diesen Link, um die Einladung in der "
                                      "Kelu-App anzunehmen:\n%3\n\nDer Link gilt 7 Tage und nur einmal. Wenn du "
                                      "diese Einladung nicht erwartet hast, ignoriere diese E-Mail.\n")
                           .arg(by.isEmpty() ? QStringLiteral("Du wurdest eingeladen zu")
                                             : QStringLiteral("%1 lädt dich ein zu").arg(by),
                                invitation.targetName, link);
    }
    return message;
}

} // namespace kelu::backend

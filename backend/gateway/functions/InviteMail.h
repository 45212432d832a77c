#pragma once

#include "auth/Mailer.h"

#include <QString>

namespace kelu::backend
{

// The invitation mail in the invitee's chosen language (`de` or `en`), with the link to the
// site's invitation page: <site>/invite?token=… or <site>/en/invite?token=….
struct Invitation {
    QString locale;
    QString email;
    QString targetName; // the project's or client's name
    QString byName;     // the inviter's display name; may be empty
    QString token;      // 64 lower-case hex digits
};

QString invitePageUrl(const QString& siteUrl, const QString& locale, const QString& token);
MailMessage inviteMail(const QString& siteUrl, const Invitation& invitation, const QDateTime& nowUtc);

} // namespace kelu::backend

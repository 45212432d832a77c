/*
 * Checks and builds the strings that sharing depends on: it accepts or refuses typed addresses and
 * invitation links, puts together the status page address and maps failure codes to text keys. The
 * functions keep no state beyond constant patterns and lists, and a failure code they do not know
 * falls back to a general server error key.
 */
#include "features/sharing/SharingRules.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <array>

namespace kelu::sharing
{

using namespace Qt::StringLiterals;

std::optional<QString> inviteAddress(const QString& typed)
{
    const QString address = typed.trimmed();
    if (address.size() > kInviteAddressMaxLength)
        return std::nullopt;
    // For the part after the "@", "b.c" passes while "b", ".c" and "b." fail, because the dot
    // needs a character on both sides.
    static const QRegularExpression shape(u"^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"_s,
                                          QRegularExpression::UseUnicodePropertiesOption);
    if (!shape.match(address).hasMatch())
        return std::nullopt;
    return address;
}

std::optional<QString> inviteTokenFromLink(const QString& url)
{
    static const QString scheme = u"kelu-widget://invite"_s;
    if (!url.startsWith(scheme))
        return std::nullopt;
    // The text right after the prefix decides: "?token=" starts the query at 1, "/?token=" at 2,
    // and "d?token=" is refused because the word went on.
    const QStringView rest = QStringView(url).mid(scheme.size());
    qsizetype queryStart = -1;
    if (rest.startsWith(u'?'))
        queryStart = 1;
    else if (rest.startsWith(u"/?"))
        queryStart = 2;
    if (queryStart < 0)
        return std::nullopt;
    const QUrlQuery query(rest.mid(queryStart).toString());
    const QString token = query.queryItemValue(u"token"_s, QUrl::FullyDecoded);
    static const QRegularExpression hex64(u"^[0-9a-f]{64}$"_s);
    if (!hex64.match(token).hasMatch())
        return std::nullopt;
    return token;
}

QString statusPageAddress(const QString& webUrl, bool english, const QString& token)
{
    QString base = webUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    // Encoding keeps the token within one path segment: a "/" in it becomes "%2F".
    return base + (english ? u"/en"_s : QString()) + u"/status/"_s +
           QString::fromLatin1(QUrl::toPercentEncoding(token));
}

QString inviteErrorKey(const QString& code)
{
    static const std::array<const char*, 7> known = {"forbidden",       "already_member",      "rate_limited",
                                                     "mail_not_configured", "mail_failed", "invalid_request",
                                                     "offline"};
    // Only a listed code is joined to the key, so a new code needs an entry here to get its own
    // text.
    for (const char* k : known)
        if (code == QLatin1String(k))
            return u"sharing.invite.error."_s + code;
    return u"sharing.invite.error.server_error"_s;
}

QString acceptErrorKey(const QString& code)
{
    if (code == u"used" || code == u"expired" || code == u"invalid" || code == u"offline")
        return u"notifications.acceptError."_s + code;
    return u"notifications.acceptError.server_error"_s;
}

QString memberChangeErrorKey(const sync::OnlineResult& result)
{
    if (result.reason == sync::OnlineResult::Reason::Offline)
        return u"sharing.invite.error.offline"_s;
    if (result.code == u"42501")
        return u"sharing.invite.error.forbidden"_s;
    return u"sharing.invite.error.server_error"_s;
}

} // namespace kelu::sharing

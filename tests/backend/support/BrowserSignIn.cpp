/*
 * Plays the browser's side of a sign-in over plain HTTP and reports either the callback address or
 * the step that went wrong. signIn drives it: it fetches the start page, posts the e-mail address
 * through that page's form, takes the code from the mail folder, posts it through the next form
 * and reads the callback from the last page. Pages are searched with regular expressions, not
 * parsed, so the helpers depend on the exact markup the patterns spell out. Each step needs the
 * reply of the one before, and the first failure ends the run.
 */
#include "support/BrowserSignIn.h"

#include "auth/Mailer.h"

#include <QRegularExpression>
#include <QUrl>

namespace kelu::test
{

namespace
{

// The pages escape what they show with the five usual entities.
QString unescaped(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand has to come last: the text &amp;lt; stands for a literal &lt;, and replacing
    // &amp; first would turn it into < in a second round.
    return text.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// Finds only values in double quotes, and gives a null string when the attribute is absent, which
// callers treat like an empty one. The name goes into the pattern as it stands, so it must hold no
// regular expression characters.
QString attribute(const QString& tag, const QString& name)
{
    const QRegularExpression pattern(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(name));
    const QRegularExpressionMatch match = pattern.match(tag);
    return match.hasMatch() ? unescaped(match.captured(1)) : QString();
}

// What a failing page says about itself: its alert when it shows one.
QString describe(const QString& what, const HttpReply& reply)
{
    // Status 0 means there was no HTTP answer, so there is no body to search for an alert.
    if (reply.status == 0)
        return what + QStringLiteral(": no answer");
    static const QRegularExpression alert(QStringLiteral("role=\"alert\">([^<]*)<"));
    const QRegularExpressionMatch match = alert.match(QString::fromUtf8(reply.body));
    return QStringLiteral("%1: status %2%3")
        .arg(what)
        .arg(reply.status)
        .arg(match.hasMatch() ? QStringLiteral(", \"") + unescaped(match.captured(1)) + QLatin1Char('"')
                              : QString());
}

} // namespace

std::optional<PageForm> formOf(const HttpReply& page)
{
    // The dot must match line breaks because a form usually spans several lines, and the lazy
    // (.*?) stops at the first closing tag instead of swallowing a later form.
    static const QRegularExpression form(QStringLiteral("(<form\\b[^>]*>)(.*?)</form>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression input(QStringLiteral("<input\\b[^>]*>"));
    const QRegularExpressionMatch found = form.match(QString::fromUtf8(page.body));
    if (!found.hasMatch())
        return std::nullopt;
    PageForm result{attribute(found.captured(1), QStringLiteral("action")), {}};
    // Only inputs between the form's own tags count. Visible ones are skipped here, as submitForm
    // adds the one field the person types.
    for (const QRegularExpressionMatch& tag : input.globalMatch(found.captured(2))) {
        if (attribute(tag.captured(0), QStringLiteral("type")) == QLatin1String("hidden"))
            result.hidden.append({attribute(tag.captured(0), QStringLiteral("name")),
                                  attribute(tag.captured(0), QStringLiteral("value"))});
    }
    return result;
}

QString callbackAddress(const HttpReply& page)
{
    static const QRegularExpression refresh(
        QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=([^\"]*)\">"));
    static const QRegularExpression link(QStringLiteral("href=\"(kelu-widget:[^\"]*)\""));
    const QString body = QString::fromUtf8(page.body);
    // A pattern that doesn't match captures an empty text, so a missing refresh ends here as well.
    // Both addresses are unescaped before the comparison, so a different way of escaping them is
    // no disagreement.
    const QString target = unescaped(refresh.match(body).captured(1));
    if (target.isEmpty() || unescaped(link.match(body).captured(1)) != target)
        return {};
    // An address that strict parsing rejects has an empty scheme and fails the check below. The
    // query isn't looked at and goes back to the caller unchanged.
    const QUrl url(target, QUrl::StrictMode);
    if (url.scheme() != QLatin1String("kelu-widget") || url.host() != QLatin1String("auth") ||
        url.path() != QLatin1String("/callback"))
        return {};
    return target;
}

QString newestMailedCode(const QString& mailDir, const QString& email)
{
    static const QRegularExpression sixDigits(QStringLiteral("\\b(\\d{6})\\b"));
    // The mailer lists the newest message first.
    for (const backend::MailMessage& mail : backend::Mailer(mailDir).messages()) {
        // The first mail to this address decides, even when it holds no six-digit number: the
        // result is then empty, and an older code is not used in its place.
        if (mail.to == email)
            return sixDigits.match(mail.body).captured(1);
    }
    return {};
}

HttpReply BrowserSignIn::browse(const QString& pathAndQuery)
{
    return m_fixture.request("GET", pathAndQuery, {}, {}, /*withApiKey=*/false);
}

HttpReply BrowserSignIn::submit(const QString& path, const FormFields& fields)
{
    QByteArrayList pairs;
    // Names and values are encoded before joining, so a & or = inside them can't be taken for a
    // separator: "a&b" is sent as a%26b.
    for (const auto& [name, value] : fields)
        pairs.append(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    return m_fixture.request("POST", path, pairs.join('&'), {}, /*withApiKey=*/false);
}

HttpReply BrowserSignIn::submitForm(const HttpReply& page, const std::pair<QString, QString>& field,
                                    QString* failure)
{
    const std::optional<PageForm> form = formOf(page);
    // A form without an action yields an empty text, which fails this check too.
    if (!form || !form->action.startsWith(QLatin1Char('/'))) {
        *failure =
            QStringLiteral("the page before filling in %1 has no form posting to the site").arg(field.first);
        return {};
    }
    FormFields fields = form->hidden;
    fields.append(field);
    const HttpReply reply = submit(form->action, fields);
    // `failure` is written only when something went wrong, so the caller can test it for emptiness
    // after each call.
    if (reply.status != 200)
        *failure = describe(QStringLiteral("posting %1 to %2").arg(field.first, form->action), reply);
    return reply;
}

BrowserOutcome BrowserSignIn::signIn(const QString& loginUrl, const QString& email)
{
    const auto failed = [](QString why) { return BrowserOutcome{{}, std::move(why)}; };
    const QString site = m_fixture.baseUrl();
    // The slash is part of the comparison so that a site ending in :80 doesn't accept an address
    // on port 8080.
    if (!loginUrl.startsWith(site + QLatin1Char('/')))
        return failed(
            QStringLiteral("the sign-in address %1 is not on the local site %2").arg(loginUrl, site));

    // Cutting off exactly the site leaves the path with its leading slash.
    const HttpReply start = browse(loginUrl.mid(site.size()));
    if (start.status != 200)
        return failed(describe(QStringLiteral("opening ") + loginUrl, start));
    QString failure;
    const HttpReply codePage = submitForm(start, {QStringLiteral("email"), email}, &failure);
    if (!failure.isEmpty())
        return failed(failure);

    // The folder is read once, without waiting, so the mail must have been written by the time the
    // post of the address was answered.
    const QString code = newestMailedCode(m_fixture.mailDir(), email);
    if (code.isEmpty())
        return failed(QStringLiteral("no code was mailed to ") + email);
    const HttpReply done = submitForm(codePage, {QStringLiteral("code"), code}, &failure);
    if (!failure.isEmpty())
        return failed(failure);

    const QString callback = callbackAddress(done);
    if (callback.isEmpty())
        return failed(QStringLiteral("the page after the code sends the browser to no callback address"));
    return {callback, {}};
}

} // namespace kelu::test

/*
 * Builds the sign-in, invitation, status and mailbox pages as complete UTF-8 HTML documents
 * without scripts. A page function takes its wording from texts(), fills a template and hands the
 * body to layout(), which adds the head, the style and the heading; the mailbox page has fixed
 * English wording instead. No state is kept between pages: the challenge and the address travel in
 * hidden form fields. Bodies are already HTML when they reach layout() while titles are still
 * plain text, so a value has to be escaped once, at the place that puts it into markup.
 */
#include "web/SitePages.h"

#include <QLocale>
#include <QUrl>

namespace kelu::backend
{

namespace
{
// The wording of one language as plain text, not HTML. texts() fills it by position, so a new
// field needs its text at the same place in both languages; since nearly all fields are strings, a
// shifted entry would still compile.
struct SiteTexts {
    const char* lang;
    QString title;
    QString emailIntro;
    QString emailLabel;
    QString sendCode;
    QString codeSent; // %1: the address
    QString localMail;
    QString openMailbox;
    QString codeLabel;
    QString signIn;
    QString otherAddress;
    QString invalidEmail;
    QString rateLimited;
    QString wrongCode;
    QString failed;
    QString invalidLink;
    QString doneTitle;
    QString doneText;
    QString backToApp;
    QString inviteTitle;
    QString inviteText;
    QString inviteButton;
    QString inviteInvalid;
    QString statusTitle; // %1: the project
    QString statusLead;
    // The order is fixed by statusName(), which picks the entry by index.
    QString statusNames[3]; // critical, at_risk, on_track
    QString progress;       // %1 done of %2
    QString target;         // %1: the date
    QString noTarget;
    QString milestones;
    QString noMilestones;
    QString openTasks;
    QString noOpenTasks;
    QString doing;
    QString due; // %1: the date
    QString validUntil; // %1: the date
    QString statusInvalidTitle;
    QString statusInvalid;
};

// Both sets are built on the first call and live until the program ends, so the pages can hold the
// result by reference. Any language other than English gets the German set.
const SiteTexts& texts(SiteLanguage language)
{
    static const SiteTexts german{
        "de",
        QStringLiteral("Bei Kelu anmelden"),
        QStringLiteral("Gib deine E-Mail-Adresse ein. Wir schicken dir einen Anmeldecode."),
        QStringLiteral("E-Mail-Adresse"),
        QStringLiteral("Code senden"),
        QStringLiteral("Wir haben einen 6-stelligen Code an %1 geschickt."),
        QStringLiteral("Lokaler Modus: Die E-Mail liegt im Postfach des lokalen Servers."),
        QStringLiteral("Postfach öffnen"),
        QStringLiteral("Anmeldecode"),
        QStringLiteral("Anmelden"),
        QStringLiteral("Andere E-Mail-Adresse verwenden"),
        QStringLiteral("Bitte gib eine gültige E-Mail-Adresse ein."),
        QStringLiteral("Zu viele Versuche. Bitte warte kurz."),
        QStringLiteral("Der Code ist falsch oder abgelaufen. Prüfe ihn oder fordere einen neuen an."),
        QStringLiteral("Das hat nicht geklappt. Bitte versuche es erneut."),
        QStringLiteral("Dieser Anmeldelink ist ungültig. Starte die Anmeldung in der App neu."),
        QStringLiteral("Angemeldet"),
        QStringLiteral("Du bist angemeldet. Die App öffnet sich jetzt."),
        QStringLiteral("Zurück zur App"),
        QStringLiteral("Einladung zu Kelu"),
        QStringLiteral("Du wurdest zu einem Projekt in Kelu eingeladen. Öffne die Einladung in der Kelu-App, um sie anzunehmen."),
        QStringLiteral("In Kelu öffnen"),
        QStringLiteral("Dieser Einladungslink ist ungültig. Bitte um eine neue Einladung."),
        QStringLiteral("Status: %1"),
        QStringLiteral("Nur-Lese-Ansicht dieses Projekts."),
        {QStringLiteral("Kritisch"), QStringLiteral("Gefährdet"), QStringLiteral("Im Plan")},
        QStringLiteral("%1 von %2 Tasks erledigt"),
        QStringLiteral("Ziel: %1"),
        QStringLiteral("Ohne Zieldatum"),
        QStringLiteral("Meilensteine"),
        QStringLiteral("Keine Meilensteine."),
        QStringLiteral("Offene Tasks"),
        QStringLiteral("Keine offenen Tasks."),
        QStringLiteral("in Arbeit"),
        QStringLiteral("fällig %1"),
        QStringLiteral("Dieser Link gilt bis %1."),
        QStringLiteral("Statusseite"),
        QStringLiteral("Dieser Link ist nicht gültig. Er ist abgelaufen, wurde widerrufen oder hat nie existiert."),
    };
    static const SiteTexts english{
        "en",
        QStringLiteral("Sign in to Kelu"),
        QStringLiteral("Enter your e-mail address. We'll send you a sign-in code."),
        QStringLiteral("E-mail address"),
        QStringLiteral("Send code"),
        QStringLiteral("We sent a 6-digit code to %1."),
        QStringLiteral("Local mode: the e-mail is in the local server's mailbox."),
        QStringLiteral("Open mailbox"),
        QStringLiteral("Sign-in code"),
        QStringLiteral("Sign in"),
        QStringLiteral("Use another e-mail address"),
        QStringLiteral("Please enter a valid e-mail address."),
        QStringLiteral("Too many attempts. Please wait a moment."),
        QStringLiteral("That code is wrong or has expired. Check it or request a new one."),
        QStringLiteral("That didn't work. Please try again."),
        QStringLiteral("This sign-in link is invalid. Start signing in from the app again."),
        QStringLiteral("Signed in"),
        QStringLiteral("You're signed in. The app opens now."),
        QStringLiteral("Back to the app"),
        QStringLiteral("Invitation to Kelu"),
        QStringLiteral("You've been invited to a project in Kelu. Open the invitation in the Kelu app to accept it."),
        QStringLiteral("Open in Kelu"),
        QStringLiteral("This invitation link is invalid. Please ask for a new invitation."),
        QStringLiteral("Status: %1"),
        QStringLiteral("A read-only view of this project."),
        {QStringLiteral("Critical"), QStringLiteral("At risk"), QStringLiteral("On track")},
        QStringLiteral("%1 of %2 tasks done"),
        QStringLiteral("Target: %1"),
        QStringLiteral("No target date"),
        QStringLiteral("Milestones"),
        QStringLiteral("No milestones."),
        QStringLiteral("Open tasks"),
        QStringLiteral("No open tasks."),
        QStringLiteral("in progress"),
        QStringLiteral("due %1"),
        QStringLiteral("This link is valid until %1."),
        QStringLiteral("Status page"),
        QStringLiteral("This link is not valid. It has expired, was revoked or never existed."),
    };
    return language == SiteLanguage::English ? english : german;
}

// toHtmlEscaped() covers <, >, & and the double quote; the single quote is added so that the
// result also fits attributes quoted either way. The replacement has to come second, or the & of
// "&#39;" would itself be escaped.
QString escaped(const QString& text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

// The program's dark look: near-black background, one light card, the app's accent colour.
const char* const StyleSheet = R"(
:root { color-scheme: dark; }
* { box-sizing: border-box; }
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
  background: #0F1115; color: #E6E8EE; font: 15px/1.5 Geist, system-ui, -apple-system, "Segoe UI", sans-serif; }
main { width: min(420px, calc(100vw - 32px)); padding: 32px; border-radius: 16px; background: #171A21;
  border: 1px solid #262A33; }
main.wide { width: min(760px, calc(100vw - 32px)); }
.brand { margin: 0 0 8px; font-weight: 600; letter-spacing: .04em; color: #8FA8FF; }
h1 { margin: 0 0 16px; font-size: 22px; font-weight: 600; }
h2 { margin: 0 0 4px; font-size: 16px; font-weight: 600; }
p { margin: 0 0 16px; color: #B4B9C6; }
label { display: block; margin: 0 0 6px; font-weight: 500; color: #E6E8EE; }
input { width: 100%; padding: 10px 12px; margin: 0 0 16px; border-radius: 10px; border: 1px solid #323744;
  background: #0F1115; color: #E6E8EE; font: inherit; }
input:focus, button:focus, a:focus { outline: 2px solid #8FA8FF; outline-offset: 2px; }
input.code { font-size: 22px; letter-spacing: .3em; text-align: center; font-variant-numeric: tabular-nums; }
button, a.button { display: inline-block; width: 100%; padding: 10px 12px; border: 0; border-radius: 10px;
  background: #8FA8FF; color: #0F1115; font: inherit; font-weight: 600; text-align: center; text-decoration: none;
  cursor: pointer; }
a { color: #8FA8FF; }
.error { padding: 10px 12px; border-radius: 10px; background: #3A1D22; color: #FFB4BC; }
.note { font-size: 13px; }
.meta { font-size: 13px; margin: 0 0 8px; }
article { padding: 16px 0; border-top: 1px solid #262A33; }
pre { margin: 0; white-space: pre-wrap; word-break: break-word; font: 13px/1.5 ui-monospace, monospace;
  color: #E6E8EE; }
)";

// Wraps a body in the common page frame. The title is plain text and is escaped here, so a caller
// that escaped it first would show "&amp;" to the reader. The body and extraHead are inserted as
// they are and must already be valid HTML.
QByteArray layout(const char* lang, const QString& title, const QString& body, const QString& extraHead = {},
                  bool wide = false)
{
    // All values go in through one arg() call, which replaces the placeholders in a single pass.
    // The "100%" of the style sheet or a "%1" in a user's title therefore stays untouched, whereas
    // chained calls would search the inserted text again. The no-referrer line keeps the page's
    // address, which may carry a challenge, out of the requests its links cause.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<meta name=\"referrer\" content=\"no-referrer\">\n%2<title>%3</title>\n"
                          "<style>%4</style>\n</head>\n<body>\n<main%5>\n<p class=\"brand\">Kelu</p>\n"
                          "<h1>%3</h1>\n%6</main>\n</body>\n</html>\n")
        .arg(QLatin1String(lang), extraHead, escaped(title), QLatin1String(StyleSheet),
             wide ? QStringLiteral(" class=\"wide\"") : QString(), body)
        .toUtf8();
}

// An empty result means there is nothing to report, and alert() relies on that to leave the
// paragraph out.
QString problemText(const SiteTexts& t, SiteProblem problem)
{
    switch (problem) {
    case SiteProblem::None:
        return {};
    case SiteProblem::InvalidEmail:
        return t.invalidEmail;
    case SiteProblem::RateLimited:
        return t.rateLimited;
    case SiteProblem::WrongCode:
        return t.wrongCode;
    case SiteProblem::Failed:
        return t.failed;
    }
    // Reached only by a value outside the listed ones, which then reads as the general failure.
    return t.failed;
}

// Answers a finished HTML paragraph, or an empty string that can be put into a template without
// leaving a trace. Callers must not escape it again. The alert role lets screen readers announce
// the message.
QString alert(const SiteTexts& t, SiteProblem problem)
{
    const QString text = problemText(t, problem);
    return text.isEmpty() ? QString()
                          : QStringLiteral("<p class=\"error\" role=\"alert\">%1</p>\n").arg(escaped(text));
}
} // namespace

// German pages live at the root and English ones under /en, so a form posts to "/login/email" or
// "/en/login/email" and the language survives the step.
QString sitePrefix(SiteLanguage language)
{
    return language == SiteLanguage::English ? QStringLiteral("/en") : QString();
}

// The first sign-in step, also shown again after a problem: the address typed before is put back
// into the field so that it can be corrected. The challenge is passed on unchanged to the next
// request.
QByteArray emailFormPage(SiteLanguage language, const QString& challenge, const QString& email,
                         SiteProblem problem)
{
    const SiteTexts& t = texts(language);
    // The alert and the aria-invalid attribute both follow from the problem: with
    // SiteProblem::None both are empty strings, with any other value the field is marked and the
    // message stands above the form.
    const QString body =
        QStringLiteral(
            "<p>%1</p>\n%2<form method=\"post\" action=\"%3/login/email\">\n"
            "<input type=\"hidden\" name=\"challenge\" value=\"%4\">\n"
            "<label for=\"email\">%5</label>\n"
            "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"email\" maxlength=\"254\" "
            "required autofocus value=\"%6\"%7>\n"
            "<button type=\"submit\">%8</button>\n</form>\n")
            .arg(escaped(t.emailIntro), alert(t, problem), sitePrefix(language), escaped(challenge),
                 escaped(t.emailLabel), escaped(email),
                 problem == SiteProblem::None ? QString() : QStringLiteral(" aria-invalid=\"true\""),
                 escaped(t.sendCode));
    return layout(t.lang, t.title, body);
}

// The second step. It posts the challenge and the address along with the code, because the form is
// the only place where this page keeps them.
QByteArray codeFormPage(SiteLanguage language, const QString& challenge, const QString& email,
                        SiteProblem problem, const QString& mailboxUrl)
{
    const SiteTexts& t = texts(language);
    // The note appears only when a mailbox address is given. With an empty one its placeholder
    // below is filled with nothing.
    const QString mailboxNote =
        mailboxUrl.isEmpty()
            ? QString()
            : QStringLiteral(
                  "<p class=\"note\">%1 <a href=\"%2\" target=\"_blank\" rel=\"noopener\">%3</a></p>\n")
                  .arg(escaped(t.localMail), escaped(mailboxUrl), escaped(t.openMailbox));
    // The sentence is escaped before the address goes in, so that the strong tags around the
    // address survive; the address is escaped on its own. The pattern admits a code typed with a
    // blank in the middle, such as "123 456", which is why seven characters are allowed. In the
    // link back, the challenge is percent-encoded for the query first and escaped for the
    // attribute second: "a+b" becomes "a%2Bb", where a bare plus could be read as a blank.
    const QString body =
        QStringLiteral(
            "<p>%1</p>\n%2%3<form method=\"post\" action=\"%4/login/code\">\n"
            "<input type=\"hidden\" name=\"challenge\" value=\"%5\">\n"
            "<input type=\"hidden\" name=\"email\" value=\"%6\">\n"
            "<label for=\"code\">%7</label>\n"
            "<input id=\"code\" class=\"code\" name=\"code\" type=\"text\" inputmode=\"numeric\" "
            "autocomplete=\"one-time-code\" pattern=\"[0-9 ]{6,7}\" maxlength=\"7\" required autofocus%8>\n"
            "<button type=\"submit\">%9</button>\n</form>\n")
            .arg(escaped(t.codeSent).arg(QStringLiteral("<strong>%1</strong>").arg(escaped(email))),
                 mailboxNote, alert(t, problem), sitePrefix(language), escaped(challenge), escaped(email),
                 escaped(t.codeLabel),
                 problem == SiteProblem::None ? QString() : QStringLiteral(" aria-invalid=\"true\""),
                 escaped(t.signIn)) +
        QStringLiteral("<p class=\"note\"><a href=\"%1/login?challenge=%2\">%3</a></p>\n")
            .arg(sitePrefix(language), escaped(QString::fromLatin1(QUrl::toPercentEncoding(challenge))),
                 escaped(t.otherAddress));
    return layout(t.lang, t.title, body);
}

// Hands the browser over to the program in two ways: an immediate refresh in the head, and a
// button with the same address for a browser that does not follow the refresh to the program's own
// scheme.
QByteArray callbackPage(SiteLanguage language, const QString& callbackUrl)
{
    const SiteTexts& t = texts(language);
    // Escaped once and used in both attributes. An & between query items has to become "&amp;"
    // there.
    const QString url = escaped(callbackUrl);
    const QString head = QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=%1\">\n").arg(url);
    const QString body = QStringLiteral("<p>%1</p>\n<p><a class=\"button\" href=\"%2\">%3</a></p>\n")
                             .arg(escaped(t.doneText), url, escaped(t.backToApp));
    return layout(t.lang, t.doneTitle, body, head);
}

QByteArray invalidLinkPage(SiteLanguage language)
{
    const SiteTexts& t = texts(language);
    return layout(t.lang, t.title,
                  QStringLiteral("<p class=\"error\" role=\"alert\">%1</p>\n").arg(escaped(t.invalidLink)));
}

// Unlike callbackPage(), this page does not forward by itself; the invitation opens in the program
// only when the reader presses the button.
QByteArray invitePage(SiteLanguage language, const QString& deepLink)
{
    const SiteTexts& t = texts(language);
    const QString body = QStringLiteral("<p>%1</p>\n<p><a class=\"button\" href=\"%2\">%3</a></p>\n")
                             .arg(escaped(t.inviteText), escaped(deepLink), escaped(t.inviteButton));
    return layout(t.lang, t.inviteTitle, body);
}

QByteArray invalidInvitePage(SiteLanguage language)
{
    const SiteTexts& t = texts(language);
    return layout(t.lang, t.inviteTitle,
                  QStringLiteral("<p class=\"error\" role=\"alert\">%1</p>\n").arg(escaped(t.inviteInvalid)));
}

namespace
{
// Writes the date in the long form of the page's language, independent of the server's own locale.
// The callers test isValid() first and choose another text or leave the part out.
QString dateText(SiteLanguage language, const QDate& date)
{
    return QLocale(language == SiteLanguage::English ? QLocale::English : QLocale::German)
        .toString(date, QLocale::LongFormat);
}

// Maps the status word to an index of statusNames. Any other word than the first two, on_track
// included, takes the last name.
QString statusName(const SiteTexts& t, const QString& status)
{
    if (status == QLatin1String("critical"))
        return t.statusNames[0];
    if (status == QLatin1String("at_risk"))
        return t.statusNames[1];
    return t.statusNames[2];
}
} // namespace

// Shows the figures first, then the milestones, the open tasks and the link's expiry. The
// project's name goes to layout() unescaped because layout() escapes titles.
QByteArray statusPage(SiteLanguage language, const ShareStatus& status)
{
    const SiteTexts& t = texts(language);
    // Adding 0.5 before the cut to int rounds to the nearest whole number: 2 of 3 gives 66.67 +
    // 0.5 = 67.17 and so 67. A project without tasks shows 0 instead of dividing by zero.
    const int percent = status.total > 0 ? int(100.0 * status.done / status.total + 0.5) : 0;
    // The chained arg() calls in the progress text do no harm, as the first inserts just a number:
    // "%1 of %2" becomes "2 of %2" and then "2 of 3". The percentage appears twice, as the bar's
    // value and as the text for browsers that draw no bar.
    QString body = QStringLiteral("<p class=\"note\">%1</p>\n<h2>%2</h2>\n<p>%3</p>\n"
                                  "<progress max=\"100\" value=\"%4\" style=\"width:100%\">%4 %</progress>\n"
                                  "<p class=\"meta\">%5</p>\n")
                       .arg(escaped(t.statusLead), escaped(t.statusTitle.arg(statusName(t, status.status))),
                            escaped(t.progress.arg(status.done).arg(status.total)), QString::number(percent),
                            escaped(status.targetDate.isValid() ? t.target.arg(dateText(language, status.targetDate))
                                                                : t.noTarget));
    body += QStringLiteral("<article>\n<h2>%1</h2>\n").arg(escaped(t.milestones));
    // Either the sentence for an empty list or an opening ul is written. The closing tag further
    // down is tied to the same condition, so the two must change together.
    if (status.milestones.isEmpty())
        body += QStringLiteral("<p>%1</p>\n").arg(escaped(t.noMilestones));
    else
        body += QStringLiteral("<ul>\n");
    for (const ShareStatus::Milestone& m : status.milestones) {
        // The line is put together as plain text and escaped as a whole when it enters the li
        // element. The title is only appended and never serves as a template, so a percent sign in
        // it is kept.
        QString line = (m.done ? QStringLiteral("✓ ") : QString()) + m.title;
        if (m.due.isValid())
            line += QStringLiteral(" · ") + t.due.arg(dateText(language, m.due));
        body += QStringLiteral("<li>%1</li>\n").arg(escaped(line));
    }
    if (!status.milestones.isEmpty())
        body += QStringLiteral("</ul>\n");
    body += QStringLiteral("</article>\n<article>\n<h2>%1</h2>\n").arg(escaped(t.openTasks));
    if (status.openTasks.isEmpty())
        body += QStringLiteral("<p>%1</p>\n").arg(escaped(t.noOpenTasks));
    else
        body += QStringLiteral("<ul>\n");
    for (const ShareStatus::OpenTask& task : status.openTasks) {
        QString line = task.title;
        // Only work in progress is marked; a task with another status shows no word for it.
        if (task.status == QLatin1String("doing"))
            line += QStringLiteral(" · ") + t.doing;
        if (task.due.isValid())
            line += QStringLiteral(" · ") + t.due.arg(dateText(language, task.due));
        body += QStringLiteral("<li>%1</li>\n").arg(escaped(line));
    }
    if (!status.openTasks.isEmpty())
        body += QStringLiteral("</ul>\n");
    body += QStringLiteral("</article>\n");
    // The day is taken in UTC, so the text does not depend on the server's time zone: an expiry at
    // 00:30 with offset +02:00 shows the day before. Without a valid expiry the sentence is left
    // out.
    if (status.expiresAt.isValid())
        body += QStringLiteral("<p class=\"note\">%1</p>\n")
                    .arg(escaped(t.validUntil.arg(dateText(language, status.expiresAt.toUTC().date()))));
    // The wide card gives the two lists more room than the forms need.
    return layout(t.lang, status.name, body, QString(), true);
}

// The general failure message under the status page's title, for a status that could not be read,
// as opposed to a link that is not valid.
QByteArray failurePage(SiteLanguage language)
{
    const SiteTexts& t = texts(language);
    return layout(t.lang, t.statusInvalidTitle,
                  QStringLiteral("<p class=\"error\" role=\"alert\">%1</p>\n").arg(escaped(t.failed)));
}

// One text covers expired, revoked and unknown links alike, as readShareStatus() answers nothing
// in all these cases and the page cannot tell them apart.
QByteArray statusLinkInvalidPage(SiteLanguage language)
{
    const SiteTexts& t = texts(language);
    return layout(t.lang, t.statusInvalidTitle,
                  QStringLiteral("<p class=\"error\" role=\"alert\">%1</p>\n").arg(escaped(t.statusInvalid)));
}

// Lists the messages in the order given, so the promise of "newest first" in the note holds only
// if the caller passes them that way.
QByteArray mailboxPage(const QList<MailMessage>& messages)
{
    QString body =
        QStringLiteral("<p class=\"note\">Messages the local server would have sent, newest first. "
                       "<a href=\"/mailbox\">Reload</a></p>\n");
    if (messages.isEmpty())
        body += QStringLiteral("<p>No messages yet.</p>\n");
    for (const MailMessage& message : messages) {
        // Subject, recipient and body are escaped, so a message with markup is shown as its
        // source. The pre element keeps the line breaks of the body. The time is converted to UTC
        // first, which makes the quoted 'UTC' in the format, a literal text, true.
        body += QStringLiteral(
                    "<article>\n<h2>%1</h2>\n<p class=\"meta\">To %2 · %3</p>\n<pre>%4</pre>\n</article>\n")
                    .arg(escaped(message.subject), escaped(message.to),
                         escaped(message.date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))),
                         escaped(message.body));
    }
    return layout("en", QStringLiteral("Mailbox (local)"), body, QString(), true);
}

} // namespace kelu::backend

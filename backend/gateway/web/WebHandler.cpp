/*
 * Answers the site's requests by turning the path into a route and returning a finished page for
 * it. routeOf() serves both handles() and handle(), so the two agree on which paths belong here.
 * handle() checks method, sender or token first, then passes form posts to the two coroutines in
 * Private, which call AuthService. No sign-in state is kept in these classes: the challenge and
 * the address come back with each form post, so the challenge is checked anew every time. A
 * verified code ends in a page that leads on to the callback address.
 */
#include "web/WebHandler.h"

#include "auth/AuthService.h"
#include "auth/Pkce.h"
#include "web/CallbackUrl.h"
#include "web/FormData.h"
#include "web/SitePages.h"

#include <QUrl>
#include <QUrlQuery>

namespace kelu::backend
{

namespace
{
// A new page needs a value here, a branch in routeOf() and a case in handle(); without the branch
// its path stays Unknown and handles() turns it down.
enum class Page { Login, EmailPost, CodePost, Mailbox, Invite, Status, Unknown };

struct Route {
    Page page = Page::Unknown;
    SiteLanguage language = SiteLanguage::German;
    QString token; // of a status page: /status/<token>
};

const QString kStatusPrefix = QStringLiteral("/status/");

// Strips the language first, then compares the rest with the German paths, so both languages share
// one table. "/en/status/abc" becomes "/status/abc" and yields Status, English and the token
// "abc"; "/status/" with nothing after it stays Unknown.
Route routeOf(const QString& path)
{
    QString rest = path;
    Route route;
    // Compared before the prefix is stripped, so "/en/mailbox" is no route: the mailbox has a
    // single path and is in English.
    if (rest == QLatin1String("/mailbox"))
        return {Page::Mailbox, SiteLanguage::English, {}};
    if (rest.startsWith(QLatin1String("/en/"))) {
        route.language = SiteLanguage::English;
        // Drops the three characters of "/en" and keeps the slash that the comparisons below
        // expect.
        rest = rest.mid(3);
    }
    if (rest == QLatin1String("/login"))
        route.page = Page::Login;
    else if (rest == QLatin1String("/login/email"))
        route.page = Page::EmailPost;
    else if (rest == QLatin1String("/login/code"))
        route.page = Page::CodePost;
    else if (rest == QLatin1String("/invite"))
        route.page = Page::Invite;
    else if (rest.startsWith(kStatusPrefix) && rest.size() > kStatusPrefix.size()) {
        route.page = Page::Status;
        // Whatever follows the prefix is taken as it is; whether it names a share is decided by
        // readShareStatus().
        route.token = rest.mid(kStatusPrefix.size());
    }
    return route;
}

// Pages carry codes in forms and links: never cached, never framed, no referrer, nothing
// loaded from elsewhere.
HttpResponse page(int status, const QByteArray& html)
{
    HttpResponse response = HttpResponse::html(status, html);
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Referrer-Policy", "no-referrer");
    response.setHeader("X-Frame-Options", "DENY");
    response.setHeader("X-Content-Type-Options", "nosniff");
    // form-action, frame-ancestors and base-uri do not fall back to default-src, so they have to
    // be spelled out. With default-src 'none', a page that gains a script or a font stays without
    // it until the policy names its source.
    response.setHeader(
        "Content-Security-Policy",
        "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; form-action 'self'; "
        "frame-ancestors 'none'; base-uri 'none'");
    return response;
}

HttpResponse methodNotAllowed(const QByteArray& allowed)
{
    HttpResponse response = HttpResponse::text(405, "Method not allowed\n");
    response.setHeader("Allow", allowed);
    return response;
}

// The order of the tests decides: a failure with status 400 and code "otp_expired" is a WrongCode,
// and would be shown as InvalidEmail if the status were tested first. A rate limit is recognised
// by status or by code, whichever the failure carries.
SiteProblem problemOf(const AuthFailure& failure)
{
    if (failure.status == 429 || failure.errorCode.contains(QLatin1String("rate_limit")))
        return SiteProblem::RateLimited;
    if (failure.errorCode == QLatin1String("otp_expired"))
        return SiteProblem::WrongCode;
    if (failure.status == 400)
        return SiteProblem::InvalidEmail;
    return SiteProblem::Failed;
}

// Whether a form post comes from a page of another site. Browsers say so in Sec-Fetch-Site;
// older ones only send Origin, which must then be this site (as clients are told of it, or as
// the browser addressed it). A post with neither header is no browser's cross-site post.
bool crossSitePost(const HttpRequest& request, const GatewayConfig& config)
{
    // When present, this header settles the question and Origin is not looked at. "same-site", a
    // page on a sibling subdomain, is refused as well; "none" stands for a request the user
    // started directly.
    const QByteArray site = request.header("sec-fetch-site");
    if (!site.isEmpty())
        return site != "same-origin" && site != "none";
    const QByteArray origin = request.header("origin");
    if (origin.isEmpty())
        return false;
    // An Origin header holds scheme, host and port without a path, so the configured URL is cut
    // down to the same form before the two are compared as text.
    const QUrl publicUrl(config.publicUrl);
    const QByteArray publicOrigin = publicUrl.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                       QUrl::RemoveUserInfo)
                                        .toString(QUrl::FullyEncoded)
                                        .toUtf8();
    const QByteArray host = request.header("host");
    // Either match is enough. The second one takes the scheme from the configuration and the host
    // from the request, so the site also accepts its own forms when it is opened under another
    // host name. Without a Host header only the configured origin counts.
    return origin != publicOrigin && (host.isEmpty() || origin != publicUrl.scheme().toUtf8() + "://" + host);
}

// A host name or address that only this computer reaches, with or without a port.
bool loopbackHost(const QByteArray& hostHeader)
{
    QString host = QString::fromLatin1(hostHeader).toLower();
    // Brackets mark an IPv6 address: "[::1]:8080" gives "::1". With exactly one colon the part
    // behind it is a port, so "localhost:8080" gives "localhost". A bare "::1" has two colons and
    // is left whole.
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return false;
        host = host.mid(1, close - 1);
    } else if (host.count(u':') == 1) {
        host = host.section(u':', 0, 0);
    }
    if (host == QLatin1String("localhost"))
        return true;
    // Parses literal addresses and looks no name up: any name other than localhost, like an empty
    // header, gives a null address and so false.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

// Holds references, so the context and the service must outlive the handler.
struct WebHandler::Private {
    GatewayContext& context;
    AuthService& service;

    // In both coroutines `form` refers to a temporary in handle() that is gone once the call has
    // returned its task. A QCoro::Task starts running at once, so the fields must be read before
    // the first co_await; clientAddress is taken by value and stays valid after it.
    QCoro::Task<HttpResponse> emailPosted(SiteLanguage language, const QHash<QString, QString>& form,
                                          QString clientAddress);
    QCoro::Task<HttpResponse> codePosted(SiteLanguage language, const QHash<QString, QString>& form,
                                         QString clientAddress);
    // The link in the code form and the page itself hang on this same condition; handle() further
    // demands a loopback peer and host.
    bool mailboxOn() const { return context.config.devMailbox && service.mailer().isConfigured(); }
    QString mailboxUrl() const { return mailboxOn() ? QStringLiteral("/mailbox") : QString(); }
};

WebHandler::WebHandler(GatewayContext& context, AuthService& service)
    : d(std::make_unique<Private>(Private{context, service}))
{
}

// Defined here because unique_ptr needs the complete Private to delete it, and the header only
// declares it.
WebHandler::~WebHandler() = default;

// Looks at the path alone: "/mailbox" counts as handled even when the mailbox is off, and handle()
// then answers 404.
bool WebHandler::handles(const QString& path)
{
    return routeOf(path).page != Page::Unknown;
}

// The request is taken by value so that it lives in the coroutine across the awaits. The handler
// itself must live until the task is done, since `d` is still used after them.
QCoro::Task<HttpResponse> WebHandler::handle(HttpRequest request)
{
    const Route route = routeOf(request.path);
    switch (route.page) {
    case Page::Login: {
        if (request.method != "GET")
            co_return methodNotAllowed("GET");
        const QString challenge = request.queryValue(QStringLiteral("challenge")).value_or(QString());
        if (!pkce::isValidChallenge(challenge))
            co_return page(400, invalidLinkPage(route.language));
        co_return page(200, emailFormPage(route.language, challenge, QString(), SiteProblem::None));
    }
    case Page::EmailPost: {
        if (request.method != "POST")
            co_return methodNotAllowed("POST");
        if (crossSitePost(request, d->context.config))
            co_return page(403, invalidLinkPage(route.language));
        auto task = d->emailPosted(route.language, parseFormData(request.body), request.clientAddress());
        co_return co_await std::move(task);
    }
    case Page::CodePost: {
        if (request.method != "POST")
            co_return methodNotAllowed("POST");
        if (crossSitePost(request, d->context.config))
            co_return page(403, invalidLinkPage(route.language));
        auto task = d->codePosted(route.language, parseFormData(request.body), request.clientAddress());
        co_return co_await std::move(task);
    }
    // Peer and Host are both checked because a request relayed by a proxy on this machine has a
    // loopback peer, yet may name a public host.
    case Page::Mailbox:
        // Local development only, and only to this computer: the page shows every code. To
        // anyone else it does not exist.
        if (!d->mailboxOn() || !request.peer.isLoopback() || !loopbackHost(request.header("host")))
            co_return HttpResponse::text(404, "Not found\n");
        // Comes after the 404, since a 405 would tell other computers that the page exists.
        if (request.method != "GET")
            co_return methodNotAllowed("GET");
        co_return page(200, mailboxPage(d->service.mailer().messages()));
    case Page::Invite: {
        if (request.method != "GET")
            co_return methodNotAllowed("GET");
        // The token goes on to the program as it came; one of another form never reaches a page.
        const QString token = request.queryValue(QStringLiteral("token")).value_or(QString());
        if (!isLinkToken(token))
            co_return page(400, invalidInvitePage(route.language));
        co_return page(200, invitePage(route.language, inviteDeepLinkUrl(token)));
    }
    case Page::Status: {
        if (request.method != "GET")
            co_return methodNotAllowed("GET");
        // A database error becomes a 503 page; other exceptions leave through the task to whoever
        // awaits it.
        try {
            auto read = readShareStatus(d->context.db, route.token);
            const std::optional<ShareStatus> status = co_await std::move(read);
            if (!status)
                co_return page(404, statusLinkInvalidPage(route.language));
            co_return page(200, statusPage(route.language, *status));
        } catch (const PgError&) {
            co_return page(503, failurePage(route.language));
        }
    }
    case Page::Unknown:
        break;
    }
    co_return HttpResponse::text(404, "Not found\n");
}

QCoro::Task<HttpResponse> WebHandler::Private::emailPosted(SiteLanguage language,
                                                           const QHash<QString, QString>& form,
                                                           QString clientAddress)
{
    const QString challenge = form.value(QStringLiteral("challenge"));
    // The challenge is a form field and can arrive changed or missing, so the check made when the
    // login page was opened does not cover it.
    if (!pkce::isValidChallenge(challenge))
        co_return page(400, invalidLinkPage(language));
    const QString email = form.value(QStringLiteral("email")).trimmed();
    auto task = service.sendEmailCode(email, challenge, clientAddress);
    const AuthResult<Done> sent = co_await std::move(task);
    if (!sent.ok()) {
        const AuthFailure& failure = sent.failure();
        // Shows the same form again with the challenge and the address as typed, so the user can
        // correct it and go on with the same sign-in.
        co_return page(failure.status, emailFormPage(language, challenge, email, problemOf(failure)));
    }
    // From here on the form carries the address in lower case, while sendEmailCode() was given it
    // as typed.
    co_return page(200, codeFormPage(language, challenge, email.toLower(), SiteProblem::None, mailboxUrl()));
}

QCoro::Task<HttpResponse> WebHandler::Private::codePosted(SiteLanguage language,
                                                          const QHash<QString, QString>& form,
                                                          QString clientAddress)
{
    const QString challenge = form.value(QStringLiteral("challenge"));
    if (!pkce::isValidChallenge(challenge))
        co_return page(400, invalidLinkPage(language));
    const QString email = form.value(QStringLiteral("email")).trimmed();
    auto task = service.verifyEmailCode(email, form.value(QStringLiteral("code")), clientAddress);
    const AuthResult<QString> verified = co_await std::move(task);
    if (!verified.ok()) {
        const AuthFailure& failure = verified.failure();
        // Stays on the code form, so another code can be tried without asking for a new mail.
        co_return page(failure.status,
                       codeFormPage(language, challenge, email.toLower(), problemOf(failure), mailboxUrl()));
    }
    // A page rather than a bare redirect: a browser that does not follow a custom scheme on its
    // own still shows where the sign-in goes on, and the link to get there.
    co_return page(200, callbackPage(language, signInCallbackUrl(verified.value())));
}

} // namespace kelu::backend

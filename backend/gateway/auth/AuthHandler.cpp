/*
 * Maps requests under /auth/v1/ to operations of AuthService and turns their outcomes into HTTP
 * responses. handle() checks the path prefix and the body, serves otp, verify and token without a
 * session, and authenticates the bearer token before it dispatches the rest. The functions of
 * Private read their fields from the JSON body or the query, refuse what they can judge alone, and
 * then await one service operation. Outcomes travel as AuthResult, so a refusal keeps its status
 * and code up to the response. Nothing is remembered between requests.
 */
#include "auth/AuthHandler.h"

#include "auth/AuthService.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kelu::backend
{

namespace
{
// Has no trailing slash: handle() adds one for its check and cuts off just this length, so
// "/auth/v1/factors/x" leaves "/factors/x", which splits into "factors" and "x".
const QString Prefix = QStringLiteral("/auth/v1");

HttpResponse refused(const AuthFailure& failure)
{
    return HttpResponse::authError(failure.status, failure.errorCode, failure.message);
}

// For operations whose value is itself the response body, so T must be something a QJsonDocument
// can be built from. Results of type Done or QString are turned into JSON by their callers
// instead.
template <typename T> HttpResponse answer(const AuthResult<T>& result)
{
    if (!result.ok())
        return refused(result.failure());
    return HttpResponse::json(200, QJsonDocument(result.value()));
}

// An absent body counts as an empty object; anything but a JSON object is refused.
std::optional<QJsonObject> jsonBody(const HttpRequest& request)
{
    // A body of nothing but whitespace counts as absent too. Fields then read as empty strings, so
    // a request lacking them fails on the field checks and not as bad_json.
    if (request.body.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // Valid JSON such as [1] parses without an error, so the test for an object is needed as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

HttpResponse badJson()
{
    return HttpResponse::authError(400, QStringLiteral("bad_json"),
                                   QStringLiteral("Could not parse request body as JSON object"));
}

HttpResponse methodNotAllowed()
{
    return HttpResponse::authError(405, QStringLiteral("method_not_allowed"),
                                   QStringLiteral("Method not allowed"));
}

HttpResponse notFound()
{
    return HttpResponse::authError(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}
} // namespace

// The coroutines take body, request, route and caller by reference, and a coroutine frame keeps
// just the reference. These objects must therefore live until the task has finished; handle()
// ensures this by holding them in its own frame while it awaits. The client address is passed by
// value because it is a temporary at the call.
struct AuthHandler::Private {
    GatewayContext& context;
    AuthService& service;

    QCoro::Task<HttpResponse> otp(const QJsonObject& body, QString clientAddress);
    QCoro::Task<HttpResponse> verify(const QJsonObject& body, QString clientAddress);
    QCoro::Task<HttpResponse> token(const HttpRequest& request, const QJsonObject& body);
    QCoro::Task<HttpResponse> logout(const HttpRequest& request, const SessionCaller& caller);
    QCoro::Task<HttpResponse> factors(const HttpRequest& request, const QStringList& route,
                                      const QJsonObject& body, const SessionCaller& caller);
};

// Only references are kept, so the context and the service must outlive the handler.
AuthHandler::AuthHandler(GatewayContext& context, AuthService& service)
    : d(std::make_unique<Private>(Private{context, service}))
{
}

// Defined here because the unique_ptr can delete Private only where that type is complete.
AuthHandler::~AuthHandler() = default;

// The request is taken by value so that it stays alive in the coroutine frame across each
// co_await. The order of the checks decides which error wins: a POST with broken JSON to an
// unknown endpoint gets 400 and not 404, and a wrong method on otp, verify or token gets 405
// without a look at any bearer token.
QCoro::Task<HttpResponse> AuthHandler::handle(HttpRequest request)
{
    // The slash belongs to the test, otherwise a path like /auth/v1x/otp would match.
    if (!request.path.startsWith(Prefix + QLatin1Char('/')))
        co_return notFound();
    // Empty parts are dropped, so "/auth/v1//otp/" still gives the single part "otp". A bare
    // "/auth/v1/" gives an empty list, which has to be caught before first() is called.
    const QStringList route = request.path.mid(Prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (route.isEmpty())
        co_return notFound();
    const QString& endpoint = route.first();
    const bool post = request.method == "POST";

    // Only POST bodies are parsed. Other methods get an empty object whatever they send, so a
    // DELETE with an unreadable body is not refused for it.
    const auto body = post ? jsonBody(request) : std::optional<QJsonObject>(QJsonObject());
    if (!body)
        co_return badJson();

    // The size test makes longer paths such as "otp/x" fall through to the 404 below.
    if (route.size() == 1 && endpoint == QLatin1String("otp")) {
        if (!post)
            co_return methodNotAllowed();
        auto task = d->otp(*body, request.clientAddress());
        co_return co_await std::move(task);
    }
    if (route.size() == 1 && endpoint == QLatin1String("verify")) {
        if (!post)
            co_return methodNotAllowed();
        auto task = d->verify(*body, request.clientAddress());
        co_return co_await std::move(task);
    }
    if (route.size() == 1 && endpoint == QLatin1String("token")) {
        if (!post)
            co_return methodNotAllowed();
        auto task = d->token(request, *body);
        co_return co_await std::move(task);
    }

    // Everything else acts for a signed-in session.
    const bool known =
        (route.size() == 1 && (endpoint == QLatin1String("logout") || endpoint == QLatin1String("user"))) ||
        endpoint == QLatin1String("factors");
    // Answered before the token is looked at, so an unknown path gives 404 with or without one. A
    // path under factors passes here at any depth; factors() checks its shape once the caller is
    // authenticated.
    if (!known)
        co_return notFound();
    // A missing token becomes an empty one, which authenticate() refuses as no_authorization;
    // bad_jwt is left for tokens that are present but not accepted.
    const AuthResult<SessionCaller> caller =
        d->service.authenticate(request.bearerToken().value_or(QByteArray()));
    if (!caller.ok())
        co_return refused(caller.failure());

    // The endpoint name suffices from here on: logout and user passed the check above only as
    // single parts, and what remains after both is factors.
    if (endpoint == QLatin1String("logout")) {
        if (!post)
            co_return methodNotAllowed();
        auto task = d->logout(request, caller.value());
        co_return co_await std::move(task);
    }
    if (endpoint == QLatin1String("user")) {
        if (request.method != "GET")
            co_return methodNotAllowed();
        auto task = d->service.user(caller.value());
        const auto result = co_await std::move(task);
        co_return answer(result);
    }
    auto task = d->factors(request, route, *body, caller.value());
    co_return co_await std::move(task);
}

QCoro::Task<HttpResponse> AuthHandler::Private::otp(const QJsonObject& body, QString clientAddress)
{
    // A missing method reads as an empty string and is refused, so a sign-in cannot start without
    // PKCE. Both "S256" and "s256" are accepted.
    const QString method = body.value("code_challenge_method").toString();
    if (method.compare(QLatin1String("s256"), Qt::CaseInsensitive) != 0)
        co_return refused(refusal::invalidRequest(QStringLiteral("code_challenge_method must be s256")));
    // create_user counts as true when it is missing or not a boolean. An email or challenge of the
    // wrong JSON type arrives as an empty string and is left to the service to judge.
    auto task = service.sendEmailCode(body.value("email").toString(), body.value("code_challenge").toString(),
                                      clientAddress, body.value("create_user").toBool(true));
    const AuthResult<Done> sent = co_await std::move(task);
    if (!sent.ok())
        co_return refused(sent.failure());
    // The same empty object answers a code that was sent and an unknown address with create_user
    // false, so the body does not tell the two apart.
    co_return HttpResponse::json(200, QJsonDocument(QJsonObject()));
}

QCoro::Task<HttpResponse> AuthHandler::Private::verify(const QJsonObject& body, QString clientAddress)
{
    if (body.value("type").toString() != QLatin1String("email"))
        co_return refused(refusal::invalidRequest(QStringLiteral("Only the type email is supported")));
    auto task = service.verifyEmailCode(body.value("email").toString(), body.value("token").toString(),
                                        clientAddress);
    const AuthResult<QString> verified = co_await std::move(task);
    if (!verified.ok())
        co_return refused(verified.failure());
    // No session tokens are given out yet. The client has to trade this code, together with its
    // code_verifier, at the token endpoint with grant_type=pkce.
    co_return HttpResponse::json(200, QJsonDocument(QJsonObject{{"auth_code", verified.value()}}));
}

QCoro::Task<HttpResponse> AuthHandler::Private::token(const HttpRequest& request, const QJsonObject& body)
{
    // The grant type comes from the query string while the credentials come from the body. A
    // missing one is treated like an unknown one.
    const QString grant = request.queryValue(QStringLiteral("grant_type")).value_or(QString());
    if (grant == QLatin1String("pkce")) {
        auto task = service.exchangeAuthCode(body.value("auth_code").toString(),
                                             body.value("code_verifier").toString());
        const auto result = co_await std::move(task);
        co_return answer(result);
    }
    if (grant == QLatin1String("refresh_token")) {
        auto task = service.refresh(body.value("refresh_token").toString());
        const auto result = co_await std::move(task);
        co_return answer(result);
    }
    co_return HttpResponse::authError(400, QStringLiteral("unsupported_grant_type"),
                                      QStringLiteral("Unsupported grant type"));
}

QCoro::Task<HttpResponse> AuthHandler::Private::logout(const HttpRequest& request,
                                                       const SessionCaller& caller)
{
    // Without a scope the sign-out is global. An unknown name is refused before anything is
    // revoked.
    const QString scopeName = request.queryValue(QStringLiteral("scope")).value_or(QStringLiteral("global"));
    // Left without a value because each branch below either assigns it or returns; a new branch
    // must do the same.
    SessionTokens::Scope scope;
    if (scopeName == QLatin1String("local"))
        scope = SessionTokens::Scope::Local;
    else if (scopeName == QLatin1String("global"))
        scope = SessionTokens::Scope::Global;
    else if (scopeName == QLatin1String("others"))
        scope = SessionTokens::Scope::Others;
    else
        co_return refused(refusal::invalidRequest(QStringLiteral("scope must be local, global or others")));
    auto task = service.signOut(caller, scope);
    const AuthResult<Done> done = co_await std::move(task);
    if (!done.ok())
        co_return refused(done.failure());
    co_return HttpResponse::noContent();
}

// The number of path parts selects the operation, with route[0] being "factors". Within each shape
// the path is judged first (404), then the method (405), then the body fields (400).
QCoro::Task<HttpResponse> AuthHandler::Private::factors(const HttpRequest& request, const QStringList& route,
                                                        const QJsonObject& body, const SessionCaller& caller)
{
    // /factors, /factors/<id>, /factors/<id>/challenge, /factors/<id>/verify
    if (route.size() == 1) {
        if (request.method != "POST")
            co_return methodNotAllowed();
        const QString type = body.value("factor_type").toString();
        if (type != QLatin1String("totp"))
            co_return refused(refusal::invalidRequest(QStringLiteral("factor_type must be totp")));
        const QString name = body.value("friendly_name").toString().trimmed();
        // Counted after trimming and in UTF-16 units: 100 letters with blanks around them pass,
        // while 60 emoji of two units each count as 120 and are refused.
        if (name.size() > 100)
            co_return refused(refusal::invalidRequest(QStringLiteral("friendly_name is too long")));
        auto task = service.enrolFactor(caller, name);
        const auto result = co_await std::move(task);
        co_return answer(result);
    }
    // The one-part path has returned above, so at(1) exists. Lower case gives an id one spelling
    // before it reaches the service.
    const QString factorId = route.at(1).toLower();
    if (route.size() > 3 || !isUuid(factorId))
        co_return notFound();
    if (route.size() == 2) {
        if (request.method != "DELETE")
            co_return methodNotAllowed();
        auto task = service.removeFactor(caller, factorId);
        const auto result = co_await std::move(task);
        co_return answer(result);
    }
    const QString action = route.at(2);
    // Checked before the method, so an unknown action is 404 for any method while GET on a known
    // one is 405.
    if (action != QLatin1String("challenge") && action != QLatin1String("verify"))
        co_return notFound();
    if (request.method != "POST")
        co_return methodNotAllowed();
    if (action == QLatin1String("challenge")) {
        auto task = service.challengeFactor(caller, factorId);
        const auto result = co_await std::move(task);
        co_return answer(result);
    }
    const QString challengeId = body.value("challenge_id").toString().toLower();
    if (!isUuid(challengeId))
        co_return refused(refusal::invalidRequest(QStringLiteral("challenge_id must be a UUID")));
    // The code goes on as it was sent; the service strips blanks from it.
    auto task = service.verifyFactor(caller, factorId, challengeId, body.value("code").toString());
    const auto result = co_await std::move(task);
    co_return answer(result);
}

} // namespace kelu::backend

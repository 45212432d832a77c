/*
 * Wires the pool, the handlers and the HTTP server together in one Private object and decides
 * which handler answers a request. route() narrows step by step: health check, sign-in site, known
 * prefix, API key, then the auth endpoints, and for the rest the caller's token and live session
 * before functions or tables are reached. Sockets take their own way through acceptWebSocket().
 * start() checks the surroundings first and opens the port last, and a failed step leaves its
 * reason in errorString(). Handlers left out at build time answer 404, or a close code on the
 * socket.
 */
#include "app/Gateway.h"

#include "app/RequestAuth.h"
#include "http/HttpServer.h"
#include "rest/RestHandler.h"

#include <QDateTime>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

#if __has_include("auth/AuthService.h")
#include "auth/AuthHandler.h"
#include "auth/AuthService.h"
#define KELU_GW_AUTH_SERVICE 1
#endif
#if defined(KELU_GW_AUTH_SERVICE) && defined(KELU_GW_WEB)
#include "web/WebHandler.h"
#endif
#ifdef KELU_GW_REALTIME
#include "realtime/RealtimeHub.h"
#endif
#if defined(KELU_GW_AUTH_SERVICE) && defined(KELU_GW_FUNCTIONS)
#include "functions/FunctionRouter.h"
#include "functions/InviteFunctions.h"
#define KELU_GW_EDGE_FUNCTIONS 1
#endif

namespace kelu::backend
{

namespace
{

const QString kRealtimePath = QStringLiteral("/realtime/v1/websocket");

bool under(const QString& path, QLatin1StringView prefix)
{
    // The character after the prefix must be a slash: "/rest/v1" and "/rest/v1/tasks" match,
    // "/rest/v10" does not.
    return path == prefix ||
           (path.startsWith(prefix) && path.size() > prefix.size() && path[prefix.size()] == u'/');
}

HttpResponse notFound()
{
    return HttpResponse::json(404, QByteArray(R"({"message":"not found"})"));
}

#ifdef KELU_GW_AUTH_SERVICE
// route() calls this for verdicts other than Allowed. Unavailable ends in the 503 at the bottom,
// so a session that could not be checked is refused and not let through. 401 says the session is
// over; 403 says it lives but lacks the second factor.
HttpResponse sessionRefusal(SessionGuard::Verdict verdict)
{
    switch (verdict) {
    case SessionGuard::Verdict::Allowed:
        break;
    case SessionGuard::Verdict::SessionEnded:
        return HttpResponse::restError(401, QStringLiteral("PGRST301"), QStringLiteral("JWT session has ended"));
    case SessionGuard::Verdict::SecondFactorRequired:
        return HttpResponse::restError(403, QStringLiteral("42501"),
                                       QStringLiteral("this account requires a second factor (aal2)"));
    case SessionGuard::Verdict::Unavailable:
        break;
    }
    return HttpResponse::restError(503, QStringLiteral("PGRST001"), QStringLiteral("database unavailable"));
}
#endif

} // namespace

// Members are built in this order and destroyed in reverse. config comes first because db reads
// it, context precedes the handlers that refer to it, and authService precedes those that take it
// or its session guard. server is last, so it goes away before the handlers its callbacks use.
struct Gateway::Private {
    GatewayConfig config;
    PgPool db;
    // Holds its own copy of the configuration but a reference to db. A change made through
    // context() after construction does not reach the `config` member above, which start() and
    // bodyLimit() read.
    GatewayContext context;
    RequestAuth auth;
    RestHandler rest;
#ifdef KELU_GW_AUTH_SERVICE
    AuthService authService;
    AuthHandler authHandler;
#endif
#if defined(KELU_GW_AUTH_SERVICE) && defined(KELU_GW_WEB)
    WebHandler web;
#endif
#ifdef KELU_GW_REALTIME
    RealtimeHub realtime;
#endif
#ifdef KELU_GW_EDGE_FUNCTIONS
    FunctionRouter functions;
    InviteFunctions invitations;
#endif
    HttpServer server;
    QString error;

    explicit Private(GatewayConfig configuration)
        : config(std::move(configuration)),
          db(config.conninfo, config.poolSize), context{config, db, Jwt(config.jwtSecret),
                                                        [] { return QDateTime::currentMSecsSinceEpoch(); }},
          auth(context), rest(db)
#ifdef KELU_GW_AUTH_SERVICE
          ,
          authService(context), authHandler(context, authService)
#endif
#if defined(KELU_GW_AUTH_SERVICE) && defined(KELU_GW_WEB)
          ,
          web(context, authService)
#endif
#ifdef KELU_GW_REALTIME
          ,
          realtime(context, authService.sessionGuard())
#endif
#ifdef KELU_GW_EDGE_FUNCTIONS
          ,
          invitations(context)
#endif
          ,
          server([this](HttpRequest request) { return route(std::move(request)); }, limits(config))
    {
        // Registered in every build; without realtime, acceptWebSocket() closes the socket with a
        // reason.
        server.setWebSocketHandler(kRealtimePath, [this](QWebSocket* socket) { acceptWebSocket(socket); });
        server.setBodyLimit([this](const HttpRequest& head) { return bodyLimit(head); });
#ifdef KELU_GW_EDGE_FUNCTIONS
        invitations.addTo(functions);
#endif
    }

    static HttpLimits limits(const GatewayConfig& config)
    {
        HttpLimits limits;
        // The larger of the two, because a file may lower maxBodyBytes alone: with 8192 there and
        // the small limit at its default of 16384, the server-wide cap must be 16384 for the small
        // limit to hold. bodyLimit() then sets the figure for each request.
        limits.maxBodyBytes = std::max(config.maxBodyBytes, config.maxSmallBodyBytes);
        limits.maxConnections = config.maxConnections;
        limits.maxConnectionsPerAddress = config.maxConnectionsPerAddress;
        return limits;
    }

    // Only writes of data need room: POST, PUT and PATCH under /rest/v1/, apply_mutations
    // batches above all. The sign-in site's forms, the auth endpoints, the edge functions and
    // everything else carry a few fields. Decided from the head alone, before any of the body is read.
    qint64 bodyLimit(const HttpRequest& head) const
    {
        const bool write = head.method == "POST" || head.method == "PUT" || head.method == "PATCH";
        // A POST to /rest/v1/tasks gets the large limit; a DELETE there, or a POST to
        // /auth/v1/token, gets the small one.
        if (write && head.path.startsWith(u"/rest/v1/"))
            return config.maxBodyBytes;
        return config.maxSmallBodyBytes;
    }

    QCoro::Task<HttpResponse> route(HttpRequest request);
    void acceptWebSocket(QWebSocket* socket);
};

QCoro::Task<HttpResponse> Gateway::Private::route(HttpRequest request)
{
    // Refers into `request`, which the branches below move into a handler. The path must not be
    // used after such a move, which is why the prefix tests are stored as bools first.
    const QString& path = request.path;
    if (path == u"/health")
        co_return HttpResponse::json(200, QByteArray(R"({"status":"ok"})"));

#if defined(KELU_GW_AUTH_SERVICE) && defined(KELU_GW_WEB)
    // The sign-in site is opened in a browser, which has no key to send.
    if (WebHandler::handles(path)) {
        auto task = web.handle(std::move(request));
        co_return co_await task;
    }
#endif

    const bool restPath = under(path, QLatin1StringView("/rest/v1"));
    const bool authPath = under(path, QLatin1StringView("/auth/v1"));
    const bool functionPath = under(path, QLatin1StringView("/functions/v1"));
    // Comes before the key check, so an unknown path is a 404 with or without a key.
    if (!restPath && !authPath && !functionPath)
        co_return notFound();
    if (!auth.hasApiKey(request))
        co_return RequestAuth::invalidApiKey();

    // Handed over before the bearer token is looked at: an expired token does not cause a refusal
    // here, and no session check runs.
    if (authPath) {
#ifdef KELU_GW_AUTH_SERVICE
        auto task = authHandler.handle(std::move(request));
        co_return co_await task;
#else
        co_return notFound();
#endif
    }
    // A bad token ends the request with its 401; it is not downgraded to an anonymous caller.
    std::variant<Caller, HttpResponse> caller = auth.caller(request);
    if (auto* refusal = std::get_if<HttpResponse>(&caller))
        co_return *refusal;
    Caller who = std::get<Caller>(std::move(caller));
#ifdef KELU_GW_AUTH_SERVICE
    // A signed token is not enough: its session must still be live, and at the level the
    // account requires.
    if (who.claims) {
        // Callers without claims skip this, so anonymous requests cost no session check.
        auto check = authService.sessionGuard().check(*who.claims);
        const SessionGuard::Verdict verdict = co_await std::move(check);
        if (verdict != SessionGuard::Verdict::Allowed)
            co_return sessionRefusal(verdict);
    }
#endif
    if (functionPath) {
#ifdef KELU_GW_EDGE_FUNCTIONS
        auto task = functions.handle(std::move(request), std::move(who));
        co_return co_await task;
#else
        co_return notFound();
#endif
    }
    auto task = rest.handle(std::move(request), std::move(who));
    co_return co_await task;
}

void Gateway::Private::acceptWebSocket(QWebSocket* socket)
{
    // Connected before the key is looked at, so that a socket closed by either refusal below is
    // deleted once it has disconnected.
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // FullyDecoded turns percent escapes back into characters, so the comparison sees the plain
    // key.
    const QString key =
        QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded);
    if (!auth.apiKeyMatches(key)) {
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Invalid API key"));
        return;
    }
#ifdef KELU_GW_REALTIME
    // Undone before the hand-over, so nothing here deletes the socket once the realtime side has
    // it.
    QObject::disconnect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    realtime.accept(socket);
#else
    socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported,
                  QStringLiteral("realtime is not available"));
#endif
}

Gateway::Gateway(GatewayConfig config, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>(std::move(config)))
{
}

Gateway::~Gateway() = default;

// The order matters: the port opens last, so no request arrives before the database has answered
// and the realtime listener runs.
bool Gateway::start()
{
    // Tested here and not in readConfigFile(), because the command line can switch the mailbox on
    // after the file was read.
    if (d->config.devMailbox && !d->config.host.isLoopback()) {
        d->error = QStringLiteral("the development mailbox lists sign-in codes; it is only allowed on a "
                                  "loopback address, not on %1")
                       .arg(d->config.host.toString());
        return false;
    }
    {
        // One connection up front, so a wrong conninfo is reported at start and not as the
        // first request's 503.
        PgConnection probe(d->config.conninfo);
        if (!probe.isOk()) {
            d->error = QStringLiteral("the database cannot be reached: %1").arg(probe.errorMessage());
            return false;
        }
    }
#ifdef KELU_GW_REALTIME
    if (!d->realtime.start()) {
        d->error = QStringLiteral("the realtime listener cannot start");
        return false;
    }
#endif
    if (!d->server.listen(d->config.host, d->config.port)) {
        d->error = QStringLiteral("cannot listen on %1:%2: %3")
                       .arg(d->config.host.toString())
                       .arg(d->config.port)
                       .arg(d->server.errorString());
        return false;
    }
    return true;
}

QString Gateway::errorString() const
{
    return d->error;
}

// Asks the server and not the configuration, where the port may be 0.
quint16 Gateway::port() const
{
    return d->server.port();
}

QString Gateway::listeningUrl() const
{
    QString host = d->config.host.toString();
    if (d->config.host.protocol() == QAbstractSocket::IPv6Protocol)
        host = u'[' + host + u']';
    return QStringLiteral("http://%1:%2").arg(host).arg(port());
}

// A reference to the context the handlers share, valid as long as the gateway. RequestAuth reads
// nowMs at each check, so a clock replaced here takes effect with its next request.
GatewayContext& Gateway::context()
{
    return d->context;
}

} // namespace kelu::backend

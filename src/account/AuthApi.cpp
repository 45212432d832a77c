/*
 * Carries out the auth service's calls as coroutines that share one path. Each call builds a
 * request, and send() has the client form it, passes it to the transport and turns the reply into
 * JSON or an AuthError. Calls that end in tokens go through requestTokens(), which hands the JSON
 * to tokensFrom() to be checked. Nothing is kept between calls: tokens come in as arguments and go
 * out as results, so storing them is up to the caller.
 */
#include "account/AuthApi.h"

#include "account/Logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace kelu::account
{

namespace
{

// Like every backend client: a success reply that fails its check reports 502.
constexpr int kSchemaStatus = 502;

// For replies with a 2xx status whose body cannot be used. The error then carries 502 rather than
// the 200 that was received, which would look like a success.
AuthError schemaFailure()
{
    return {AuthErrorCode::Unknown, kSchemaStatus};
}

sync::BackendRequest post(const QString& path, const QJsonObject& body)
{
    sync::BackendRequest request;
    request.method = "POST";
    request.path = path;
    request.json = body;
    // The client would add the data layer's token; these calls carry their own or none.
    request.auth = sync::Auth::Never;
    return request;
}

// Appends the header and does not replace an earlier one, so apply it once per request.
sync::BackendRequest withBearer(sync::BackendRequest request, const QString& accessToken)
{
    request.headers.append(qMakePair(QByteArray("authorization"), "Bearer " + accessToken.toUtf8()));
    return request;
}

// The id is percent-encoded so that it stays a single path segment: "a/b" becomes "a%2Fb" and
// cannot change which address is called.
QString factorPath(const QString& factorId, const char* action)
{
    return QStringLiteral("/auth/v1/factors/") + QString::fromLatin1(QUrl::toPercentEncoding(factorId)) +
           QLatin1Char('/') + QLatin1String(action);
}

} // namespace

AuthApi::AuthApi(sync::BackendClient& client, sync::Transport& transport, const core::Clock& clock)
    : m_client(client), m_transport(transport), m_clock(clock)
{
}

// `mapping` only chooses how a refusal is read: Factor also recognises a wrong second-factor code,
// Session does not. A success is handled the same way for both.
QCoro::Task<AuthResult<QJsonValue>> AuthApi::send(sync::BackendRequest request, Mapping mapping)
{
    sync::Result<sync::HttpRequest> formed = m_client.form(request, sync::ErrorKind::Account);
    // The request could not be formed, so nothing is sent and the error keeps the status that
    // forming gave.
    if (!formed.ok())
        co_return AuthError{AuthErrorCode::Unknown, formed.error().status};
    // Method and path only: bodies and headers carry codes, verifiers and tokens.
    const QByteArray method = request.method;
    const QString path = request.path;
    QCoro::Task<sync::HttpReply> task = m_transport.send(std::move(formed).value());
    const sync::HttpReply reply = co_await std::move(task);

    // Status 0 falls in this branch too, and both readers turn it into Network.
    if (reply.status < 200 || reply.status > 299) {
        const AuthError error = mapping == Mapping::Factor ? factorErrorFromReply(reply.status, reply.body)
                                                           : authErrorFromReply(reply.status, reply.body);
        qCInfo(lcAccount).noquote() << method << path << "failed:" << reply.status
                                    << authErrorCodeName(error.code);
        co_return error;
    }
    qCDebug(lcAccount).noquote() << method << path << reply.status;
    // An empty text is not valid JSON, so without this test a success that has no body, which is
    // enough for signOut(), would be reported as a 502.
    if (reply.body.trimmed().isEmpty())
        co_return QJsonValue(QJsonValue::Null);
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        co_return schemaFailure();
    // Whatever is not an object is passed on as an array, so callers still have to check the shape
    // they need.
    co_return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

// Passes a failed reply's error through unchanged, so callers need no check of their own before
// it. The clock is read here, once the reply has arrived, and not when the request was sent.
AuthResult<TokenReply> AuthApi::tokensFrom(const AuthResult<QJsonValue>& reply) const
{
    if (!reply.ok())
        return reply.error();
    std::optional<TokenReply> tokens = readTokenReply(reply.value(), m_clock.nowMs());
    if (!tokens) {
        qCWarning(lcAccount) << "token reply failed its check";
        return schemaFailure();
    }
    return std::move(*tokens);
}

QCoro::Task<AuthResult<TokenReply>> AuthApi::requestTokens(sync::BackendRequest request, Mapping mapping)
{
    QCoro::Task<AuthResult<QJsonValue>> task = send(std::move(request), mapping);
    const AuthResult<QJsonValue> reply = co_await std::move(task);
    co_return tokensFrom(reply);
}

// The verifier has to be the one this sign-in was started with. When the service answers
// bad_code_verifier, the caller gets ForeignCode.
QCoro::Task<AuthResult<TokenReply>> AuthApi::exchangeCode(QString code, QString verifier)
{
    sync::BackendRequest request =
        post(QStringLiteral("/auth/v1/token"),
             {{QStringLiteral("auth_code"), code}, {QStringLiteral("code_verifier"), verifier}});
    request.query.add(QStringLiteral("grant_type"), QStringLiteral("pkce"));
    QCoro::Task<AuthResult<TokenReply>> task = requestTokens(std::move(request), Mapping::Session);
    co_return co_await std::move(task);
}

QCoro::Task<AuthResult<TokenReply>> AuthApi::refresh(QString refreshToken)
{
    sync::BackendRequest request =
        post(QStringLiteral("/auth/v1/token"), {{QStringLiteral("refresh_token"), refreshToken}});
    // The grant type goes in the query and the token itself in the body, although both use the
    // word refresh_token.
    request.query.add(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    QCoro::Task<AuthResult<TokenReply>> task = requestTokens(std::move(request), Mapping::Session);
    co_return co_await std::move(task);
}

QCoro::Task<AuthResult<>> AuthApi::signOut(QString accessToken)
{
    sync::BackendRequest request = withBearer(post(QStringLiteral("/auth/v1/logout"), {}), accessToken);
    request.query.add(QStringLiteral("scope"), QStringLiteral("local"));
    QCoro::Task<AuthResult<QJsonValue>> task = send(std::move(request), Mapping::Session);
    const AuthResult<QJsonValue> reply = co_await std::move(task);
    // A refusal is handed back and not swallowed: a 401 whose body has no known error word arrives
    // as Unknown with status 401. The caller decides what that means for the session it holds.
    if (!reply.ok())
        co_return reply.error();
    co_return Answered{};
}

QCoro::Task<AuthResult<QList<Factor>>> AuthApi::factors(QString accessToken)
{
    sync::BackendRequest request;
    request.method = "GET";
    request.path = QStringLiteral("/auth/v1/user");
    request.auth = sync::Auth::Never;
    request.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
    QCoro::Task<AuthResult<QJsonValue>> task =
        send(withBearer(std::move(request), accessToken), Mapping::Factor);
    const AuthResult<QJsonValue> reply = co_await std::move(task);
    if (!reply.ok())
        co_return reply.error();
    std::optional<QList<Factor>> factors = readFactors(reply.value());
    // An unreadable reply is an error and not an empty list, so it cannot be mistaken for a user
    // without a second factor.
    if (!factors)
        co_return schemaFailure();
    co_return std::move(*factors);
}

// Two requests in a fixed order, as the second needs the id that the first one returns. A failure
// of the first ends the call before the code is sent.
QCoro::Task<AuthResult<TokenReply>> AuthApi::verifyFactor(QString accessToken, QString factorId, QString code)
{
    QCoro::Task<AuthResult<QJsonValue>> challengeTask =
        send(withBearer(post(factorPath(factorId, "challenge"), {}), accessToken), Mapping::Factor);
    const AuthResult<QJsonValue> challenge = co_await std::move(challengeTask);
    if (!challenge.ok())
        co_return challenge.error();
    const QJsonValue challengeId = challenge.value().toObject().value(QLatin1String("id"));
    // toObject() gives an empty object for null or an array, so a reply with no body or of the
    // wrong shape is also stopped here.
    if (!challengeId.isString() || challengeId.toString().isEmpty())
        co_return schemaFailure();

    sync::BackendRequest verify =
        withBearer(post(factorPath(factorId, "verify"),
                        {{QStringLiteral("challenge_id"), challengeId}, {QStringLiteral("code"), code}}),
                   accessToken);
    QCoro::Task<AuthResult<TokenReply>> task = requestTokens(std::move(verify), Mapping::Factor);
    co_return co_await std::move(task);
}

} // namespace kelu::account

/*
 * Runs the sign-in, session and factor operations. The database operations check their input, read
 * the clock once and hand a lambda to transact(), which runs it in one transaction on a pool
 * worker. EmailSignIn, SessionTokens and Factors do the work inside the transaction; this class
 * adds mail delivery and tells the session guard about changes. A sign-in passes through
 * sendEmailCode(), verifyEmailCode() and exchangeAuthCode(), after which refresh() renews the
 * tokens. The lambdas refer to members of Private, so the service must outlive every running
 * operation.
 */
#include "auth/AuthService.h"

#include "auth/Crypto.h"
#include "auth/EmailAddress.h"
#include "auth/EmailSignIn.h"
#include "auth/Factors.h"
#include "auth/Pkce.h"
#include "auth/SqlTransaction.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace kelu::backend
{

Q_LOGGING_CATEGORY(lcAuth, "kelu.backend.auth")

namespace
{
// Runs fn(connection) in one transaction on a worker of the pool. A refusal is committed like
// a success, since refusals record things too (failed attempts, a revoked session); only an
// exception rolls back. Database trouble becomes a 500/503 refusal; what is logged is the
// kind of error, never values, which may be codes or tokens.
template <typename T, typename F> QCoro::Task<AuthResult<T>> transact(PgPool& db, F fn)
{
    // The co_await has to stay inside the try block, because an exception thrown on the worker
    // surfaces there.
    try {
        auto task = db.run([fn = std::move(fn)](PgConnection& connection) -> AuthResult<T> {
            SqlTransaction transaction(connection);
            AuthResult<T> result = fn(connection);
            // Comes before the return so that a failing commit throws and the result is dropped;
            // success is never reported for changes that were not stored.
            transaction.commit();
            return result;
        });
        co_return co_await std::move(task);
    } catch (const PgError& error) {
        qCWarning(lcAuth).noquote() << "database error" << error.sqlState() << error.message();
        co_return error.connectionLost() ? refusal::unavailable() : refusal::unexpected();
    } catch (const std::exception& error) {
        // Also catches what the crypto functions throw when OpenSSL fails. The client gets the
        // general refusal and the detail stays in the log.
        qCWarning(lcAuth).noquote() << "auth operation failed:" << error.what();
        co_return refusal::unexpected();
    }
}

MailMessage signInCodeMail(const QString& to, const QString& code, qint64 nowMs)
{
    // Integer division, so a lifetime that is not a whole number of minutes would be announced too
    // short: 90 seconds would read as 1.
    const QString minutes = QString::number(EmailSignIn::CodeLifetimeSeconds / 60);
    // Both placeholders occur twice, in the German and in the English text. The two-argument arg()
    // fills all four places in one pass, so a percent sign in an inserted value is not taken for a
    // placeholder.
    return MailMessage{
        to,
        QStringLiteral("Dein Anmeldecode für Kelu"),
        QStringLiteral("Hallo,\n\n"
                       "dein Anmeldecode für Kelu lautet:\n\n"
                       "    %1\n\n"
                       "Der Code gilt %2 Minuten. Wenn du dich nicht anmelden wolltest, kannst du diese "
                       "E-Mail ignorieren.\n\n"
                       "Your Kelu sign-in code is %1. It is valid for %2 minutes. If you did not try to sign "
                       "in, you can ignore this e-mail.\n")
            .arg(code, minutes),
        QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC),
    };
}

// Removes whitespace inside the text as well as around it, so "123 456" becomes "123456".
QString withoutBlanks(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}
} // namespace

// Members are initialised in the order of their declaration, whatever the order of the initialiser
// list. The context must stay first and tokens must stay ahead of signIn and factors, which are
// constructed from it.
struct AuthService::Private {
    Private(GatewayContext& context)
        : context(context), tokens(context.jwt, context.config),
          // Both keys derive from the signing secret, so configuration holds one secret only;
          // the labels keep the derived keys apart.
          signIn(crypto::hmacSha256(context.config.jwtSecret, "kelu auth: e-mail code digests"), tokens),
          factors(SecretBox(context.config.jwtSecret, "kelu auth: totp key seal"), tokens,
                  QStringLiteral("Kelu")),
          mailer(context.config.mailDir), guard(context)
    {
    }

    // Milliseconds since the epoch. A clock set in the context takes precedence over the system
    // clock.
    qint64 now() const { return context.nowMs ? context.nowMs() : QDateTime::currentMSecsSinceEpoch(); }

    GatewayContext& context;
    SessionTokens tokens;
    EmailSignIn signIn;
    Factors factors;
    Mailer mailer;
    SessionGuard guard;
};

AuthService::AuthService(GatewayContext& context) : d(std::make_unique<Private>(context)) {}

AuthService::~AuthService() = default;

const Mailer& AuthService::mailer() const
{
    return d->mailer;
}

SessionGuard& AuthService::sessionGuard()
{
    return d->guard;
}

// Looks at the token alone and not at the database. An operation that needs the session to be
// still active has to check that in its own transaction, as user() does.
AuthResult<SessionCaller> AuthService::authenticate(const QByteArray& bearerToken) const
{
    if (bearerToken.isEmpty())
        return refusal::noAuthorization();
    // The clock runs in milliseconds but JWT times are in seconds: 1700000000999 becomes
    // 1700000000.
    const auto claims = d->context.jwt.verify(bearerToken, d->now() / 1000);
    if (!claims)
        return refusal::badJwt();
    // A correctly signed token can still lack the claims that name a user and a session; it is
    // refused like a bad one.
    const auto caller = SessionCaller::fromClaims(*claims);
    if (!caller)
        return refusal::badJwt();
    return *caller;
}

QCoro::Task<AuthResult<Done>> AuthService::sendEmailCode(QString email, QString codeChallenge,
                                                         QString clientAddress, bool createUser)
{
    const auto address = normalizedEmail(email);
    if (!address)
        co_return refusal::invalidEmail();
    if (!pkce::isValidChallenge(codeChallenge))
        co_return refusal::invalidRequest(QStringLiteral("A code_challenge of method s256 is required"));
    // Tested before the transaction, so no code is issued that could not be delivered.
    if (!d->mailer.isConfigured()) {
        qCWarning(lcAuth) << "no mail folder configured: sign-in codes cannot be delivered";
        co_return refusal::unexpected();
    }
    const qint64 now = d->now();
    const EmailSignIn& signIn = d->signIn;
    // The lambda runs on another thread, so the request's values are copied into it; only signIn
    // is a reference, to a member that lives as long as the service.
    auto task = transact<QString>(d->context.db, [&signIn, address = *address, codeChallenge, createUser,
                                                  clientAddress, now](PgConnection& connection) {
        return signIn.issueCode(connection, address, codeChallenge, createUser, clientAddress, now);
    });
    const AuthResult<QString> code = co_await std::move(task);
    if (!code.ok())
        co_return code.failure();
    // No account and none wanted: answered like a sent code.
    if (code.value().isEmpty())
        co_return Done{};
    // Sent only after the commit, so a mail cannot carry a code that was rolled back. If sending
    // fails, what issueCode() recorded stays in the database and the client gets a 500. The mail
    // is dated with the same time the code was issued at.
    if (!d->mailer.send(signInCodeMail(*address, code.value(), now)))
        co_return refusal::unexpected();
    co_return Done{};
}

QCoro::Task<AuthResult<QString>> AuthService::verifyEmailCode(QString email, QString code,
                                                             QString clientAddress)
{
    // The same normalisation as in sendEmailCode(), so another spelling that normalises to the
    // same address still finds its code.
    const auto address = normalizedEmail(email);
    if (!address)
        co_return refusal::invalidEmail();
    const qint64 now = d->now();
    const EmailSignIn& signIn = d->signIn;
    auto task = transact<QString>(d->context.db, [&signIn, address = *address, code = withoutBlanks(code),
                                                  clientAddress, now](PgConnection& connection) {
        return signIn.verifyCode(connection, address, code, clientAddress, now);
    });
    co_return co_await std::move(task);
}

QCoro::Task<AuthResult<QJsonObject>> AuthService::exchangeAuthCode(QString authCode, QString codeVerifier)
{
    // Empty strings are also what the HTTP layer passes for missing fields, so this catches both
    // without using a database connection.
    if (authCode.isEmpty() || codeVerifier.isEmpty())
        co_return refusal::invalidRequest(QStringLiteral("auth_code and code_verifier are required"));
    const qint64 now = d->now();
    const EmailSignIn& signIn = d->signIn;
    auto task = transact<QJsonObject>(d->context.db,
                                      [&signIn, authCode, codeVerifier, now](PgConnection& connection) {
                                          return signIn.redeem(connection, authCode, codeVerifier, now);
                                      });
    co_return co_await std::move(task);
}

QCoro::Task<AuthResult<QJsonObject>> AuthService::refresh(QString refreshToken)
{
    if (refreshToken.isEmpty())
        co_return refusal::invalidRequest(QStringLiteral("refresh_token is required"));
    const qint64 now = d->now();
    const SessionTokens& tokens = d->tokens;
    // One transaction covers the whole rotation, so retiring the old token and storing its
    // successor take effect together or not at all.
    auto task = transact<QJsonObject>(
        d->context.db, [&tokens, token = refreshToken.toUtf8(), now](PgConnection& connection) {
            return tokens.rotate(connection, token, now);
        });
    co_return co_await std::move(task);
}

QCoro::Task<AuthResult<Done>> AuthService::signOut(SessionCaller caller, SessionTokens::Scope scope)
{
    const qint64 now = d->now();
    // revoke() returns nothing, so the lambda supplies the Done that transact() needs as a value.
    auto task = transact<Done>(d->context.db, [caller, scope, now](PgConnection& connection) {
        SessionTokens::revoke(connection, caller, scope, now);
        return AuthResult<Done>(Done{});
    });
    AuthResult<Done> done = co_await std::move(task);
    // Done after the transaction has ended, so the guard cannot pick up the state from before the
    // commit again. It runs even when the sign-out failed, unlike in verifyFactor() and
    // removeFactor().
    d->guard.forgetUser(caller.userId);
    co_return done;
}

QCoro::Task<AuthResult<QJsonObject>> AuthService::user(SessionCaller caller)
{
    const qint64 now = d->now();
    // The return type must be spelled out because one branch returns an AuthFailure and the other
    // does not, which rules out deduction.
    auto task = transact<QJsonObject>(
        d->context.db, [caller, now](PgConnection& connection) -> AuthResult<QJsonObject> {
            // Checked in the same transaction as the read that follows, so a token that is still
            // valid but whose session has ended gets 403 and no user data.
            if (!SessionTokens::lockActiveSession(connection, caller, now))
                return refusal::sessionNotFound(403);
            return SessionTokens::user(connection, caller.userId);
        });
    co_return co_await std::move(task);
}

// Enrolling does not notify the guard, and neither does challenging; only verifying or removing a
// factor does.
QCoro::Task<AuthResult<QJsonObject>> AuthService::enrolFactor(SessionCaller caller, QString friendlyName)
{
    const qint64 now = d->now();
    const Factors& factors = d->factors;
    auto task =
        transact<QJsonObject>(d->context.db, [&factors, caller, friendlyName, now](PgConnection& connection) {
            return factors.enrol(connection, caller, friendlyName, now);
        });
    co_return co_await std::move(task);
}

QCoro::Task<AuthResult<QJsonObject>> AuthService::challengeFactor(SessionCaller caller, QString factorId)
{
    const qint64 now = d->now();
    const Factors& factors = d->factors;
    auto task =
        transact<QJsonObject>(d->context.db, [&factors, caller, factorId, now](PgConnection& connection) {
            return factors.challenge(connection, caller, factorId, now);
        });
    co_return co_await std::move(task);
}

QCoro::Task<AuthResult<QJsonObject>> AuthService::verifyFactor(SessionCaller caller, QString factorId,
                                                               QString challengeId, QString code)
{
    const qint64 now = d->now();
    const Factors& factors = d->factors;
    // Blanks are stripped here because authenticator apps often show a code in groups, such as
    // "123 456".
    auto task =
        transact<QJsonObject>(d->context.db, [&factors, caller, factorId, challengeId,
                                              code = withoutBlanks(code), now](PgConnection& connection) {
            return factors.verify(connection, caller, factorId, challengeId, code, now);
        });
    AuthResult<QJsonObject> verified = co_await std::move(task);
    // A refused attempt leaves the guard alone, although transact() has committed whatever the
    // attempt recorded.
    if (verified.ok())
        d->guard.forgetUser(caller.userId);
    co_return verified;
}

QCoro::Task<AuthResult<QJsonObject>> AuthService::removeFactor(SessionCaller caller, QString factorId)
{
    const qint64 now = d->now();
    const Factors& factors = d->factors;
    auto task =
        transact<QJsonObject>(d->context.db, [&factors, caller, factorId, now](PgConnection& connection) {
            return factors.remove(connection, caller, factorId, now);
        });
    AuthResult<QJsonObject> removed = co_await std::move(task);
    // Only a removal that went through changes the user's factors, so a refusal has nothing to
    // announce.
    if (removed.ok())
        d->guard.forgetUser(caller.userId);
    co_return removed;
}

} // namespace kelu::backend

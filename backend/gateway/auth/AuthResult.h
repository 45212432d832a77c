/*
 * Carries the outcome of an auth operation as either a value or a refusal, and builds the refusals
 * from fixed statuses, codes and texts. Both convert implicitly to AuthResult, so an operation can
 * simply return whichever applies. The presence of a failure alone decides ok(), which callers
 * must test before they read either side. The HTTP layer copies status, code and message into its
 * error response, so a change here changes what clients receive.
 */
#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace kelu::backend
{

// A refusal of the auth service: the HTTP status and the machine-readable code the client
// derives its error from, plus a human-readable message.
struct AuthFailure {
    // A failure built without a status counts as a server error.
    int status = 500;
    QString errorCode;
    QString message;
};

// The value of an auth operation or why it was refused.
template <typename T> class AuthResult
{
public:
    AuthResult() = default; // an empty success; results travel through QFuture, which needs it
    // This constructor and the next are deliberately not explicit, which is what lets a function
    // write "return refusal::badJwt();" as well as "return value;". T cannot be AuthFailure, since
    // the two would then be the same constructor.
    AuthResult(T value) : m_value(std::move(value)) {}
    AuthResult(AuthFailure failure) : m_failure(std::move(failure)) {}

    bool ok() const { return !m_failure.has_value(); }
    // After a refusal this is a default-constructed T, so a forgotten ok() test shows up as an
    // empty object or string and not as an error.
    const T& value() const { return m_value; }
    T& value() { return m_value; }
    // Dereferences the optional unchecked: calling this on a success is undefined behaviour.
    const AuthFailure& failure() const { return *m_failure; }

private:
    // Exists after a refusal too, so T must be default-constructible.
    T m_value{};
    std::optional<AuthFailure> m_failure;
};

// Stands in for a value in operations that only succeed or fail, since AuthResult needs a type to
// hold.
struct Done {
};

// The refusals the service gives, one place for their codes and texts.
namespace refusal
{
inline AuthFailure invalidRequest(const QString& message)
{
    return {400, QStringLiteral("validation_failed"), message};
}
inline AuthFailure invalidEmail()
{
    return invalidRequest(QStringLiteral("Unable to validate email address: invalid format"));
}
inline AuthFailure emailRateLimit()
{
    return {429, QStringLiteral("over_email_send_rate_limit"),
            QStringLiteral(
                "For security purposes, you can only request this after a while. Email rate limit exceeded")};
}
// The text covers a wrong code and an expired one alike, so the client is not told which it was.
inline AuthFailure otpExpired()
{
    return {403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid")};
}
inline AuthFailure flowStateNotFound()
{
    return {404, QStringLiteral("flow_state_not_found"),
            QStringLiteral("Invalid flow state, no valid flow state found")};
}
inline AuthFailure flowStateExpired()
{
    return {403, QStringLiteral("flow_state_expired"),
            QStringLiteral("Invalid flow state, flow state has expired")};
}
inline AuthFailure badCodeVerifier()
{
    return {403, QStringLiteral("bad_code_verifier"),
            QStringLiteral("Code verifier does not match code challenge")};
}
inline AuthFailure refreshTokenNotFound()
{
    return {400, QStringLiteral("refresh_token_not_found"),
            QStringLiteral("Invalid Refresh Token: Refresh Token Not Found")};
}
inline AuthFailure refreshTokenReused()
{
    return {400, QStringLiteral("refresh_token_already_used"),
            QStringLiteral("Invalid Refresh Token: Already Used")};
}
// The caller chooses the status; AuthService::user() uses 403.
inline AuthFailure sessionNotFound(int status)
{
    return {status, QStringLiteral("session_not_found"),
            QStringLiteral("Session from session_id claim in JWT does not exist")};
}
// For a request without any token; a token that fails verification or lacks the needed claims gets
// badJwt().
inline AuthFailure noAuthorization()
{
    return {401, QStringLiteral("no_authorization"), QStringLiteral("This endpoint requires a Bearer token")};
}
inline AuthFailure badJwt()
{
    return {401, QStringLiteral("bad_jwt"), QStringLiteral("Invalid JWT")};
}
inline AuthFailure factorNotFound()
{
    return {404, QStringLiteral("mfa_factor_not_found"), QStringLiteral("Factor not found")};
}
inline AuthFailure tooManyFactors()
{
    return {422, QStringLiteral("too_many_enrolled_mfa_factors"),
            QStringLiteral("Maximum number of enrolled factors reached, unenroll to continue")};
}
inline AuthFailure challengeExpired()
{
    return {422, QStringLiteral("mfa_challenge_expired"),
            QStringLiteral(
                "MFA challenge has expired, verify against another challenge or create a new challenge")};
}
inline AuthFailure totpFailed()
{
    return {422, QStringLiteral("mfa_verification_failed"), QStringLiteral("Invalid TOTP code entered")};
}
inline AuthFailure verifyRateLimit()
{
    return {429, QStringLiteral("over_request_rate_limit"),
            QStringLiteral("Too many verification attempts, please try again later")};
}
inline AuthFailure insufficientAal(const QString& message)
{
    return {403, QStringLiteral("insufficient_aal"), message};
}
inline AuthFailure unexpected()
{
    return {500, QStringLiteral("unexpected_failure"),
            QStringLiteral("Unexpected failure, please try again")};
}
// Shares its code with unexpected(), so a client can tell a lost database connection (503) from
// other trouble (500) by the status only.
inline AuthFailure unavailable()
{
    return {503, QStringLiteral("unexpected_failure"),
            QStringLiteral("The service is unavailable, please try again")};
}
} // namespace refusal

} // namespace kelu::backend

#pragma once

// How the auth service's failures reach the store and the views: one of five codes (the
// views show "auth.error." + the code's name), plus the reply status when there was one.

#include <QByteArray>
#include <QString>

#include <utility>
#include <variant>

namespace kelu::account
{

enum class AuthErrorCode {
    Network,     // no answer
    RateLimited, // too many attempts
    Expired,     // the sign-in link or flow ran out
    InvalidCode, // the service refused what we sent
    ForeignCode, // a sign-in code that is no sign-in's of ours: unknown, or made for another verifier
    Unknown,     // anything else, a reply that fails its check among them
};

// "network", "rate_limited", "expired", "invalid_code", "foreign_code", "unknown".
QString authErrorCodeName(AuthErrorCode code);

struct AuthError {
    AuthErrorCode code = AuthErrorCode::Unknown;
    int status = 0; // 0: no reply

    friend bool operator==(const AuthError&, const AuthError&) = default;
};

// The value of a call whose reply body does not matter. (Not std::monostate: a coroutine
// result holding one reads as "no result yet".)
struct Answered {
    friend bool operator==(Answered, Answered) = default;
};

// A value or an AuthError.
template <typename T = Answered> class AuthResult
{
public:
    // A result nobody has given a value counts as failed (QCoro::waitFor needs a default).
    AuthResult() : m_v(std::in_place_index<1>, AuthError{}) {}
    AuthResult(T value) : m_v(std::in_place_index<0>, std::move(value)) {}
    AuthResult(AuthError error) : m_v(std::in_place_index<1>, error) {}

    bool ok() const { return m_v.index() == 0; }
    const T& value() const { return std::get<0>(m_v); }
    const AuthError& error() const { return std::get<1>(m_v); }

private:
    std::variant<T, AuthError> m_v;
};

// The parts of a failure body the service explains itself with — `msg`, `message`,
// `error_code`, `error`, `error_description`, those that are texts — joined by blanks.
// Empty when the body is not a JSON object.
QString authReplyText(const QByteArray& body);

// The error of a sign-in or session call: status 0 is no answer; otherwise the first rule
// that fits of rate limit (429 or "rate_limit"), expiry ("flow_state_expired",
// "otp_expired"), refusal (400, 403, 404), and anything else.
AuthError authErrorFromReply(int status, const QByteArray& body);

// The same for the second-factor calls, which first look for a wrong code anywhere in the
// body ("mfa_verification_failed", "Invalid TOTP").
AuthError factorErrorFromReply(int status, const QByteArray& body);

} // namespace kelu::account

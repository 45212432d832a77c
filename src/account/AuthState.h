#pragma once

// What the sign-in views show: where the sign-in stands, and the one field each stage needs.

#include "account/AuthError.h"

#include <QString>

#include <optional>

namespace kelu::account
{

enum class AuthStatus {
    Loading,   // at start, until the stored session has been tried
    SignedOut, // no session; `error` may say why
    Waiting,   // the browser was sent to `loginUrl`; a callback is expected
    Offline,   // a session could not be confirmed for lack of a connection; a retry is scheduled
    Mfa,       // tokens exist but the second factor is still required; `error` after a failed code
    SignedIn,  // `email` when the account has one
};

// "loading", "signedOut", "waiting", "offline", "mfa", "signedIn".
QString authStatusName(AuthStatus status);

struct AuthState {
    AuthStatus status = AuthStatus::Loading;
    std::optional<AuthErrorCode> error; // signedOut, mfa
    QString loginUrl;                   // waiting
    std::optional<QString> email;       // signedIn

    static AuthState loading() { return {}; }
    static AuthState signedOut(std::optional<AuthErrorCode> error = std::nullopt)
    {
        return {AuthStatus::SignedOut, error, {}, {}};
    }
    static AuthState waiting(QString loginUrl) { return {AuthStatus::Waiting, {}, std::move(loginUrl), {}}; }
    static AuthState offline() { return {AuthStatus::Offline, {}, {}, {}}; }
    static AuthState mfa(std::optional<AuthErrorCode> error = std::nullopt)
    {
        return {AuthStatus::Mfa, error, {}, {}};
    }
    static AuthState signedIn(std::optional<QString> email)
    {
        return {AuthStatus::SignedIn, {}, {}, std::move(email)};
    }

    friend bool operator==(const AuthState&, const AuthState&) = default;
};

} // namespace kelu::account

#pragma once

// The deep link the web sign-in site sends the browser back to:
// <scheme>://auth/callback?code=… (or an error), sometimes with a game invitation that the
// new account should be credited with.

#include "kelu/buildconfig.h"

#include <QString>

#include <optional>

namespace kelu::account
{

// A game challenge that brought the user to sign up: 32 lower-case hexadecimal digits, and
// the guest id (a UUID) the player had before signing up, when known.
struct GameClaim {
    QString challenge;
    std::optional<QString> guest;

    friend bool operator==(const GameClaim&, const GameClaim&) = default;
};

struct AuthCallback {
    // The authorisation code; when absent, `error` says what the site reported.
    std::optional<QString> code;
    QString error;
    std::optional<GameClaim> claim;

    friend bool operator==(const AuthCallback&, const AuthCallback&) = default;
};

// Reads a callback address. Nothing when it is not <scheme>://auth/callback (a trailing
// slash allowed) or carries neither a code nor an error. A code wins over an error; the
// error is `error_code`, `error` and `error_description`, those present, joined by blanks.
// A malformed game challenge is dropped, a malformed guest id only loses the guest.
std::optional<AuthCallback> parseAuthCallback(const QString& address,
                                              const QString& scheme = QString::fromLatin1(build::kUrlScheme));

} // namespace kelu::account

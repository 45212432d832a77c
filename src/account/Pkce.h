#pragma once

// The proof key of a browser sign-in (RFC 7636, method S256): the program keeps the
// verifier and sends only its challenge, so a code caught on its way back through the
// deep link is useless to anyone else.

#include "sync/domain/Ids.h"

#include <QString>

namespace kelu::account
{

// Random bytes behind one verifier: 32 give the 43 characters RFC 7636 asks for at least.
inline constexpr int kVerifierBytes = 32;

struct Pkce {
    QString verifier;  // base64url of the random bytes, no padding
    QString challenge; // base64url of SHA-256(verifier), no padding
};

Pkce newPkce(const sync::RandomBytes& random);
QString pkceChallenge(const QString& verifier);

} // namespace kelu::account

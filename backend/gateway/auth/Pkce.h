#pragma once

#include <QByteArray>
#include <QStringView>

namespace kelu::backend::pkce
{

// A S256 challenge is always base64url(sha256(…)) without padding: 43 characters.
bool isValidChallenge(QStringView challenge);
// A verifier is 43 to 128 characters of A-Z a-z 0-9 - . _ ~.
bool isValidVerifier(QStringView verifier);
// The challenge a verifier answers.
QByteArray challengeFor(QStringView verifier);
// Whether the verifier answers the challenge (S256 only; a plain-text challenge would let
// whoever sees the sign-in link redeem the code).
bool verifierMatches(QStringView verifier, QStringView challenge);

} // namespace kelu::backend::pkce

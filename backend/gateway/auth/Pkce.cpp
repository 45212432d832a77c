/*
 * Decides whether a verifier answers an S256 challenge. verifierMatches checks the form of both
 * strings first, then hashes the verifier and compares the result with the challenge in constant
 * time.
 */
#include "auth/Pkce.h"

#include "auth/Base64Url.h"
#include "auth/Crypto.h"

#include <QString>

namespace kelu::backend::pkce
{

namespace
{
bool allOf(QStringView text, bool (*accept)(QChar))
{
    for (QChar c : text) {
        if (!accept(c))
            return false;
    }
    return true;
}

// Spelled out as ranges because QChar::isLetterOrNumber would also accept letters beyond ASCII,
// such as é.
bool isAsciiAlnum(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}
} // namespace

bool isValidChallenge(QStringView challenge)
{
    if (challenge.size() != 43 ||
        !allOf(challenge, [](QChar c) { return isAsciiAlnum(c) || c == u'-' || c == u'_'; }))
        return false;
    // 43 characters carry 258 bits; only the canonical spelling of 32 bytes is a real digest.
    return base64UrlDecode(challenge.toLatin1()).has_value();
}

bool isValidVerifier(QStringView verifier)
{
    return verifier.size() >= 43 && verifier.size() <= 128 && allOf(verifier, [](QChar c) {
               return isAsciiAlnum(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
           });
}

QByteArray challengeFor(QStringView verifier)
{
    return base64UrlEncode(crypto::sha256(verifier.toUtf8()));
}

bool verifierMatches(QStringView verifier, QStringView challenge)
{
    if (!isValidVerifier(verifier) || !isValidChallenge(challenge))
        return false;
    // Both sides passed the checks above, so they are pure ASCII and toLatin1 loses nothing.
    return crypto::constantTimeEquals(challengeFor(verifier), challenge.toLatin1());
}

} // namespace kelu::backend::pkce

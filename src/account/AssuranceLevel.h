#pragma once

#include <QString>

namespace kelu::account
{

// How strongly the access token's holder has signed in: with one factor, or with the
// second one as well.
enum class AssuranceLevel { Aal1, Aal2 };

// The `aal` claim of a JWT (its second dot-separated part, base64url-encoded JSON). Only an
// explicit "aal2" counts as the second factor; a token that cannot be read counts as aal1,
// so a broken token never skips the second-factor step.
AssuranceLevel readAssuranceLevel(const QString& accessToken);

} // namespace kelu::account

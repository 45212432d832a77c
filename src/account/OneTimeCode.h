#pragma once

#include <QString>

#include <optional>

namespace kelu::account
{

// The code from an authenticator app as typed: white space anywhere is dropped (apps show
// it as "123 456"); what remains must be exactly six digits 0-9. Nothing otherwise.
std::optional<QString> normaliseOneTimeCode(const QString& typed);

} // namespace kelu::account

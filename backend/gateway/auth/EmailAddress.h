#pragma once

#include <QString>

#include <optional>

namespace kelu::backend
{

// The form in which an address identifies an account: trimmed and lower-cased, at most 254
// characters, a local part of at most 64 of the characters mail systems allow unquoted, and
// a domain of at least two dot-separated labels. Nothing when the text is no such address.
std::optional<QString> normalizedEmail(const QString& text);

} // namespace kelu::backend

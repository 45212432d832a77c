#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace kelu::backend
{

// base64url without padding, the encoding of JWT parts, PKCE challenges and our random tokens.
QByteArray base64UrlEncode(QByteArrayView data);

// Strict decoding: only the url alphabet, no padding, and the canonical form only (the unused
// low bits of the last character must be zero), so one value has exactly one spelling — a
// signature cannot be altered into a second text that still verifies.
std::optional<QByteArray> base64UrlDecode(QByteArrayView text);

} // namespace kelu::backend

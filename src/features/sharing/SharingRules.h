#pragma once

// The rules the sharing views apply before and after talking to the backend: which invitation
// addresses and links are accepted, the public address of a status page, and which text key
// each outcome shows.

#include "sync/engine/DataService.h"

#include <QString>
#include <optional>

namespace kelu::sharing
{

inline constexpr int kInviteAddressMaxLength = 254;

// The address as it is sent (trimmed), or nothing: at most 254 characters, one or more
// characters that are neither white space nor "@", an "@", more such characters with a dot
// among them that is neither first nor last.
std::optional<QString> inviteAddress(const QString& typed);

// The token of an invitation deep link: the address begins with "kelu-widget://invite"
// followed directly by "?" or "/?", and its `token` is exactly 64 lower-case hexadecimal
// digits. Nothing otherwise.
std::optional<QString> inviteTokenFromLink(const QString& url);

// webUrl (without a trailing slash) + "/en" for English + "/status/" + the token, encoded.
QString statusPageAddress(const QString& webUrl, bool english, const QString& token);

// The text keys of failures.
QString inviteErrorKey(const QString& code);
QString acceptErrorKey(const QString& code);
// A failed member or invitation change: offline, refused for want of rights ("42501"), or
// anything else.
QString memberChangeErrorKey(const sync::OnlineResult& result);

} // namespace kelu::sharing

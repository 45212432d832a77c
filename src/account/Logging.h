#pragma once

#include <QLoggingCategory>

namespace kelu::account
{
// Sign-in and session. Never receives a token, an authorisation code or a verifier.
Q_DECLARE_LOGGING_CATEGORY(lcAccount)
} // namespace kelu::account

#pragma once

#include <QLoggingCategory>

namespace kelu::store
{
Q_DECLARE_LOGGING_CATEGORY(lcStore)
// Traces the name of every event sent on the bus; payloads are never logged because
// they may carry tokens or codes.
Q_DECLARE_LOGGING_CATEGORY(lcEvents)
} // namespace kelu::store

/*
 * Defines the sync log category; debug messages are off by default.
 */
#include "sync/domain/Logging.h"

namespace kelu::sync
{
Q_LOGGING_CATEGORY(lcSync, "kelu.sync", QtInfoMsg)
} // namespace kelu::sync

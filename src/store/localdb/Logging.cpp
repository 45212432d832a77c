/*
 * Defines the local database's log category, with debug messages off by default.
 */
#include "store/localdb/Logging.h"

namespace kelu::store
{
Q_LOGGING_CATEGORY(lcLocalDb, "kelu.localdb", QtInfoMsg)
} // namespace kelu::store

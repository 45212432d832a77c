/*
 * Defines both logging categories, with debug messages off by default.
 */
#include "store/Logging.h"

namespace kelu::store
{
Q_LOGGING_CATEGORY(lcStore, "kelu.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEvents, "kelu.events", QtInfoMsg)
} // namespace kelu::store

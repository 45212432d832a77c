/*
 * Defines the bridge's log category, with debug messages off by default.
 */
#include "bridge/Logging.h"

namespace kelu::bridge
{
Q_LOGGING_CATEGORY(lcBridge, "kelu.bridge", QtInfoMsg)
} // namespace kelu::bridge

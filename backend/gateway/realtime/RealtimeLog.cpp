/*
 * Defines the logging category under which the realtime code writes its messages.
 */
#include "realtime/RealtimeLog.h"

namespace kelu::backend
{
Q_LOGGING_CATEGORY(lcRealtime, "kelu.backend.realtime")
} // namespace kelu::backend

/*
 * Defines the category under which the Windows platform code logs.
 */
#include "platform/Logging.h"

namespace kelu::platform
{
Q_LOGGING_CATEGORY(lcPlatform, "kelu.platform")
} // namespace kelu::platform

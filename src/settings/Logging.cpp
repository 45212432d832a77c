/*
 * Defines the log category that filter rules address as kelu.settings.
 */
#include "settings/Logging.h"

namespace kelu::settings
{
Q_LOGGING_CATEGORY(lcSettings, "kelu.settings")
} // namespace kelu::settings

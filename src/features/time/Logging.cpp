/*
 * Defines the category lcTime, which by default logs from info level upwards.
 */
#include "features/time/Logging.h"

namespace kelu::time
{
Q_LOGGING_CATEGORY(lcTime, "kelu.time", QtInfoMsg)
} // namespace kelu::time

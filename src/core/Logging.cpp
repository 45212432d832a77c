/*
 * Defines the core log category, enabled from warnings upwards by default.
 */
#include "core/Logging.h"

namespace kelu::core
{
Q_LOGGING_CATEGORY(lcCore, "kelu.core", QtWarningMsg)
} // namespace kelu::core

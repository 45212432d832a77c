/*
 * Defines the sharing log category, which by default drops debug messages.
 */
#include "features/sharing/Logging.h"

namespace kelu::sharing
{
Q_LOGGING_CATEGORY(lcSharing, "kelu.sharing", QtInfoMsg)
} // namespace kelu::sharing

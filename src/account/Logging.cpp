/*
 * Defines the log category, with messages below info off by default.
 */
#include "account/Logging.h"

namespace kelu::account
{
Q_LOGGING_CATEGORY(lcAccount, "kelu.account", QtInfoMsg)
} // namespace kelu::account

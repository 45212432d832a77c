/*
 * Defines the translation log category; QtInfoMsg keeps debug messages off by default.
 */
#include "i18n/Logging.h"

namespace kelu::i18n
{
Q_LOGGING_CATEGORY(lcI18n, "kelu.i18n", QtInfoMsg)
} // namespace kelu::i18n

/*
 * Defines the lcUi category, whose debug messages stay hidden unless logging rules enable them.
 */
#include "ui/theme/Logging.h"

namespace kelu::ui
{
Q_LOGGING_CATEGORY(lcUi, "kelu.ui", QtInfoMsg)
} // namespace kelu::ui

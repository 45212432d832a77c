/*
 * Defines the shell's log category, with debug messages off by default.
 */
#include "shell/Logging.h"

namespace kelu::shell
{
Q_LOGGING_CATEGORY(lcShell, "kelu.shell", QtInfoMsg)
} // namespace kelu::shell

/*
 * Declares the log category that the shell's sources write to.
 */
#pragma once

#include <QLoggingCategory>

namespace kelu::shell
{
Q_DECLARE_LOGGING_CATEGORY(lcShell)
} // namespace kelu::shell

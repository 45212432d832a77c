/*
 * Declares the log category that core code writes to.
 */
#pragma once

#include <QLoggingCategory>

namespace kelu::core
{
Q_DECLARE_LOGGING_CATEGORY(lcCore)
} // namespace kelu::core

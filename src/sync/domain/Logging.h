/*
 * Declares the category under which including files write log messages.
 */
#pragma once

#include <QLoggingCategory>

namespace kelu::sync
{
Q_DECLARE_LOGGING_CATEGORY(lcSync)
} // namespace kelu::sync

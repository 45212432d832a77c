/*
 * Declares the log category that the task code hands to Qt's logging macros.
 */
#pragma once

#include <QLoggingCategory>

namespace kelu::tasks
{
Q_DECLARE_LOGGING_CATEGORY(lcTasks)
} // namespace kelu::tasks

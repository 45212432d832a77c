/*
 * Declares the logging category lcTime for the sources that log under it.
 */
#pragma once

#include <QLoggingCategory>

namespace kelu::time
{
Q_DECLARE_LOGGING_CATEGORY(lcTime)
} // namespace kelu::time

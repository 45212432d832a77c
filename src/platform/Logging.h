/*
 * Declares the logging category so that several source files can share it.
 */
#pragma once

#include <QLoggingCategory>

namespace kelu::platform
{
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
} // namespace kelu::platform

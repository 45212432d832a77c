/*
 * Declares the log category that the sharing sources write to.
 */
#pragma once

#include <QLoggingCategory>

namespace kelu::sharing
{
Q_DECLARE_LOGGING_CATEGORY(lcSharing)
} // namespace kelu::sharing

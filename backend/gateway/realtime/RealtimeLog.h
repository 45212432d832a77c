/*
 * Declares the realtime logging category for the sources that include it.
 */
#pragma once

#include <QLoggingCategory>

namespace kelu::backend
{
Q_DECLARE_LOGGING_CATEGORY(lcRealtime)
} // namespace kelu::backend

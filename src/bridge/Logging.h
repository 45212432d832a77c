/*
 * Declares the bridge's log category for the sources that include it.
 */
#pragma once

#include <QLoggingCategory>

namespace kelu::bridge
{
Q_DECLARE_LOGGING_CATEGORY(lcBridge)
} // namespace kelu::bridge

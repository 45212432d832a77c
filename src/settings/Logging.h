/*
 * Declares lcSettings so that any including source can log to it.
 */
#pragma once

#include <QLoggingCategory>

namespace kelu::settings
{
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
} // namespace kelu::settings

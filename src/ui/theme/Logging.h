/*
 * Declares lcUi so that several source files can log under it.
 */
#pragma once

#include <QLoggingCategory>

namespace kelu::ui
{
Q_DECLARE_LOGGING_CATEGORY(lcUi)
} // namespace kelu::ui

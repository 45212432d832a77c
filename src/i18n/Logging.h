/*
 * Declares the log category that the translation sources share.
 */
#pragma once

#include <QLoggingCategory>

namespace kelu::i18n
{
Q_DECLARE_LOGGING_CATEGORY(lcI18n)
} // namespace kelu::i18n

#pragma once

#include <QLoggingCategory>

namespace kelu::store
{
// kelu.localdb: opening, key creation and failed loads of the local database.
Q_DECLARE_LOGGING_CATEGORY(lcLocalDb)
} // namespace kelu::store

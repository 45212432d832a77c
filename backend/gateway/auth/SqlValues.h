#pragma once

#include "db/PgPool.h"

#include <QDateTime>

namespace kelu::backend::sql
{

inline PgParam text(const QString& value)
{
    return value.toUtf8();
}

inline PgParam number(qint64 value)
{
    return QByteArray::number(value);
}

// A point in time for a timestamptz parameter ($n::timestamptz). The auth service passes its
// own clock into every statement instead of using now(), so that tests can move time.
inline PgParam time(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs).toUtf8();
}

inline bool flag(const PgResult& result, int row, int column)
{
    return result.value(row, column) == "t";
}

} // namespace kelu::backend::sql

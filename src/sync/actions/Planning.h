#pragma once

#include "sync/actions/Action.h"

#include <QJsonObject>

// Small helpers shared by the planning steps of the catalogue.
namespace kelu::sync::planning
{

inline Operation op(OpKind kind, QString table, QString id, QJsonObject values = {})
{
    return Operation{std::move(table), std::move(id), kind, std::move(values), {}};
}

// For each field of `patch`, the value in the stored row, null when the row lacks it.
inline QJsonObject oldValues(const QJsonObject& stored, const QJsonObject& patch)
{
    QJsonObject old;
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        const QJsonValue v = stored.value(it.key());
        old.insert(it.key(), v.isUndefined() ? QJsonValue(QJsonValue::Null) : v);
    }
    return old;
}

} // namespace kelu::sync::planning

#pragma once

#include "support/QtPrinters.h"

#include "sync/actions/Action.h"
#include "sync/domain/Hlc.h"
#include "sync/domain/Mutation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <ostream>

// Readable failures for the Qt types used everywhere in these tests (found by argument-
namespace kelu::sync
{

inline void PrintTo(const Operation& op, std::ostream* os)
{
    *os << op.toJson().constData();
}
inline void PrintTo(const Mutation& m, std::ostream* os)
{
    *os << m.toJson().constData();
}

} // namespace kelu::sync

namespace kelu::test
{

// A stamp of device "dev" at the given millisecond and counter.
inline QString stamp(qint64 ms, int counter = 0, const QString& device = QStringLiteral("dev"))
{
    return sync::HlcStamp{ms, counter, device}.toString();
}

// The n-th id of countingIds(): 00000000-0000-7000-8000-00000000000n.
inline QString countedId(int n)
{
    return QStringLiteral("00000000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// A profile row of this user that passes the snapshot's checks, with `extra` fields set on top.
inline QJsonObject validProfileRow(const QString& userId, const QJsonObject& extra = {})
{
    QJsonObject row{{QStringLiteral("id"), userId},
                    {QStringLiteral("locale"), QStringLiteral("de")},
                    {QStringLiteral("timezone"), QStringLiteral("Europe/Berlin")},
                    {QStringLiteral("dock_side"), QStringLiteral("right")},
                    {QStringLiteral("settings"), QJsonObject{}},
                    {QStringLiteral("analytics_opt_in"), false},
                    {QStringLiteral("onboarding_done"), true},
                    {QStringLiteral("display_name"), QStringLiteral("Ada")}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

// Ids that count up from countedId(1), so tests can name the ids a dispatch will make.
inline sync::IdSource countingIds()
{
    return [next = std::make_shared<int>(0)] { return countedId(++*next); };
}

} // namespace kelu::test

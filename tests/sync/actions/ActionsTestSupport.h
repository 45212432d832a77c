#pragma once

#include "support/QtPrinters.h"

#include "sync/actions/Action.h"
#include "sync/domain/Hlc.h"
#include "sync/domain/Records.h"
#include "sync/domain/RowStore.h"
#include "sync/actions/Catalogue.h"
#include "sync/actions/ListClientActions.h"
#include "sync/actions/OnlineActions.h"
#include "sync/actions/ProjectActions.h"
#include "sync/actions/TaskLifecycleActions.h"
#include "sync/actions/TimeActions.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace kelu::sync
{

inline void PrintTo(const ActionIssue& i, std::ostream* os)
{
    *os << i.message.toStdString() << " @ " << i.path.join(u'/').toStdString();
}

inline void PrintTo(const ActionCall& c, std::ostream* os)
{
    *os << c.action.toStdString() << ' '
        << QJsonDocument(c.payload).toJson(QJsonDocument::Compact).constData();
}

} // namespace kelu::sync

namespace kelu::test
{

using namespace Qt::StringLiterals;

inline const QString kUser = u"0190a000-0000-7000-8000-0000000000aa"_s;
// 2023-11-14T22:13:20.000Z
inline constexpr qint64 kNow = 1'700'000'000'000;
inline const QString kNowIso = u"2023-11-14T22:13:20.000Z"_s;

// The n-th id a fixture's id source hands out.
inline QString nthId(int n)
{
    return QStringLiteral("00000000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// A fixed id for rows a test puts into the store itself.
inline QString rowId(int n)
{
    return QStringLiteral("0190b000-0000-7000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

// Everything the catalogue holds: the actions built elsewhere plus this area's groups.
inline const sync::ActionCatalogue& fullCatalogue()
{
    static const sync::ActionCatalogue catalogue = [] {
        sync::ActionCatalogue c = sync::standardCatalogue();
        for (auto group : {sync::taskLifecycleActions, sync::listClientActions, sync::projectActions,
                           sync::timeActions, sync::onlineActions})
            c.add(group());
        return c;
    }();
    return catalogue;
}

// One device: a row store, its clock and ids, and the catalogue. Mutations are built the
// way the data service builds them and applied to the store at once.
class ActionsTest : public ::testing::Test
{
protected:
    sync::Mutation build(const QString& name, const QJsonObject& payload)
    {
        return sync::buildMutation(fullCatalogue().require(name), payload,
                                   sync::BuildContext{kUser, sync::Actor::User, store, hlc, ids, clock});
    }

    sync::Mutation dispatch(const QString& name, const QJsonObject& payload)
    {
        sync::Mutation m = build(name, payload);
        store.apply(m);
        clock.advance(1000);
        return m;
    }

    // Builds and applies the inverse, as undo does; fails the test when there is none.
    sync::Mutation undo(const sync::Mutation& m)
    {
        EXPECT_TRUE(m.inverse.has_value()) << m.action.toStdString() << " has no inverse";
        sync::Mutation u = dispatch(m.inverse->action, m.inverse->payload);
        return u;
    }

    // The failed rules of a payload; empty when it passes.
    QList<sync::ActionIssue> issues(const QString& name, const QJsonObject& payload)
    {
        try {
            build(name, payload);
        } catch (const sync::ActionInputError& e) {
            EXPECT_EQ(e.message(), u"Ungültige Eingabe für "_s + name);
            return e.issues();
        }
        return {};
    }

    void put(const QString& table, QJsonObject row)
    {
        row.insert(u"field_clock"_s, QJsonObject{});
        store.put(table, row);
    }

    // The stored row without its clock, or an empty object.
    QJsonObject row(const QString& table, const QString& id) const
    {
        QJsonObject r = store.get(table, id).value_or(QJsonObject{});
        r.remove(u"field_clock"_s);
        return r;
    }

    bool deleted(const QString& table, const QString& id) const
    {
        const auto r = store.get(table, id);
        return r && sync::isDeletedRow(*r);
    }

    core::ManualClock clock{kNow};
    sync::RowStore store{clock};
    sync::Hlc hlc{clock, u"dev"_s};
    sync::IdSource ids = [next = std::make_shared<int>(0)] { return nthId(++*next); };
};

} // namespace kelu::test

/*
 * Runs DataService against a fake persistence that records writes. A dispatch builds the mutation,
 * applies it to the session's store, queues it for the backend, starts the local writes, rebuilds
 * the snapshot and tells the listeners; the tests look at each of these results, and at their
 * absence after a refusal. Undo takes the same route with the mutation's inverse. Writes are
 * coroutines chained per session: without a hold they are done when dispatch returns, with one the
 * test has to await settled().
 */
#include "StoreTestSupport.h"

#include "support/TestSupport.h"
#include "sync/engine/DataService.h"
#include "sync/actions/Catalogue.h"

#include <QSet>
#include <gtest/gtest.h>

namespace kelu::sync
{
namespace
{

using namespace Qt::StringLiterals;
using test::countedId;

const QString kUser = u"0190a000-0000-7000-8000-0000000000aa"_s;
const QString kTask = u"0190a000-0000-7000-8000-0000000000b1"_s;
constexpr qint64 kNow = 1'700'000'000'000;

// Records each write; can fail chosen operations and hold every write for a while.
class FakePersistence final : public services::LocalPersistence
{
public:
    // For deleteRows just the table is kept; the ids to delete are not recorded.
    struct Call {
        QString op;
        QString table;
        QJsonArray data;
    };
    // In the order the writes began. An entry is added before the hold and before the outcome is
    // known, so failed writes are listed too.
    QList<Call> calls;
    // Holds operation names as passed to record(), such as "saveOutbox".
    QSet<QString> failing;
    // Milliseconds. At 0 record() finishes without suspending, which is why most tests can read
    // the calls right after a dispatch.
    int holdMs = 0;

    QCoro::Task<std::optional<services::LocalCache>> load() override { co_return std::nullopt; }
    QCoro::Task<services::WriteError> saveRows(QString table, QJsonArray rows) override
    {
        return record(u"saveRows"_s, std::move(table), std::move(rows));
    }
    QCoro::Task<services::WriteError> deleteRows(QString table, QStringList) override
    {
        return record(u"deleteRows"_s, std::move(table), {});
    }
    QCoro::Task<services::WriteError> saveOutbox(QJsonArray mutations) override
    {
        return record(u"saveOutbox"_s, {}, std::move(mutations));
    }
    // Neither this nor reset() is recorded, so an empty call list says nothing about them.
    QCoro::Task<services::WriteError> setCursor(std::optional<qint64>) override { co_return std::nullopt; }
    QCoro::Task<services::WriteError> reset(std::optional<QString>) override { co_return std::nullopt; }

private:
    // Takes its arguments by value because they must live in the coroutine frame: op is read again
    // after the wait, when the caller's own objects may be gone. Failure is a returned text,
    // success an empty optional; nothing is thrown.
    QCoro::Task<services::WriteError> record(QString op, QString table, QJsonArray data)
    {
        calls.append({op, table, data});
        if (holdMs > 0) {
            QCoro::Task<> wait = test::delay(holdMs);
            co_await wait;
        }
        if (failing.contains(op))
            co_return u"disk full"_s;
        co_return std::nullopt;
    }
};

QJsonObject profileRow(QJsonObject extra = {})
{
    return test::validProfileRow(kUser, extra);
}

// The title is passed on as given, so callers can use it for untrimmed and for empty titles as
// well.
QJsonObject retitle(const QString& title)
{
    return QJsonObject{{u"id"_s, kTask}, {u"patch"_s, QJsonObject{{u"title"_s, title}}}};
}

class DataServiceLocal : public ::testing::Test
{
protected:
    // The service was given the catalogue's address when the members were initialized, so actions
    // added in this body are still found by dispatch.
    DataServiceLocal()
    {
        // The true marks it as online, which makes dispatch refuse it; its empty plan is there to
        // complete the definition.
        catalogue.add(ActionDefinition{u"test.online"_s, true, nullptr,
                                       [](const QJsonObject&, const PlanContext&) { return Plan{}; }});
        // Stands for data that passes the payload check but that the planner rejects, so the error
        // starts inside the plan function.
        catalogue.add(ActionDefinition{
            u"test.unfit"_s, false, nullptr, [](const QJsonObject&, const PlanContext&) -> Plan {
                throw DispatchError::unfit(u"Unteraufgaben haben keine Unteraufgaben"_s);
            }});
        // Undoable, but its inverse can only run online.
        catalogue.add(ActionDefinition{u"test.online_inverse"_s, false, nullptr,
                                       [](const QJsonObject&, const PlanContext&) {
                                           return Plan{{}, ActionCall{u"test.online"_s, {}}, {}};
                                       }});
    }

    // Signs the user in with a profile and one task stored.
    void signIn(QJsonObject profile = profileRow())
    {
        // The rows go straight into the store, past dispatch. Nothing is queued or recorded for
        // them, so a test's first dispatch is also its first recorded write.
        const auto session = service.openSession(kUser);
        session->store().put(u"profiles"_s, profile);
        session->store().put(u"tasks"_s, QJsonObject{{u"id"_s, kTask}, {u"title"_s, u"Old"_s}});
        service.rebuildSnapshot();
    }

    // Reads the stored row, not the snapshot, so tests can check the two separately. Needs a
    // current session that holds kTask.
    QString title() const
    {
        return service.session()->store().get(u"tasks"_s, kTask)->value(u"title"_s).toString();
    }

    // The service keeps pointers to the clock and the catalogue, so both are declared before it:
    // they are built earlier and destroyed later.
    core::ManualClock clock{kNow};
    ActionCatalogue catalogue = standardCatalogue();
    std::shared_ptr<FakePersistence> persistence = std::make_shared<FakePersistence>();
    DataService service{{&clock, &catalogue, test::countingIds(), [] { return u"dev"_s; }, persistence}};
};

// Being signed out is not an error: the calls return empty instead of throwing, even though the
// payload would be valid.
TEST_F(DataServiceLocal, WithoutAUserNothingIsDispatched)
{
    EXPECT_EQ(service.getState()->status, SnapshotStatus::SignedOut);
    EXPECT_FALSE(service.dispatch(u"task.update", retitle(u"New"_s)));
    EXPECT_FALSE(service.undoLast());
    EXPECT_TRUE(persistence->calls.isEmpty());
}

TEST_F(DataServiceLocal, DispatchAppliesQueuesPersistsAndRebuilds)
{
    // A session without a profile row stays in Loading; the profile that signIn() stores makes it
    // Ready.
    service.openSession(kUser);
    EXPECT_EQ(service.getState()->status, SnapshotStatus::Loading);
    signIn();
    ASSERT_EQ(service.getState()->status, SnapshotStatus::Ready);

    QList<SnapshotPtr> seen;
    const auto unsubscribe = service.subscribe([&](const SnapshotPtr& s) { seen.append(s); });
    QList<std::pair<QString, QJsonObject>> actions;
    // Receives the cleaned payload: "  New " is dispatched and "New" arrives.
    service.onAction([&](const QString& name, const QJsonObject& payload) {
        actions.append({name, payload});
    });

    const auto m = service.dispatch(u"task.update", retitle(u"  New "_s));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->clientId, countedId(1));
    EXPECT_EQ(title(), u"New"_s);
    EXPECT_EQ(service.session()->pending(), QList<Mutation>{*m});

    // One dispatch gives one notification, and its snapshot already counts the mutation as
    // pending, so queueing has to come before the rebuild.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], service.getState());
    EXPECT_EQ(seen[0]->tasks.at(0).title, u"New"_s);
    EXPECT_EQ(seen[0]->pending, 1);

    EXPECT_EQ(actions, (QList<std::pair<QString, QJsonObject>>{{u"task.update"_s, retitle(u"New"_s)}}));
    EXPECT_EQ(service.undoHistory().entries(), QList<Mutation>{*m});

    // One write: the whole outbox, then the rows the mutation touched, as now stored.
    ASSERT_EQ(persistence->calls.size(), 2);
    EXPECT_EQ(persistence->calls[0].op, u"saveOutbox"_s);
    EXPECT_EQ(persistence->calls[0].data, mutationsToJsonArray({*m}));
    EXPECT_EQ(persistence->calls[1].op, u"saveRows"_s);
    EXPECT_EQ(persistence->calls[1].table, u"tasks"_s);
    // The complete row as the store now holds it, not just the patched fields.
    EXPECT_EQ(persistence->calls[1].data, QJsonArray{*service.session()->store().get(u"tasks"_s, kTask)});

    unsubscribe();
    // Entries 0 and 1 belong to the first dispatch, so entry 2 is the second outbox save. It holds
    // two mutations because the first is still pending.
    service.dispatch(u"task.update", retitle(u"Newer"_s));
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(persistence->calls[2].data.size(), 2) << "the outbox is saved whole";
}

// A refusal must leave no trace in the store, the queue, the history, the writes or the listeners,
// whichever step it comes from.
TEST_F(DataServiceLocal, RefusedDispatchesApplyNothing)
{
    struct Case {
        const char* name;
        QString action;
        QJsonObject payload;
        bool closeFirst;
        QString message;
    };
    // The closed session comes last, so no other case depends on what signIn() does after a
    // close().
    const Case cases[] = {
        {"unknown action", u"task.explode"_s, {}, false, u"Unbekannte Aktion task.explode"_s},
        {"online action", u"test.online"_s, {}, false, u"test.online geht nur online (runOnline)"_s},
        {"failed check", u"task.update"_s, retitle(u""_s), false, u"Ungültige Eingabe für task.update"_s},
        {"unfit data", u"test.unfit"_s, {}, false, u"Unteraufgaben haben keine Unteraufgaben"_s},
        {"closed session", u"task.update"_s, retitle(u"New"_s), true, u"Sitzung beendet"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signIn();
        persistence->calls.clear();
        int notified = 0;
        // Subscribed after signIn(), so the rebuild done there is not counted.
        const auto unsubscribe = service.subscribe([&](const SnapshotPtr&) { ++notified; });
        if (c.closeFirst)
            service.session()->close();
        try {
            service.dispatch(c.action, c.payload);
            ADD_FAILURE() << "dispatched";
        } catch (const DataError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(title(), u"Old"_s);
        EXPECT_EQ(service.session()->pendingCount(), 0);
        EXPECT_TRUE(service.undoHistory().isEmpty());
        EXPECT_TRUE(persistence->calls.isEmpty());
        EXPECT_EQ(notified, 0);
        unsubscribe();
    }
}

// By the time listeners run the change is applied, so their exceptions must not reach the caller,
// who would take the dispatch for failed.
TEST_F(DataServiceLocal, ThrowingListenersDoNotUndoASuccessfulDispatch)
{
    signIn();
    int later = 0;
    // Registered before the counting listener, to show that a throw does not keep later listeners
    // from being called.
    service.onAction([](const QString&, const QJsonObject&) { throw std::runtime_error("analytics down"); });
    service.onAction([&](const QString&, const QJsonObject&) { ++later; });
    // An int is not a std::exception, so a handler for that type alone would let it through.
    service.subscribe([](const SnapshotPtr&) { throw 42; });
    EXPECT_TRUE(service.dispatch(u"task.update", retitle(u"New"_s)));
    EXPECT_EQ(later, 1);
    EXPECT_EQ(service.getState()->tasks.at(0).title, u"New"_s);
}

// An undo is a new mutation that writes the old values and names the original in undoes; the
// original stays in the queue.
TEST_F(DataServiceLocal, UndoRevertsWithANewerStampAndIsNeverPushed)
{
    signIn();
    const Mutation edit = *service.dispatch(u"task.update", retitle(u"New"_s));
    const auto undone = service.undo(edit);
    ASSERT_TRUE(undone);
    EXPECT_EQ(title(), u"Old"_s);
    EXPECT_EQ(undone->undoes, edit.clientId);
    EXPECT_EQ(undone->actor, Actor::User);
    // The manual clock stands still, so the undo can be newer just by its counter. With an equal
    // or older stamp it could lose to the edit it reverts.
    EXPECT_GT(undone->ops.at(0).hlc, edit.ops.at(0).hlc);
    EXPECT_TRUE(service.undoHistory().isEmpty()) << "removed, and the undo itself is not pushed";
    EXPECT_EQ(service.session()->pendingCount(), 2) << "both go to the backend";
    EXPECT_EQ(service.getState()->tasks.at(0).title, u"Old"_s);
}

// Where dispatch throws, undo returns empty. The copies cover a missing inverse, an unknown
// action, a payload without its patch, and an inverse that needs to be online.
TEST_F(DataServiceLocal, UndoNeverThrows)
{
    signIn();
    const Mutation edit = *service.dispatch(u"task.update", retitle(u"New"_s));
    Mutation noInverse = edit;
    noInverse.inverse.reset();
    Mutation unknownInverse = edit;
    unknownInverse.inverse->action = u"task.explode"_s;
    Mutation badInverse = edit;
    badInverse.inverse->payload = QJsonObject{{u"id"_s, kTask}};
    const Mutation onlineInverse = *service.dispatch(u"test.online_inverse", {});

    for (const Mutation& m : {noInverse, unknownInverse, badInverse, onlineInverse})
        EXPECT_NO_THROW(EXPECT_FALSE(service.undo(m))) << m.action.toStdString();
    EXPECT_EQ(title(), u"New"_s);

    // Dispatching on a closed session throws "Sitzung beendet"; undo has to turn that into an
    // empty result as well.
    service.session()->close();
    EXPECT_NO_THROW(EXPECT_FALSE(service.undo(edit)));
    EXPECT_NO_THROW(EXPECT_FALSE(service.undoLast()));
}

TEST_F(DataServiceLocal, UndoLastSkipsEntriesThatNoLongerUndo)
{
    // A profile without a display name: undoing a rename would write null, which the
    // check refuses.
    QJsonObject profile = profileRow();
    profile.remove(u"display_name"_s);
    signIn(profile);

    const Mutation edit = *service.dispatch(u"task.update", retitle(u"New"_s));
    // The rename does have an inverse, display_name back to null, but the check answers that with
    // "Text erwartet". It is thus refused when undone, not when dispatched.
    const Mutation rename =
        *service.dispatch(u"profile.update", {{u"patch"_s, QJsonObject{{u"display_name"_s, u"Bea"_s}}}});
    ASSERT_TRUE(rename.inverse);

    // The history is [edit, rename]. The newest entry, rename, cannot be undone and is dropped;
    // edit is then undone, which leaves the history empty.
    const auto result = service.undoLast();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->original, edit);
    EXPECT_EQ(result->undo.undoes, edit.clientId);
    EXPECT_EQ(title(), u"Old"_s);
    EXPECT_FALSE(service.undoLast()) << "the history ran empty";
}

TEST_F(DataServiceLocal, HistoryKeepsTheNewestTwenty)
{
    signIn();
    QStringList dispatched;
    for (int i = 1; i <= 21; ++i)
        dispatched.append(service.dispatch(u"task.update", retitle(QString::number(i)))->clientId);
    QStringList kept;
    for (const Mutation& m : service.undoHistory().entries())
        kept.append(m.clientId);
    // Entries run from oldest to newest. With 21 dispatches the first falls out and mid(1) gives
    // the remaining 20.
    EXPECT_EQ(kept, dispatched.mid(1));
}

// A settings patch replaces the stored map, so updateSetting() must send the current entries along
// with the new one; sending the one key alone would lose "autoHide" and "theme". While loading
// there is no profile to merge with, and it returns empty.
TEST_F(DataServiceLocal, UpdateSettingReplacesTheWholeMapOnceReady)
{
    service.openSession(kUser);
    EXPECT_FALSE(service.updateSetting(u"notifications"_s, false)) << "still loading";

    signIn(profileRow({{u"settings"_s, QJsonObject{{u"autoHide"_s, true}, {u"theme"_s, u"x"_s}}}}));
    const auto m = service.updateSetting(u"notifications"_s, false);
    ASSERT_TRUE(m);
    const QJsonObject expected{{u"autoHide"_s, true}, {u"theme"_s, u"x"_s}, {u"notifications"_s, false}};
    EXPECT_EQ(m->payload, (QJsonObject{{u"patch"_s, QJsonObject{{u"settings"_s, expected}}}}));
    EXPECT_EQ(service.getState()->profile->settings, expected);
    EXPECT_FALSE(service.getState()->profile->settingsValues().notifications);
}

TEST_F(DataServiceLocal, ResetForgetsTheUser)
{
    signIn();
    service.dispatch(u"task.update", retitle(u"New"_s));
    // Kept so that the session can still be examined after the service has let go of it.
    const auto old = service.session();
    int notified = 0;
    service.subscribe([&](const SnapshotPtr&) { ++notified; });
    service.resetSession();
    EXPECT_EQ(service.getState()->status, SnapshotStatus::SignedOut);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(service.undoHistory().isEmpty());
    EXPECT_TRUE(old->isClosed());
    EXPECT_FALSE(service.isCurrent(old.get()));
    // Returns empty because no user is left. This differs from a session that is closed but still
    // current, where dispatch throws.
    EXPECT_FALSE(service.dispatch(u"task.update", retitle(u"Again"_s)));
}

// Each dispatch adds one write, an outbox save followed by a row save, to the session's chain. The
// hold keeps a write open long enough to see what is waiting behind it.
TEST_F(DataServiceLocal, WritesRunOneAtATimeAndStopWithTheSession)
{
    signIn();
    persistence->holdMs = 20;
    persistence->failing = {u"saveOutbox"_s};
    const auto session = service.session();
    service.dispatch(u"task.update", retitle(u"A"_s));
    service.dispatch(u"task.update", retitle(u"B"_s));
    // Just the outbox save of "A" has begun; its row save and both saves of "B" are still to come.
    ASSERT_EQ(persistence->calls.size(), 1) << "the second write waits for the first";
    test::await(session->settled());
    // A failed outbox save is logged and the chain goes on.
    QStringList ops;
    for (const auto& c : persistence->calls)
        ops.append(c.op);
    // The failed outbox save does not stop the row save of the same write, nor the write after it.
    EXPECT_EQ(ops, (QStringList{u"saveOutbox"_s, u"saveRows"_s, u"saveOutbox"_s, u"saveRows"_s}));

    persistence->calls.clear();
    // The chain is idle here, so the outbox save of "C" begins inside dispatch. The reset comes
    // during its hold, and the row save that would follow is dropped.
    service.dispatch(u"task.update", retitle(u"C"_s));
    service.resetSession();
    // Waits until the chain has ended; checked earlier, a count of 1 might just mean that the row
    // save had not begun yet.
    test::await(session->settled());
    EXPECT_EQ(persistence->calls.size(), 1) << "writes not begun before the sign-out are dropped";
}

} // namespace
} // namespace kelu::sync

/*
 * Checks how time entries are started, stopped, changed and discarded, with the rule that an entry
 * does not end before it begins. An entry whose ended_at is null is running. Starting a timer also
 * ends the listed running ones, and its inverse, a discard, carries their ids so that undo sets
 * them running again. Times arrive as text with differing offsets, so the cases are chosen to fail
 * if text is compared instead of instants.
 */
#include "ActionsTestSupport.h"

namespace kelu::test
{
namespace
{

using sync::ActionCall;
using sync::OpKind;

const QString kEntries = u"time_entries"_s;
const QString kTask = rowId(50);

class TimeActions : public ActionsTest
{
protected:
    void entry(const QString& id, const QString& startedAt, const QJsonValue& endedAt = QJsonValue())
    {
        put(kEntries, {{u"id"_s, id},
                       {u"user_id"_s, kUser},
                       {u"task_id"_s, kTask},
                       {u"started_at"_s, startedAt},
                       {u"ended_at"_s, endedAt}});
    }
    // Comparing the result with QJsonValue() asks for a stored null; a missing row field would
    // come back as Undefined and not match.
    QJsonValue endOf(const QString& id) const { return row(kEntries, id).value(u"ended_at"); }
};

TEST_F(TimeActions, StartStopsTheRunningTimersAndUndoSetsThemRunningAgain)
{
    const QString a = rowId(1);
    const QString b = rowId(2);
    const QString c = rowId(3);
    const QString start = u"2024-05-01T10:00:00.000Z"_s;
    entry(a, u"2024-05-01T08:00:00.000Z"_s);
    // A clock running ahead put this start after the new one: it ends where it began.
    entry(b, u"2024-05-01T12:30:00+02:00"_s);
    // Later as text, earlier as an instant.
    entry(c, u"2024-05-01T11:30:00+02:00"_s);

    const sync::Mutation m =
        dispatch(u"time.start"_s,
                 {{u"task_id"_s, kTask}, {u"started_at"_s, start}, {u"stop_ids"_s, QJsonArray{a, b, a, c}}});
    const QString started = nthId(1);
    // Three updates and one insert: a is listed twice in stop_ids but is stopped once.
    ASSERT_EQ(m.ops.size(), 4);
    EXPECT_EQ(m.ops[3].kind, OpKind::Insert);
    EXPECT_EQ(m.ops[3].values,
              (QJsonObject{{u"user_id"_s, kUser}, {u"task_id"_s, kTask}, {u"started_at"_s, start}}));
    EXPECT_EQ(endOf(a), start);
    // 12:30+02:00 is 10:30Z, half an hour after the new start, so b gets its own start as its end,
    // in the text it was stored with. For c, 11:30+02:00 is 09:30Z, so it ends at 10:00Z like a.
    EXPECT_EQ(endOf(b), u"2024-05-01T12:30:00+02:00"_s);
    EXPECT_EQ(endOf(c), start);
    EXPECT_EQ(m.inverse,
              (ActionCall{u"time.discard"_s, {{u"id"_s, started}, {u"resume_ids"_s, QJsonArray{a, b, c}}}}));
    EXPECT_EQ(m.entityIds, QStringList{started});

    undo(m);
    EXPECT_EQ(endOf(a), QJsonValue());
    EXPECT_EQ(endOf(b), QJsonValue());
    EXPECT_EQ(endOf(c), QJsonValue());
    EXPECT_TRUE(deleted(kEntries, started));
}

// The new entry's own id is skipped in stop_ids, as otherwise the start would stop the timer it is
// creating. The ended entry also stays out of resume_ids, so undo cannot set it running.
TEST_F(TimeActions, StartLeavesEndedEntriesAndItsOwnIdAlone)
{
    const QString ended = rowId(1);
    const QString unknown = rowId(2);
    const QString own = rowId(3);
    entry(ended, u"2024-05-01T08:00:00.000Z"_s, u"2024-05-01T09:00:00.000Z"_s);

    const sync::Mutation m =
        dispatch(u"time.start"_s,
                 {{u"id"_s, own}, {u"task_id"_s, kTask}, {u"stop_ids"_s, QJsonArray{own, ended, unknown}}});
    // The unknown entry is for the backend to decide; the ended one keeps its end.
    ASSERT_EQ(m.ops.size(), 2);
    EXPECT_EQ(m.ops[0].id, unknown);
    EXPECT_EQ(m.ops[0].values, (QJsonObject{{u"ended_at"_s, kNowIso}}));
    EXPECT_EQ(m.ops[1].id, own);
    EXPECT_EQ(m.ops[1].values.value(u"started_at"), kNowIso);
    EXPECT_EQ(m.inverse->payload.value(u"resume_ids"), QJsonArray{unknown});
    undo(m);
    EXPECT_EQ(endOf(ended), u"2024-05-01T09:00:00.000Z"_s);

    // Nothing stopped: the discard resumes nothing.
    const sync::Mutation alone = build(u"time.start"_s, {{u"task_id"_s, kTask}});
    EXPECT_FALSE(alone.inverse->payload.contains(u"resume_ids"));
}

TEST_F(TimeActions, StopNeverEndsBeforeTheStartAndUndoesToTheFormerEnd)
{
    const QString running = rowId(1);
    const QString ended = rowId(2);
    entry(running, u"2024-05-01T10:00:00.000Z"_s);
    entry(ended, u"2024-05-01T10:00:00.000Z"_s, u"2024-05-01T11:00:00.000Z"_s);

    // 11:30+02:00 is 09:30Z, before the start at 10:00Z, so the stop is moved up to the start
    // instead of being refused.
    const sync::Mutation early =
        dispatch(u"time.stop"_s, {{u"id"_s, running}, {u"ended_at"_s, u"2024-05-01T11:30:00+02:00"_s}});
    EXPECT_EQ(endOf(running), u"2024-05-01T10:00:00.000Z"_s);
    EXPECT_EQ(early.inverse,
              (ActionCall{u"time.update"_s,
                          {{u"id"_s, running}, {u"patch"_s, QJsonObject{{u"ended_at"_s, QJsonValue()}}}}}));
    undo(early);
    EXPECT_EQ(endOf(running), QJsonValue());

    // Noon is after the 10:00Z start, so a stop without an ended_at takes the clock's time
    // unchanged.
    clock.set(QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    const sync::Mutation now = dispatch(u"time.stop"_s, {{u"id"_s, running}});
    EXPECT_EQ(now.ops[0].values, (QJsonObject{{u"ended_at"_s, u"2024-05-01T12:00:00.000Z"_s}}));

    // Stopping an ended entry again may move its end, so the inverse has to hold the former 11:00Z
    // and not null.
    const sync::Mutation again = dispatch(u"time.stop"_s, {{u"id"_s, ended}});
    undo(again);
    EXPECT_EQ(endOf(ended), u"2024-05-01T11:00:00.000Z"_s);
}

TEST_F(TimeActions, UpdateRefusesAnEndBeforeTheStoredStart)
{
    const QString id = rowId(1);
    entry(id, u"2024-05-01T10:00:00.000Z"_s, u"2024-05-01T11:00:00.000Z"_s);
    struct Case {
        const char* name;
        QJsonObject patch;
        bool refused;
    };
    // The patch is laid over the stored 10:00Z to 11:00Z before the check. A start at 11:00:01Z is
    // one second too late, while 12:00+02:00 equals the start and passes. When both ends move,
    // they are compared with each other: 12:00Z lies after the stored end but before the new one.
    const Case cases[] = {
        {"end before the stored start", {{u"ended_at"_s, u"2024-05-01T11:30:00+02:00"_s}}, true},
        {"start after the stored end", {{u"started_at"_s, u"2024-05-01T11:00:01Z"_s}}, true},
        {"end equal to the start", {{u"ended_at"_s, u"2024-05-01T12:00:00+02:00"_s}}, false},
        {"running again", {{u"ended_at"_s, QJsonValue()}}, false},
        {"both moved later",
         {{u"started_at"_s, u"2024-05-01T12:00:00Z"_s}, {u"ended_at"_s, u"2024-05-01T13:00:00Z"_s}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ways out check the refused flag, so a missing refusal fails as surely as an
        // unexpected one.
        try {
            const sync::Mutation m = build(u"time.update"_s, {{u"id"_s, id}, {u"patch"_s, c.patch}});
            EXPECT_FALSE(c.refused);
            EXPECT_EQ(m.ops[0].values, c.patch);
        } catch (const sync::DispatchError& e) {
            EXPECT_TRUE(c.refused);
            EXPECT_EQ(e.message(), u"Ende vor Beginn"_s);
        }
    }
}

// Discarding clears the end of each entry in resume_ids, and those entries are named in entityIds
// after the discarded one.
TEST_F(TimeActions, DiscardDeletesAndResumesAndUndoesByRestoring)
{
    const QString stopped = rowId(1);
    const QString discarded = rowId(2);
    entry(stopped, u"2024-05-01T08:00:00.000Z"_s, u"2024-05-01T09:00:00.000Z"_s);
    entry(discarded, u"2024-05-01T09:00:00.000Z"_s);

    const sync::Mutation m =
        dispatch(u"time.discard"_s, {{u"id"_s, discarded}, {u"resume_ids"_s, QJsonArray{stopped}}});
    EXPECT_TRUE(deleted(kEntries, discarded));
    EXPECT_EQ(endOf(stopped), QJsonValue());
    EXPECT_EQ(m.entityIds, (QStringList{discarded, stopped}));
    undo(m);
    EXPECT_FALSE(deleted(kEntries, discarded));
}

} // namespace
} // namespace kelu::test

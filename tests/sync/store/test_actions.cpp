/*
 * Checks how a payload turns into a Mutation, without a service or persistence around it. The
 * fixture seeds a row store with a task and a profile, then build() looks the action up, checks
 * and cleans the payload, plans the operations and stamps them. Clock, device name and id source
 * are fixed, so ids and stamps can be compared exactly. The store is read for old values during a
 * build but not written; the tests compare what the mutation carries with what the store still
 * holds.
 */
#include "StoreTestSupport.h"

#include "sync/actions/Action.h"
#include "sync/actions/Catalogue.h"

#include <gtest/gtest.h>

namespace kelu::sync
{
namespace
{

using namespace Qt::StringLiterals;
using test::countedId;
using test::stamp;

// Both ids are well-formed UUIDs because the payload check refuses other text: "t1" as an id gives
// "ungültige ID".
const QString kUser = u"0190a000-0000-7000-8000-0000000000aa"_s;
const QString kTask = u"0190a000-0000-7000-8000-0000000000b1"_s;
// In milliseconds since the epoch; as text this is 2023-11-14T22:13:20.000Z, which the planning
// test expects from nowIso().
constexpr qint64 kNow = 1'700'000'000'000;

// GoogleTest builds a new fixture for each test, so the id counter and the stamp clock start over
// and the first id made in a test is countedId(1). Within one test they carry on from one build()
// to the next.
class ActionPlanning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The time is stored with seconds while payloads use HH:MM, and there is no "notes" key.
        // The undo test needs both: one old value that must be converted and one that is absent.
        store.put(u"tasks"_s, QJsonObject{{u"id"_s, kTask},
                                          {u"title"_s, u"Old"_s},
                                          {u"due_time"_s, u"09:30:00"_s},
                                          {u"field_clock"_s, QJsonObject{}}});
        // "dock_side" is left out on purpose for the undo values: a patch that sets it has no old
        // value to go back to, so the inverse must carry null.
        store.put(u"profiles"_s, QJsonObject{{u"id"_s, kUser},
                                             {u"display_name"_s, u"Ada"_s},
                                             {u"locale"_s, u"de"_s},
                                             {u"settings"_s, QJsonObject{{u"autoHide"_s, true}}}});
    }

    // Throws DispatchError if the name is not in the catalogue and ActionInputError if the payload
    // fails its check. The result is returned without being applied or queued.
    Mutation build(const QString& name, const QJsonObject& payload, Actor actor = Actor::User)
    {
        const ActionDefinition& action = catalogue.require(name);
        return buildMutation(action, payload, BuildContext{kUser, actor, store, hlc, ids, clock});
    }

    // Members are initialized in the order they are declared, and both the store and the stamp
    // clock take this clock, so it has to stay first.
    core::ManualClock clock{kNow};
    RowStore store{clock};
    Hlc hlc{clock, u"dev"_s};
    IdSource ids = test::countingIds();
    // Held by the fixture itself, so a test can add an action of its own, as the stamping test
    // does with "test.many".
    ActionCatalogue catalogue = standardCatalogue();
};

// Compares the complete issue list of each refused payload, so a check that stopped at its first
// failure would not pass. The case with four bad fields expects four issues from a single build.
TEST_F(ActionPlanning, PayloadChecksListEveryFailedRule)
{
    using Issues = QList<ActionIssue>;
    // The path leads from the payload's root to the bad field: a bad title is {"patch", "title"},
    // a missing id just {"id"}.
    auto issue = [](const QString& message, QStringList path) {
        return ActionIssue{message, std::move(path)};
    };
    auto taskPatch = [](QJsonObject patch) { return QJsonObject{{u"id"_s, kTask}, {u"patch"_s, patch}}; };
    auto profilePatch = [](QJsonObject patch) { return QJsonObject{{u"patch"_s, patch}}; };
    struct Case {
        const char* name;
        QString action;
        QJsonObject payload;
        Issues issues;
    };
    // Lengths and numbers sit one step outside their limit: 501 characters for 500, 81 for 80, 65
    // for 64, and 4 minutes for a minimum of 5. A patch holding just unknown fields gives the same
    // issue as an empty one, and a title of three spaces counts as empty.
    const Case cases[] = {
        {"missing id",
         u"task.update"_s,
         {{u"patch"_s, QJsonObject{{u"priority"_s, 1}}}},
         {issue(u"Pflichtfeld fehlt"_s, {u"id"_s})}},
        {"id no uuid",
         u"task.update"_s,
         {{u"id"_s, u"t1"_s}, {u"patch"_s, QJsonObject{{u"priority"_s, 1}}}},
         {issue(u"ungültige ID"_s, {u"id"_s})}},
        {"empty patch", u"task.update"_s, taskPatch({}), {issue(u"leere Änderung"_s, {u"patch"_s})}},
        {"patch of unknown fields only",
         u"task.update"_s,
         taskPatch({{u"created_by"_s, kUser}}),
         {issue(u"leere Änderung"_s, {u"patch"_s})}},
        {"blank title",
         u"task.update"_s,
         taskPatch({{u"title"_s, u"   "_s}}),
         {issue(u"darf nicht leer sein"_s, {u"patch"_s, u"title"_s})}},
        {"long title",
         u"task.update"_s,
         taskPatch({{u"title"_s, QString(501, u'x')}}),
         {issue(u"höchstens 500 Zeichen"_s, {u"patch"_s, u"title"_s})}},
        {"several rules at once",
         u"task.update"_s,
         taskPatch({{u"priority"_s, 1.5},
                    {u"due_time"_s, u"24:00"_s},
                    {u"duration_min"_s, 4},
                    {u"status"_s, u"blocked"_s}}),
         {issue(u"ganze Zahl erwartet"_s, {u"patch"_s, u"priority"_s}),
          issue(u"HH:MM"_s, {u"patch"_s, u"due_time"_s}),
          issue(u"zwischen 5 und 1440"_s, {u"patch"_s, u"duration_min"_s}),
          issue(u"eines von: todo, doing, done"_s, {u"patch"_s, u"status"_s})}},
        {"date, key, stamp and id forms",
         u"task.update"_s,
         taskPatch({{u"due_date"_s, u"2024-1-01"_s},
                    {u"sort_key"_s, u"a00"_s},
                    {u"completed_at"_s, u"2024-01-01T10:00:00"_s},
                    {u"list_id"_s, u"inbox"_s}}),
         {issue(u"YYYY-MM-DD"_s, {u"patch"_s, u"due_date"_s}),
          issue(u"ungültige ID"_s, {u"patch"_s, u"list_id"_s}),
          issue(u"ungültiger Sortierschlüssel"_s, {u"patch"_s, u"sort_key"_s}),
          issue(u"Zeitpunkt mit Zeitzone erwartet"_s, {u"patch"_s, u"completed_at"_s})}},
        {"title may not be null",
         u"task.update"_s,
         taskPatch({{u"title"_s, QJsonValue::Null}}),
         {issue(u"Text erwartet"_s, {u"patch"_s, u"title"_s})}},
        {"empty profile patch",
         u"profile.update"_s,
         profilePatch({}),
         {issue(u"leere Änderung"_s, {u"patch"_s})}},
        {"profile field rules",
         u"profile.update"_s,
         profilePatch({{u"display_name"_s, QJsonValue::Null},
                       {u"locale"_s, u"fr"_s},
                       {u"timezone"_s, u""_s},
                       {u"dock_side"_s, u"top"_s},
                       {u"settings"_s, QJsonArray{}},
                       {u"onboarding_done"_s, 1}}),
         {issue(u"Text erwartet"_s, {u"patch"_s, u"display_name"_s}),
          issue(u"eines von: de, en"_s, {u"patch"_s, u"locale"_s}),
          issue(u"darf nicht leer sein"_s, {u"patch"_s, u"timezone"_s}),
          issue(u"eines von: left, right"_s, {u"patch"_s, u"dock_side"_s}),
          issue(u"Objekt erwartet"_s, {u"patch"_s, u"settings"_s}),
          issue(u"Wahrheitswert erwartet"_s, {u"patch"_s, u"onboarding_done"_s})}},
        {"long names",
         u"profile.update"_s,
         profilePatch({{u"display_name"_s, QString(81, u'x')}, {u"timezone"_s, QString(65, u'x')}}),
         {issue(u"höchstens 80 Zeichen"_s, {u"patch"_s, u"display_name"_s}),
          issue(u"höchstens 64 Zeichen"_s, {u"patch"_s, u"timezone"_s})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rowsBefore = store.allIncludingDeleted(u"tasks"_s);
        try {
            build(c.action, c.payload);
            // Reached when build() returns normally; without it, a payload that is wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const ActionInputError& e) {
            EXPECT_EQ(e.message(), u"Ungültige Eingabe für "_s + c.action);
            EXPECT_EQ(e.action(), c.action);
            // Order within one object follows the check's field list, not the payload.
            auto sorted = [](Issues list) {
                // Paths are compared key by key. No case expects two issues on the same path, so
                // the sorted order is unambiguous.
                std::sort(list.begin(), list.end(),
                          [](const ActionIssue& a, const ActionIssue& b) { return a.path < b.path; });
                return list;
            };
            EXPECT_EQ(sorted(e.issues()), sorted(c.issues));
        }
        // The stamp clock is shared by the whole loop, so it must still read 0 after each case:
        // the check has to run before a stamp is drawn.
        EXPECT_EQ(hlc.lastMs(), 0) << "a refused payload takes no stamp";
    }
}

// The cleaned patch, not the one passed in, ends up in both the stored payload and the operation:
// "  New  " becomes "New" and "created_by" is gone.
TEST_F(ActionPlanning, TaskUpdateWritesThePatchAndUndoesWithOldValues)
{
    const Mutation m = build(u"task.update"_s,
                             {{u"id"_s, kTask},
                              {u"patch"_s, QJsonObject{{u"title"_s, u"  New  "_s},
                                                       {u"due_time"_s, u"10:00"_s},
                                                       {u"notes"_s, u"n"_s},
                                                       {u"created_by"_s, u"someone"_s}}}},
                             Actor::Ai);
    const QJsonObject patch{{u"title"_s, u"New"_s}, {u"due_time"_s, u"10:00"_s}, {u"notes"_s, u"n"_s}};
    EXPECT_EQ(m.clientId, countedId(1));
    EXPECT_EQ(m.action, u"task.update"_s);
    EXPECT_EQ(m.actor, Actor::Ai);
    EXPECT_EQ(m.payload, (QJsonObject{{u"id"_s, kTask}, {u"patch"_s, patch}}))
        << "trimmed, unknown fields dropped";
    EXPECT_EQ(m.entityIds, QStringList{kTask});
    ASSERT_EQ(m.ops.size(), 1);
    // Counter 0 shows that this is the first stamp drawn: planning a plain update uses none
    // itself.
    EXPECT_EQ(m.ops[0], (Operation{u"tasks"_s, kTask, OpKind::Update, patch, stamp(kNow, 0, u"dev"_s)}));
    ASSERT_TRUE(m.inverse);
    // The inverse is an ordinary call of the same action, limited to the patched fields, with
    // values read from the store before the change. The stored "09:30:00" comes back as "09:30",
    // and the absent notes become null.
    EXPECT_EQ(*m.inverse, (ActionCall{u"task.update"_s,
                                      {{u"id"_s, kTask},
                                       {u"patch"_s, QJsonObject{{u"title"_s, u"Old"_s},
                                                                {u"due_time"_s, u"09:30"_s},
                                                                {u"notes"_s, QJsonValue::Null}}}}}));
    EXPECT_FALSE(m.undoes);
    EXPECT_EQ(store.get(u"tasks"_s, kTask)->value(u"title"_s), u"Old"_s) << "building applies nothing";
}

// Old values come from the stored row, so without one there is nothing to return to. The mutation
// is still built, with its operation but an empty inverse.
TEST_F(ActionPlanning, UpdatesOfRowsNotStoredHaveNoInverse)
{
    const QString unknown = u"0190a000-0000-7000-8000-0000000000ff"_s;
    const Mutation task =
        build(u"task.update"_s, {{u"id"_s, unknown}, {u"patch"_s, QJsonObject{{u"priority"_s, 2}}}});
    EXPECT_EQ(task.ops.size(), 1);
    EXPECT_FALSE(task.inverse);

    store.remove(u"profiles"_s, {kUser});
    const Mutation profile = build(u"profile.update"_s, {{u"patch"_s, QJsonObject{{u"locale"_s, u"en"_s}}}});
    EXPECT_FALSE(profile.inverse);
}

// The payload names no row; the id is taken from the user in the build context. Settings are
// handled as one value, so the inverse holds the entire old map and not just the keys that differ.
TEST_F(ActionPlanning, ProfileUpdateTargetsTheUsersRow)
{
    const QJsonObject settings{{u"notifications"_s, false}};
    const Mutation m = build(u"profile.update"_s, {{u"patch"_s, QJsonObject{{u"display_name"_s, u" Bea "_s},
                                                                            {u"settings"_s, settings},
                                                                            {u"dock_side"_s, u"left"_s}}}});
    const QJsonObject patch{
        {u"display_name"_s, u"Bea"_s}, {u"settings"_s, settings}, {u"dock_side"_s, u"left"_s}};
    ASSERT_EQ(m.ops.size(), 1);
    EXPECT_EQ(m.ops[0].table, u"profiles"_s);
    EXPECT_EQ(m.ops[0].id, kUser);
    EXPECT_EQ(m.ops[0].values, patch);
    EXPECT_EQ(m.entityIds, QStringList{kUser});
    ASSERT_TRUE(m.inverse);
    EXPECT_EQ(m.inverse->payload,
              (QJsonObject{{u"patch"_s, QJsonObject{{u"display_name"_s, u"Ada"_s},
                                                    {u"settings"_s, QJsonObject{{u"autoHide"_s, true}}},
                                                    {u"dock_side"_s, QJsonValue::Null}}}}));
}

// Planning and stamping share one stamp clock, and the operations get their stamps after the plan
// has returned. A plan that draws a stamp itself therefore shifts those of its operations.
TEST_F(ActionPlanning, OperationsAreStampedInListOrderAfterPlanning)
{
    std::optional<PlanContext> seen;
    // The arguments after the name are the online flag, the payload check and the planner. With no
    // check given, the empty payload goes straight to the planner.
    catalogue.add(ActionDefinition{
        u"test.many"_s, false, nullptr, [&](const QJsonObject&, const PlanContext& ctx) {
            // Copied out so the context can be examined after the build has returned.
            seen.emplace(ctx);
            // Takes counter 0 at kNow, which leaves 1, 2 and 3 for the three operations below.
            const QString planStamp = ctx.stamp();
            Plan plan;
            // newId() uses up countedId(1) during planning, so the mutation's own clientId, drawn
            // later, is countedId(2).
            for (const QString& id : {ctx.newId(), u"b"_s, u"c"_s})
                plan.ops.append(Operation{u"tasks"_s, id, OpKind::Insert, {{u"title"_s, planStamp}}, {}});
            return plan;
        }});
    const Mutation m = build(u"test.many"_s, {}, Actor::Ai);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->userId, kUser);
    EXPECT_EQ(seen->actor, Actor::Ai);
    EXPECT_EQ(seen->nowIso(), u"2023-11-14T22:13:20.000Z"_s);
    EXPECT_EQ(m.ops[0].id, countedId(1)) << "the plan's ids come from the id source";
    EXPECT_EQ(m.clientId, countedId(2));
    QStringList stamps;
    for (const Operation& o : m.ops)
        stamps.append(o.hlc);
    EXPECT_EQ(stamps,
              (QStringList{stamp(kNow, 1, u"dev"_s), stamp(kNow, 2, u"dev"_s), stamp(kNow, 3, u"dev"_s)}));
}

// Pins the size of the standard table. Adding or removing an action, or changing its online flag,
// means changing these numbers too: 49 in total less 9 online leaves 40 that can run offline.
TEST(ActionCatalogueTable, HoldsEveryActionOnce)
{
    const ActionCatalogue& catalogue = standardCatalogue();
    const QStringList names = catalogue.names();
    qsizetype online = 0;
    for (const QString& name : names) {
        if (catalogue.find(name)->online)
            ++online;
    }
    EXPECT_EQ(names.size(), 49);
    EXPECT_EQ(online, 9);
}

// An unknown name raises DispatchError with a reason code, not the ActionInputError used for bad
// payloads, so callers can tell the two apart.
TEST_F(ActionPlanning, UnknownActionsAreProgrammingErrors)
{
    try {
        catalogue.require(u"task.explode"_s);
        ADD_FAILURE() << "found";
    } catch (const DispatchError& e) {
        EXPECT_EQ(e.reason(), DispatchError::Reason::UnknownAction);
        EXPECT_EQ(e.message(), u"Unbekannte Aktion task.explode"_s);
    }
}

} // namespace
} // namespace kelu::sync

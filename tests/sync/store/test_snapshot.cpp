/*
 * Covers the step from stored rows to the snapshot that views read. Rows go into a RowStore, the
 * remaining state comes from SnapshotInputs, and the build drops deleted, ill-typed and foreign
 * rows, fills in defaults and sorts where an order is due. Without a valid profile of the current
 * user there is no snapshot at all. The tests also check that one builder, used repeatedly,
 * follows later changes of the store and leaves snapshots it already handed out alone.
 */
#include "StoreTestSupport.h"

#include "sync/engine/Snapshot.h"

#include <gtest/gtest.h>

namespace kelu::sync
{
namespace
{

using namespace Qt::StringLiterals;

const QString kUser = u"0190a000-0000-7000-8000-0000000000aa"_s;
const QString kOther = u"0190a000-0000-7000-8000-0000000000bb"_s;
constexpr qint64 kNow = 1'700'000'000'000;
const QString kDeleted = u"2023-01-01T00:00:00.000Z"_s;

// A complete profile that passes the type checks. The locale is a parameter because an unsupported
// one, fr, is the way these tests make a profile invalid.
QJsonObject profile(const QString& id, const QString& locale = u"de"_s)
{
    return QJsonObject{{u"id"_s, id},
                       {u"display_name"_s, u"Ada"_s},
                       {u"locale"_s, locale},
                       {u"timezone"_s, u"Europe/Berlin"_s},
                       {u"dock_side"_s, u"right"_s},
                       {u"settings"_s, QJsonObject{}},
                       {u"analytics_opt_in"_s, false},
                       {u"onboarding_done"_s, true},
                       {u"field_clock"_s, QJsonObject{}}};
}

template <typename Record> QStringList ids(const QList<Record>& records)
{
    QStringList out;
    for (const Record& r : records)
        out.append(r.id);
    return out;
}

// Holds a store and the inputs, both open to change by a test before it builds. The clock stands
// above the store because the store is initialised from it.
class SnapshotBuild : public ::testing::Test
{
protected:
    void put(const char* table, QJsonObject row) { store.put(QString::fromLatin1(table), row); }
    // Calls the free function, so nothing is carried from one build to the next; the rebuild test
    // uses a SnapshotBuilder of its own instead.
    SnapshotPtr build() { return buildSnapshot(store, inputs); }

    core::ManualClock clock{kNow};
    RowStore store{clock};
    // Filled by position, so the values must follow the order of the fields in SnapshotInputs.
    SnapshotInputs inputs{kUser, true, 0, {}, std::nullopt, {}, kNow};
};

TEST_F(SnapshotBuild, StaysUnbuiltWithoutAValidProfileOfTheUser)
{
    EXPECT_EQ(build(), nullptr);
    put("profiles", profile(kOther));
    EXPECT_EQ(build(), nullptr) << "another user's profile";
    // Same id as the user, so this time the row is found but rejected for its locale. The put
    // below replaces it whole, after which the build succeeds although the other user's profile is
    // still stored.
    put("profiles", profile(kUser, u"fr"_s));
    EXPECT_EQ(build(), nullptr) << "a profile failing its types";
    put("profiles", profile(kUser));
    ASSERT_NE(build(), nullptr);
    EXPECT_EQ(build()->status, SnapshotStatus::Ready);
}

TEST_F(SnapshotBuild, KeepsLivingValidRowsSortedAsViewsExpect)
{
    put("profiles", profile(kUser));
    // Four fates of a task: t1 is complete, t2 is deleted, t3 has a status outside the known ones,
    // and t4 lacks its optional fields. Only the first and the last may appear.
    put("tasks", {{u"id"_s, u"t1"_s}, {u"title"_s, u"valid"_s}, {u"status"_s, u"doing"_s}});
    put("tasks", {{u"id"_s, u"t2"_s}, {u"title"_s, u"gone"_s}, {u"deleted_at"_s, kDeleted}});
    put("tasks", {{u"id"_s, u"t3"_s}, {u"title"_s, u"bad status"_s}, {u"status"_s, u"blocked"_s}});
    put("tasks", {{u"id"_s, u"t4"_s}, {u"title"_s, u"minimal"_s}});
    // By code unit Äpfel would come after Zebra. German collation treats Ä like A at first, so
    // Äpfel comes before the longer Apfelbaum, then Birne and Zebra.
    for (const auto& [id, name] : {std::pair{u"p1"_s, u"Zebra"_s},
                                   {u"p2"_s, u"Äpfel"_s},
                                   {u"p3"_s, u"Birne"_s},
                                   {u"p4"_s, u"Apfelbaum"_s}})
        put("projects", {{u"id"_s, id}, {u"owner_id"_s, kUser}, {u"name"_s, name}});
    put("projects",
        {{u"id"_s, u"p5"_s}, {u"owner_id"_s, kUser}, {u"name"_s, u"Aaa"_s}, {u"deleted_at"_s, kDeleted}});
    // Put in the reverse of the expected order, so store order cannot pass for sorting. The two
    // lists with key a1 can be told apart by id alone.
    for (const auto& [id, key] : {std::pair{u"l3"_s, u"a2"_s}, {u"l2b"_s, u"a1"_s}, {u"l2a"_s, u"a1"_s}})
        put("lists", {{u"id"_s, id}, {u"name"_s, id}, {u"sort_key"_s, key}});
    // A list without a sort key is still valid and comes before all lists that have one.
    put("lists", {{u"id"_s, u"l0"_s}, {u"name"_s, u"no key"_s}});
    put("time_entries",
        {{u"id"_s, u"e1"_s}, {u"user_id"_s, kOther}, {u"task_id"_s, u"t1"_s}, {u"started_at"_s, kDeleted}});
    put("time_entries",
        {{u"id"_s, u"e2"_s}, {u"user_id"_s, kUser}, {u"task_id"_s, u"t1"_s}, {u"started_at"_s, kDeleted}});
    // B goes in before A and stays there: clients keep store order and are not sorted by name.
    put("clients", {{u"id"_s, u"c2"_s}, {u"owner_id"_s, kUser}, {u"name"_s, u"B"_s}});
    put("clients", {{u"id"_s, u"c1"_s}, {u"owner_id"_s, kUser}, {u"name"_s, u"A"_s}});
    put("milestones",
        {{u"id"_s, u"m1"_s}, {u"project_id"_s, u"p1"_s}, {u"title"_s, u"M"_s}, {u"deleted_at"_s, kDeleted}});

    const SnapshotPtr s = build();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ids(s->tasks), (QStringList{u"t1"_s, u"t4"_s}))
        << "store order, deleted and ill-typed rows out";
    EXPECT_EQ(s->tasks[1].status, u"todo"_s) << "completed with defaults";
    EXPECT_EQ(s->tasks[1].createdAt, u"2023-11-14T22:13:20.000Z"_s) << "undated tasks show the build time";
    EXPECT_EQ(ids(s->projects), (QStringList{u"p2"_s, u"p4"_s, u"p3"_s, u"p1"_s}))
        << "Ä sorts beside A in German, not after Z";
    EXPECT_EQ(ids(s->lists), (QStringList{u"l0"_s, u"l2a"_s, u"l2b"_s, u"l3"_s}))
        << "by key, equal keys by id";
    EXPECT_EQ(ids(s->timeEntries), QStringList{u"e2"_s});
    EXPECT_EQ(ids(s->clients), (QStringList{u"c2"_s, u"c1"_s}));
    EXPECT_TRUE(s->milestones.isEmpty());
    // The store keeps what the snapshot leaves out.
    EXPECT_TRUE(store.get(u"tasks"_s, u"t3"_s).has_value());
}

// Every device shows the lists in the same order, so equal keys written on two devices are
// settled by id and never by name, which sorts differently in each language.
TEST(ListOrder, KeyThenIdWhateverTheName)
{
    auto list = [](const char* id, const char* key, const QString& name) {
        TaskList l;
        l.id = QString::fromLatin1(id);
        l.sortKey = QString::fromLatin1(key);
        l.name = name;
        return l;
    };
    struct Case {
        TaskList a;
        TaskList b;
        int expected;
    };
    // Equal keys leave the decision to the id, whichever way the names would sort. The list with
    // key Zz comes before a0 although its id is greater, since Z has a lower code than a. Equal
    // key and id give 0.
    const Case cases[] = {
        {list("1", "a0", u"Zuhause"_s), list("2", "a0", u"Arbeit"_s), -1},
        {list("2", "a0", u"Arbeit"_s), list("1", "a0", u"Zuhause"_s), 1},
        {list("3", "a0", u"Äpfel"_s), list("2", "a0", u"Birnen"_s), 1},
        {list("1", "a1", u"Arbeit"_s), list("2", "a0", u"Zuhause"_s), 1},
        // Keys compare by code unit: upper case before lower case.
        {list("9", "Zz", u"Zeug"_s), list("1", "a0", u"Arbeit"_s), -1},
        {list("1", "a0", u"Birnen"_s), list("1", "a0", u"Birnen"_s), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.a.id + u' ' + c.b.id).toStdString());
        // Compares with exact values, so compareLists has to return -1, 0 or 1 and not just any
        // number of the right sign.
        EXPECT_EQ(compareLists(c.a, c.b), c.expected);
    }
}

TEST_F(SnapshotBuild, RebuildsFollowEveryChangeOfTheRows)
{
    put("profiles", profile(kUser));
    put("tasks", {{u"id"_s, u"t1"_s}, {u"title"_s, u"undated"_s}});
    put("tasks", {{u"id"_s, u"t2"_s}, {u"title"_s, u"dated"_s}, {u"created_at"_s, kDeleted}});
    put("tasks", {{u"id"_s, u"t3"_s}, {u"title"_s, u"will go"_s}, {u"created_at"_s, kDeleted}});
    // One builder serves all three builds, so a result it reused for a row that has since changed
    // would show up here.
    SnapshotBuilder builder;
    const SnapshotPtr first = builder.build(store, inputs);

    // Moves the build time by one minute. The undated t1 must show 22:14:20 in the second
    // snapshot, so its date cannot be carried over from the first build.
    inputs.nowMs = kNow + 60'000;
    store.applyOp(
        Operation{u"tasks"_s, u"t2"_s, OpKind::Update, {{u"title"_s, u"renamed"_s}}, test::stamp(1)});
    // Removes t3 and puts another row under the same id. A builder that recognised rows by id
    // alone would still show the old title and status.
    store.remove(u"tasks"_s, {u"t3"_s});
    store.put(u"tasks"_s, {{u"id"_s, u"t3"_s}, {u"title"_s, u"back, other row"_s}, {u"status"_s, u"done"_s}});
    const SnapshotPtr second = builder.build(store, inputs);

    ASSERT_EQ(ids(second->tasks), (QStringList{u"t1"_s, u"t2"_s, u"t3"_s}));
    EXPECT_EQ(second->tasks[0].createdAt, u"2023-11-14T22:14:20.000Z"_s)
        << "undated tasks show each build's time";
    EXPECT_EQ(second->tasks[1].title, u"renamed"_s);
    EXPECT_EQ(second->tasks[2].status, u"done"_s);
    EXPECT_EQ(first->tasks[1].title, u"dated"_s) << "a built snapshot never changes";

    // Here the row stays in the store and is merely marked as deleted, and the next build has to
    // leave it out.
    store.applyOp(Operation{u"tasks"_s, u"t2"_s, OpKind::Delete, {}, test::stamp(2)});
    EXPECT_EQ(ids(builder.build(store, inputs)->tasks), (QStringList{u"t1"_s, u"t3"_s}));
}

TEST_F(SnapshotBuild, CarriesConnectivityOutboxAndUnreadNotifications)
{
    put("profiles", profile(kUser));
    auto notification = [](const QString& id, std::optional<QString> readAt) {
        Notification n;
        n.id = id;
        n.kind = u"invite"_s;
        n.readAt = std::move(readAt);
        return n;
    };
    inputs.online = false;
    inputs.pending = 3;
    // n1 has been read and n2 has not, so only n2 reaches the snapshot; the read date decides, not
    // the order.
    inputs.notifications = {notification(u"n1"_s, kDeleted), notification(u"n2"_s, std::nullopt)};
    GoogleIntegration google;
    google.id = u"g"_s;
    // These records come from the inputs and not from the store, so they must arrive in the
    // snapshot without any row behind them.
    inputs.google = google;
    CalendarEvent event;
    event.id = u"ev"_s;
    inputs.events = {event};

    const SnapshotPtr s = build();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->online);
    EXPECT_EQ(s->pending, 3);
    EXPECT_EQ(ids(s->notifications), QStringList{u"n2"_s});
    ASSERT_TRUE(s->google);
    EXPECT_EQ(s->google->id, u"g"_s);
    EXPECT_EQ(ids(s->events), QStringList{u"ev"_s});
}

} // namespace
} // namespace kelu::sync

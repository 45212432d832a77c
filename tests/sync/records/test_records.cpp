/*
 * Checks how JSON rows become typed records and which rows are turned away. The table tests start
 * from baseRow(), an accepted row, change it with patched() where needed and hand it to
 * normaliseRow() or to the function for one table; kNow goes in as the current time, which keeps
 * the results repeatable. The answer is an optional: empty means the row is rejected, otherwise
 * the typed record holds the parsed fields and, in `row`, the completed JSON. The remaining tests
 * cover the checks on single text values and the readers for records outside the synced tables.
 */
#include "sync/domain/Records.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace kelu::sync;

namespace
{

const QString kNow = QStringLiteral("2024-05-01T08:00:00.000Z");

// Turns literal text into an object. A typing error in a test's JSON is reported with the text but
// does not stop the test, which then goes on with an empty object. Text holding an array would
// give an empty object too.
QJsonObject json(const char* text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

// A valid row of each table with only the fields that have no default.
QJsonObject baseRow(Table table)
{
    // There is no default label, so a compiler can warn when Table gains a value that has no row
    // here.
    switch (table) {
    case Table::Profiles:
        return json(R"({"id":"u1","display_name":"Ada","locale":"de","timezone":"Europe/Berlin",
                        "dock_side":"right","settings":{},"analytics_opt_in":false,"onboarding_done":true,
                        "field_clock":{}})");
    case Table::Clients:
        return json(R"({"id":"c1","owner_id":"u1","name":"ACME"})");
    case Table::Projects:
        return json(R"({"id":"p1","owner_id":"u1","name":"Launch"})");
    case Table::Milestones:
        return json(R"({"id":"m1","project_id":"p1","title":"Beta"})");
    case Table::Lists:
        return json(R"({"id":"l1","name":"Einkauf"})");
    case Table::Tasks:
        return json(R"({"id":"t1","title":"Milch kaufen"})");
    case Table::TimeEntries:
        return json(R"({"id":"e1","user_id":"u1","task_id":"t1","started_at":"2024-05-01T08:00:00.000Z"})");
    }
    // Reached only for a value outside the cases above.
    return {};
}

// Works on its own copy of the row. Keys in the patch replace those of the row or are added, and
// the removal comes last, so a key named in both ends up missing. A null `remove` takes nothing
// out.
QJsonObject patched(QJsonObject row, const QJsonObject& patch, const char* remove)
{
    for (auto it = patch.constBegin(); it != patch.constEnd(); ++it)
        row.insert(it.key(), it.value());
    if (remove)
        row.remove(QLatin1String(remove));
    return row;
}

} // namespace

TEST(Tables, NamesAndFields)
{
    // The comparison is sensitive to order, so moving a table within the list fails here as well
    // as adding or dropping one.
    EXPECT_EQ(syncedTableNames(), (QStringList{"profiles", "clients", "projects", "milestones", "lists",
                                               "tasks", "time_entries"}));
    // Turning a table into its name and back must give the same table; a name outside the list
    // gives an empty optional, as task_lists shows.
    for (Table t : kSyncedTables)
        EXPECT_EQ(tableFromName(tableName(t)), t);
    EXPECT_FALSE(tableFromName(u"task_lists").has_value());
    EXPECT_EQ(pulledFieldList(Table::Profiles), QLatin1String(kProfileSelect));
    // These lists are compared as whole text, so the order of the fields and the absence of spaces
    // count too.
    EXPECT_EQ(pulledFieldList(Table::Tasks),
              QStringLiteral("id,created_by,assignee_id,project_id,list_id,parent_task_id,title,notes,status,"
                             "priority,due_date,due_time,duration_min,recurrence_rule,source,sort_key,"
                             "completed_at,created_at,deleted_at,field_clock"));
    EXPECT_EQ(pulledFieldList(Table::Lists),
              QStringLiteral("id,owner_id,name,sort_key,client_id,deleted_at,field_clock"));
    EXPECT_EQ(pulledFieldList(Table::TimeEntries),
              QStringLiteral("id,user_id,task_id,started_at,ended_at,deleted_at,field_clock"));
}

// One change to a valid row and whether the row still enters the snapshot.
TEST(Normalise, TypesPerTable)
{
    // `patch` is laid over the base row first, then the field `remove` is taken out. `passes` says
    // only whether a row comes back, not what is in it.
    struct Case {
        Table table;
        const char* patch;
        const char* remove;
        bool passes;
    };
    // Each table starts with its unchanged base row, which must pass, so that a later failure can
    // be put down to the one change made. Several cases come in pairs around a rule: priority 2.0
    // passes and 1.5 does not, because JSON has one number type and only whole values count. A
    // task with a deletion time is kept out, while deleted_at set to null passes. Dates must exist
    // in the calendar: 2024-02-30 fails although its shape is right.
    const Case cases[] = {
        {Table::Profiles, "{}", nullptr, true},
        {Table::Profiles, "{}", "display_name", false},
        {Table::Profiles, R"({"locale":"fr"})", nullptr, false},
        {Table::Profiles, R"({"dock_side":"top"})", nullptr, false},
        {Table::Profiles, R"({"settings":null})", nullptr, false},
        {Table::Profiles, R"({"analytics_opt_in":"yes"})", nullptr, false},
        {Table::Profiles, "{}", "field_clock", true},
        {Table::Profiles, R"({"deleted_at":"2024-05-01T08:00:00Z"})", nullptr, true}, // profiles have none
        {Table::Clients, "{}", nullptr, true},
        {Table::Clients, "{}", "owner_id", false},
        {Table::Clients, R"({"color":"red"})", nullptr, false},
        {Table::Clients, R"({"color":"#a1b2c3"})", nullptr, true},
        {Table::Clients, R"({"notes":7})", nullptr, false},
        {Table::Clients, R"({"deleted_at":"2024-05-01T08:00:00Z"})", nullptr, false},
        {Table::Projects, "{}", nullptr, true},
        {Table::Projects, R"({"status_override":"late"})", nullptr, false},
        {Table::Projects, R"({"status_override":"at_risk","target_date":"2024-06-30"})", nullptr, true},
        {Table::Projects, R"({"target_date":"30.06.2024"})", nullptr, false},
        {Table::Projects, R"({"archived_at":"gestern"})", nullptr, false},
        {Table::Projects, "{}", "name", false},
        {Table::Milestones, "{}", nullptr, true},
        {Table::Milestones, "{}", "project_id", false},
        {Table::Milestones, R"({"due_date":"2024-02-30"})", nullptr, false},
        {Table::Milestones, R"({"done_at":"2024-05-01T10:00:00.123456+00:00"})", nullptr, true},
        {Table::Lists, "{}", nullptr, true},
        {Table::Lists, R"({"owner_id":"u1"})", nullptr, true},
        {Table::Lists, R"({"owner_id":5})", nullptr, false},
        {Table::Lists, R"({"sort_key":null})", nullptr, false},
        {Table::Tasks, "{}", nullptr, true},
        {Table::Tasks, R"({"status":"blocked"})", nullptr, false},
        {Table::Tasks, R"({"priority":"2"})", nullptr, false},
        {Table::Tasks, R"({"priority":1.5})", nullptr, false},
        {Table::Tasks, R"({"priority":2.0})", nullptr, true},
        {Table::Tasks, R"({"title":null})", nullptr, false},
        {Table::Tasks, "{}", "title", false},
        {Table::Tasks, "{}", "id", false},
        {Table::Tasks, R"({"source":"email"})", nullptr, false},
        {Table::Tasks, R"({"due_date":"2024-13-01"})", nullptr, false},
        {Table::Tasks, R"({"due_date":"2024-05-07","due_time":"9:30"})", nullptr, false},
        {Table::Tasks, R"({"due_date":"2024-05-07","due_time":"24:00"})", nullptr, false},
        {Table::Tasks, R"({"duration_min":"30"})", nullptr, false},
        {Table::Tasks, R"({"created_at":null})", nullptr, false}, // null is not missing
        {Table::Tasks, R"({"field_clock":[]})", nullptr, false},
        {Table::Tasks, R"({"completed_at":"2024-05-01T09:00:00.000Z","status":"done"})", nullptr, true},
        {Table::Tasks, R"({"deleted_at":"2024-05-01T08:00:00Z"})", nullptr, false},
        {Table::Tasks, R"({"deleted_at":null})", nullptr, true},
        {Table::TimeEntries, "{}", nullptr, true},
        {Table::TimeEntries, "{}", "started_at", false},
        {Table::TimeEntries, R"({"ended_at":"2024-05-01T09:00:00.000Z"})", nullptr, true},
        {Table::TimeEntries, R"({"ended_at":false})", nullptr, false},
    };
    for (const Case& c : cases) {
        // With the patch "{}" and no removal this is the base row itself.
        const QJsonObject row = patched(baseRow(c.table), json(c.patch), c.remove);
        // A failed expectation does not end the loop, so one run lists all cases that went wrong;
        // the message names the table, the patch and the removed field.
        EXPECT_EQ(normaliseRow(c.table, row, kNow).has_value(), c.passes)
            << tableNameLatin1(c.table) << " " << c.patch << " without " << (c.remove ? c.remove : "-");
    }
}

TEST(Normalise, TaskDefaultsFillMissingFieldsOnly)
{
    // The base task has an id and a title and nothing else, so what is checked below comes from
    // defaults.
    const std::optional<Task> t = normaliseTask(baseRow(Table::Tasks), kNow);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->status, "todo");
    EXPECT_EQ(t->priority, 0);
    EXPECT_EQ(t->source, "manual");
    EXPECT_EQ(t->sortKey, "a0");
    // A missing creation time takes the time passed in. A null one makes the whole row fail, as
    // the table above shows.
    EXPECT_EQ(t->createdAt, kNow);
    // These are optionals, so the test is for presence and not for a value: a duration of 0 would
    // count as set.
    EXPECT_FALSE(t->dueDate || t->dueTime || t->durationMin || t->notes || t->assigneeId || t->createdBy);
    EXPECT_TRUE(t->fieldClock.isEmpty());
    // Without recurrence_origin_id a task is its own origin; the second task below carries one and
    // answers t0.
    EXPECT_EQ(t->originId(), "t1");
    // The completed row carries the defaults too.
    const QJsonObject& row = t->row;
    EXPECT_EQ(row.value("status").toString(), "todo");
    EXPECT_EQ(row.value("created_at").toString(), kNow);
    // The field must be present and hold null. For a missing key value() gives an undefined value,
    // for which isNull() is false, so this line also proves that the key was written.
    EXPECT_TRUE(row.value("due_date").isNull());
    EXPECT_TRUE(row.value("field_clock").isObject());

    // The same fields given explicitly must come through unchanged, including a creation time
    // other than kNow.
    const std::optional<Task> given = normaliseTask(
        json(R"({"id":"t2","title":"x","status":"doing","priority":3,"source":"ai","sort_key":"b1",
                 "created_at":"2024-04-01T00:00:00.000Z","recurrence_origin_id":"t0"})"),
        kNow);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->status, "doing");
    EXPECT_EQ(given->priority, 3);
    EXPECT_EQ(given->source, "ai");
    EXPECT_EQ(given->sortKey, "b1");
    EXPECT_EQ(given->createdAt, "2024-04-01T00:00:00.000Z");
    EXPECT_EQ(given->originId(), "t0");
}

TEST(Normalise, TimeOfDayCutToFiveCharacters)
{
    const auto t =
        normaliseTask(json(R"({"id":"t1","title":"x","due_date":"2024-05-07","due_time":"09:30:00"})"), kNow);
    ASSERT_TRUE(t);
    // The seconds are cut in the typed field and in the row alike, so the two cannot disagree
    // about the same time.
    EXPECT_EQ(t->dueTime, QStringLiteral("09:30"));
    EXPECT_EQ(t->row.value("due_time").toString(), "09:30");
}

TEST(Normalise, UnknownFieldsKept)
{
    // One nested value and one plain number, both under names the readers do not know. They must
    // survive the completion of the row, otherwise data would be lost for fields that this client
    // has not learned yet.
    const QJsonObject extra = json(R"({"x_extra":{"a":[1,2]},"server_seq":42})");
    for (Table table : kSyncedTables) {
        // The patch only adds keys here, so the base row stays valid for each table.
        const auto row = normaliseRow(table, patched(baseRow(table), extra, nullptr), kNow);
        ASSERT_TRUE(row) << tableNameLatin1(table);
        EXPECT_EQ(row->value("x_extra"), extra.value("x_extra")) << tableNameLatin1(table);
        EXPECT_EQ(row->value("server_seq").toInt(), 42);
    }
}

TEST(Normalise, DefaultsPerTable)
{
    // These functions take no current time, unlike normaliseTask(), whose created_at may have to
    // be filled in.
    const auto client = normaliseClient(baseRow(Table::Clients));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->color, "#8FA8FF");
    EXPECT_EQ(client->sortKey, "a0");
    const auto project = normaliseProject(baseRow(Table::Projects));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->color, "#8FA8FF");
    // Fields without a default stay empty and do not make the row fail.
    EXPECT_FALSE(project->statusOverride || project->templateKey || project->clientId || project->targetDate);
    const auto milestone = normaliseMilestone(baseRow(Table::Milestones));
    ASSERT_TRUE(milestone);
    EXPECT_EQ(milestone->sortKey, "a0");
    const auto list = normaliseList(baseRow(Table::Lists));
    ASSERT_TRUE(list);
    // An absent owner is accepted, and the row is left without the key. That differs from a task,
    // where a missing due_date is written into the row as null.
    EXPECT_FALSE(list->ownerId);
    EXPECT_FALSE(list->row.contains("owner_id")); // may be absent: not filled in
    const auto entry = normaliseTimeEntry(baseRow(Table::TimeEntries));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->endedAt);
}

// Limits bind actions only: the snapshot takes any value of the right type.
TEST(Normalise, LimitsAreNotSnapshotChecks)
{
    // The title has 600 characters against a limit of 500, and the duration of 2 lies below the
    // minimum of 5. The row must still pass: rejecting it would make existing data vanish from the
    // snapshot.
    QJsonObject row = baseRow(Table::Tasks);
    row.insert("title", QString(limits::kTaskTitleMax + 100, QLatin1Char('x')));
    row.insert("priority", 7);
    row.insert("duration_min", 2);
    EXPECT_TRUE(normaliseTask(row, kNow));
    // The limits are pinned as plain numbers, so a change to one of them has to be made here as
    // well.
    EXPECT_EQ(limits::kTaskTitleMax, 500);
    EXPECT_EQ(limits::kTaskNotesMax, 20000);
    EXPECT_EQ(limits::kDurationMinMin, 5);
    EXPECT_EQ(limits::kDurationMinMax, 1440);
    EXPECT_EQ(limits::kDisplayNameMax, 80);
    EXPECT_EQ(limits::kListNameMax, 60);
}

TEST(Normalise, ProfileSettingsOnlyBooleansCount)
{
    // Mixes values of the right type with wrong ones: a text for notifications and the number 1
    // for hideFromCapture. Neither is converted to a boolean, and neither makes the profile fail.
    QJsonObject row = baseRow(Table::Profiles);
    row.insert("settings", json(R"({"notifications":"yes","digestEmail":false,"autoHide":true,
                                    "hideFromCapture":1,"theme":"dark"})"));
    const auto profile = normaliseProfile(row);
    ASSERT_TRUE(profile);
    // Two kinds of setting come back. notifications and digestEmail are always on or off and start
    // as on; the other three are optionals, so "not set" stays apart from "off".
    const ProfileSettings s = profile->settingsValues();
    EXPECT_TRUE(s.notifications); // wrong type reads as absent → on
    EXPECT_FALSE(s.digestEmail);
    // The optional is compared with a value, so this fails both when it is empty and when it holds
    // false.
    EXPECT_EQ(s.autoHide, true);
    EXPECT_FALSE(s.hideFromCapture.has_value());
    EXPECT_FALSE(s.hideInFullscreen.has_value());
    EXPECT_EQ(profile->settings.value("theme").toString(), "dark"); // other keys kept
    // With no settings at all, both plain switches are on.
    const ProfileSettings empty = readProfileSettings({});
    EXPECT_TRUE(empty.notifications && empty.digestEmail);
}

TEST(ValueChecks, Texts)
{
    // The pair shows that the calendar is consulted: 2024 is a leap year and 2023 is not. 2024-2-9
    // names a real day but lacks the leading zeros.
    EXPECT_TRUE(isDate(u"2024-02-29"));
    EXPECT_FALSE(isDate(u"2023-02-29"));
    EXPECT_FALSE(isDate(u"2024-2-9"));
    EXPECT_TRUE(isTimeOfDay(u"23:59"));
    // Only hours and minutes are accepted, so a time with seconds has to go through cutTimeOfDay()
    // before this check.
    EXPECT_FALSE(isTimeOfDay(u"23:59:00"));
    EXPECT_EQ(cutTimeOfDay(QStringLiteral("23:59:00")), "23:59");
    EXPECT_TRUE(isTimestampWithOffset(u"2024-05-01T10:00:00.000Z"));
    EXPECT_TRUE(isTimestampWithOffset(u"2024-05-01T12:00:00+02:00"));
    // A time without an offset does not name one moment, so it fails here, while isTimestamp()
    // accepts it. Both need a time part.
    EXPECT_FALSE(isTimestampWithOffset(u"2024-05-01T10:00:00"));
    EXPECT_TRUE(isTimestamp(u"2024-05-01T10:00:00"));
    EXPECT_FALSE(isTimestamp(u"2024-05-01"));
    EXPECT_TRUE(isColor(u"#8FA8FF"));
    EXPECT_FALSE(isColor(u"#8FA8F"));
    // The text is in UTC and carries three decimals even when they are zero.
    EXPECT_EQ(isoTimestamp(0), "1970-01-01T00:00:00.000Z");
}

TEST(OnlineRecords, NotificationsOfOtherKindsOrBadPayloadAreIgnored)
{
    // An invite whose sender's name is null is still readable; the name is then an empty optional.
    const auto ok = readNotification(json(R"({"id":"n1","kind":"invite","read_at":null,
        "created_at":"2024-05-01T08:00:00Z","payload":{"invite_id":"i1","name":"Launch","by_name":null}})"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->payload.inviteId, QStringLiteral("i1"));
    EXPECT_FALSE(ok->payload.byName);
    EXPECT_FALSE(readNotification(
        json(R"({"id":"n2","kind":"mention","created_at":"2024-05-01T08:00:00Z","payload":{}})")));
    // The kind is right here, but `name` is a number. A wrong type inside the payload drops the
    // whole notification, where null would not.
    EXPECT_FALSE(readNotification(
        json(R"({"id":"n3","kind":"invite","created_at":"2024-05-01T08:00:00Z","payload":{"name":5}})")));
}

TEST(OnlineRecords, GoogleIntegrationShapes)
{
    // The row mixes known and unknown values. The state of L1 carries the status "weird", which
    // must not cost the other lists their state.
    const auto g = readGoogleIntegration(json(R"({"id":"g1","status":"active","account_email":"a@b.de",
        "last_sync_at":null,"last_error":null,"tasks_config":{"mode":"lists","lists":[]},
        "google_tasklists":[{"id":"L1","title":"Meine Aufgaben","isDefault":true}],
        "google_tasklist_state":{"L1":{"localListId":null,"status":"weird"},"L2":{"localListId":"l2","status":"list_missing"}}})"));
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->tasklists);
    EXPECT_EQ(g->tasklists->size(), 1);
    EXPECT_TRUE(g->tasklists->first().isDefault);
    ASSERT_TRUE(g->tasklistStates);
    // An unknown status of a single list reads as "ok". The status of the integration itself is
    // treated more strictly: "paused" at the end of this test rejects the row.
    EXPECT_EQ(g->tasklistStates->value("L1").status, "ok");
    EXPECT_EQ(g->tasklistStates->value("L2").status, "list_missing");
    EXPECT_EQ(g->tasklistStates->value("L2").localListId, QStringLiteral("l2"));
    EXPECT_EQ(g->tasksConfig.toObject().value("mode").toString(), "lists");

    // An object stands where a list is expected and a list where an object is. Both fields become
    // empty optionals and the integration stays readable, so a caller has to test them before use.
    const auto wrong = readGoogleIntegration(json(R"({"id":"g1","status":"error","tasks_config":null,
        "google_tasklists":{"id":"L1"},"google_tasklist_state":["L1"]})"));
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(wrong->tasklists);
    EXPECT_FALSE(wrong->tasklistStates);
    EXPECT_FALSE(readGoogleIntegration(json(R"({"id":"g1","status":"paused"})")));
}

TEST(OnlineRecords, OtherReaders)
{
    EXPECT_TRUE(readMember(json(R"({"user_id":"u1","role":"editor"})")));
    // Only the role differs from the accepted member above, so the set of roles is closed.
    EXPECT_FALSE(readMember(json(R"({"user_id":"u1","role":"admin"})")));
    EXPECT_TRUE(readProjectInvite(json(R"({"id":"i1","email":"a@b.de","role":"viewer",
        "expires_at":"2024-05-08T08:00:00Z","created_at":"2024-05-01T08:00:00Z"})")));
    EXPECT_TRUE(
        readShareLink(json(R"({"id":"s1","entity_id":"p1","token":"abc","expires_at":"2024-05-08T08:00:00Z",
        "revoked_at":null,"created_at":"2024-05-01T08:00:00Z"})")));
    EXPECT_TRUE(readCalendarEvent(json(R"({"id":"ev","calendar_id":"c","calendar_name":null,"external_id":"x",
        "title":"Termin","starts_at":"2024-05-01T08:00:00Z","ends_at":"2024-05-01T09:00:00Z","all_day":false,
        "start_date":null,"end_date":null,"busy":true,"location":null,"meeting_url":null,"html_link":null})")));
    EXPECT_FALSE(readCalendarEvent(json(R"({"id":"ev","calendar_id":"c","external_id":"x",
        "starts_at":"2024-05-01T08:00:00Z","ends_at":"2024-05-01T09:00:00Z","all_day":"no","busy":true})")));
    // The id of a log entry is a JSON number, unlike the text ids of the other records here.
    const auto log = readActionLogEntry(json(R"({"id":12,"user_id":"u1","actor":"ai","action":"task.create",
        "payload":{},"created_at":"2024-05-01T08:00:00Z","undone_at":null})"));
    ASSERT_TRUE(log);
    EXPECT_EQ(log->id, 12);
    // A public profile may have a null name, whereas a row of the profiles table needs
    // display_name.
    EXPECT_TRUE(readPublicProfile(json(R"({"id":"u1","display_name":null})")));
    EXPECT_TRUE(readAccountDeletion(
        json(R"({"due_at":"2024-05-31T00:00:00Z","requested_at":"2024-05-01T00:00:00Z"})")));
}

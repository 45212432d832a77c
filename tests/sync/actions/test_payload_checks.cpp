/*
 * Checks what actions accept, reject and normalise before a mutation is kept. Two tables cover
 * whole payloads: one expects exact lists of issues, the other the cleaned payload that build()
 * returns. The DeclaredLimits tests then take their bounds and allowed values from the declared
 * constants, wrap a value with a Payload function and ask issuesAt() whether an issue appears at
 * that field. Values at a bound have to pass and their neighbours outside it have to fail, so a
 * changed constant moves the test along with it. A last test counts the action groups and pins
 * which of their actions are online.
 */
#include "ActionsTestSupport.h"
#include "sync/domain/Due.h"

#include <functional>

namespace kelu::test
{
namespace
{

using sync::ActionIssue;

// Builds lists that are one entry over a limit, such as 21 start tasks where 20 are allowed. The
// entries are identical, so the length is what sets such a list apart.
QJsonArray repeated(const QJsonValue& v, int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(v);
    return a;
}

// Builds one entry of config.lists; the target is either the id of an existing list or the word
// new, which asks for a fresh one.
QJsonObject googleEntry(const QString& id, const QString& target)
{
    return {{u"id"_s, id}, {u"target"_s, target}};
}

class PayloadChecks : public ActionsTest
{
};

TEST_F(PayloadChecks, BadPayloadsFailWithTheirMessagesOnTheirFields)
{
    const QString id = rowId(1);
    const QString other = rowId(2);
    struct Case {
        const char* name;
        QString action;
        QJsonObject payload;
        // An issue is a message with a path. The path names the nested keys from the outside in,
        // with array positions as text counted from 0, and is empty when the issue concerns the
        // payload as a whole, as with two targets or none.
        QList<ActionIssue> issues;
    };
    // Field checks and cross-field checks both run, in that order: a title of two blanks counts as
    // empty after trimming, and 9:00 is reported for its format and again for its missing date. A
    // null date counts as no date. Times are compared as instants: 10:00 at +02:00 is 08:00 UTC,
    // so an end at 07:59:59Z lies one second too early. Duplicates are reported on the later
    // entry, after trimming and regardless of case, so g1 and g1 with blanks around it collide at
    // index 1.
    const Case cases[] = {
        {"time of day without a date",
         u"task.create"_s,
         {{u"title"_s, u"A"_s}, {u"due_time"_s, u"09:00"_s}},
         {{u"Uhrzeit braucht ein Datum"_s, {u"due_time"_s}}}},
        {"repeat rule on a null date",
         u"task.create"_s,
         {{u"title"_s, u"A"_s}, {u"due_date"_s, QJsonValue()}, {u"recurrence_rule"_s, u"FREQ=DAILY"_s}},
         {{u"Wiederholung braucht ein Datum"_s, {u"recurrence_rule"_s}}}},
        {"cross-field rules next to a field rule",
         u"task.create"_s,
         {{u"title"_s, u"  "_s}, {u"due_time"_s, u"9:00"_s}, {u"recurrence_rule"_s, u"FREQ=DAILY"_s}},
         {{u"darf nicht leer sein"_s, {u"title"_s}},
          {u"HH:MM"_s, {u"due_time"_s}},
          {u"Uhrzeit braucht ein Datum"_s, {u"due_time"_s}},
          {u"Wiederholung braucht ein Datum"_s, {u"recurrence_rule"_s}}}},
        {"uncomplete needs both status and completed_at",
         u"task.uncomplete"_s,
         {{u"id"_s, id}, {u"patch"_s, QJsonObject{{u"status"_s, u"todo"_s}}}},
         {{u"Pflichtfeld fehlt"_s, {u"patch"_s, u"completed_at"_s}}}},
        {"move without a valid key",
         u"task.move"_s,
         {{u"id"_s, id}, {u"sort_key"_s, u"a00"_s}},
         {{u"ungültiger Sortierschlüssel"_s, {u"sort_key"_s}}}},
        {"empty client patch",
         u"client.update"_s,
         {{u"id"_s, id}, {u"patch"_s, QJsonObject{}}},
         {{u"leere Änderung"_s, {u"patch"_s}}}},
        {"client colour",
         u"client.create"_s,
         {{u"name"_s, u"Acme"_s}, {u"color"_s, u"#8FA8F"_s}},
         {{u"Farbe als #RRGGBB"_s, {u"color"_s}}}},
        {"list name too long",
         u"list.rename"_s,
         {{u"id"_s, id}, {u"name"_s, QString(61, u'x')}},
         {{u"höchstens 60 Zeichen"_s, {u"name"_s}}}},
        {"milestone date",
         u"milestone.create"_s,
         {{u"project_id"_s, id}, {u"title"_s, u"M"_s}, {u"due_date"_s, u"1.5.2024"_s}},
         {{u"YYYY-MM-DD"_s, {u"due_date"_s}}}},
        {"21 start tasks",
         u"project.create"_s,
         {{u"name"_s, u"P"_s}, {u"tasks"_s, repeated(QJsonObject{{u"title"_s, u"T"_s}}, 21)}},
         {{u"höchstens 20 Einträge"_s, {u"tasks"_s}}}},
        {"start task and milestone entries",
         u"project.create"_s,
         {{u"name"_s, u"P"_s},
          {u"tasks"_s, QJsonArray{QJsonObject{{u"title"_s, u"T"_s}}, QJsonObject{{u"title"_s, u" "_s}}}},
          {u"milestones"_s, QJsonArray{QJsonObject{{u"due_date"_s, u"2024-05-01"_s}}}}},
         {{u"darf nicht leer sein"_s, {u"tasks"_s, u"1"_s, u"title"_s}},
          {u"Pflichtfeld fehlt"_s, {u"milestones"_s, u"0"_s, u"title"_s}}}},
        {"delete lists more than 50 tasks",
         u"project.delete"_s,
         {{u"id"_s, id}, {u"task_ids"_s, repeated(other, 51)}},
         {{u"höchstens 50 Einträge"_s, {u"task_ids"_s}}}},
        {"end before start in one patch",
         u"time.update"_s,
         {{u"id"_s, id},
          {u"patch"_s, QJsonObject{{u"started_at"_s, u"2024-05-01T10:00:00+02:00"_s},
                                   {u"ended_at"_s, u"2024-05-01T07:59:59Z"_s}}}},
         {{u"Ende vor Beginn"_s, {u"patch"_s, u"ended_at"_s}}}},
        {"time start without offset",
         u"time.start"_s,
         {{u"task_id"_s, id}, {u"started_at"_s, u"2024-05-01T10:00:00"_s}},
         {{u"Zeitpunkt mit Zeitzone erwartet"_s, {u"started_at"_s}}}},
        {"both targets",
         u"member.invite"_s,
         {{u"project_id"_s, id},
          {u"client_id"_s, other},
          {u"email"_s, u"a@b.de"_s},
          {u"role"_s, u"editor"_s}},
         {{u"genau ein Ziel: project_id oder client_id"_s, {}}}},
        {"no target",
         u"member.remove"_s,
         {{u"user_id"_s, other}},
         {{u"genau ein Ziel: project_id oder client_id"_s, {}}}},
        {"invite address without a dot after the last @",
         u"member.invite"_s,
         {{u"client_id"_s, id}, {u"email"_s, u"a.b@localhost"_s}, {u"role"_s, u"viewer"_s}},
         {{u"ungültige E-Mail-Adresse"_s, {u"email"_s}}}},
        {"owner is no role to hand out",
         u"member.set_role"_s,
         {{u"project_id"_s, id}, {u"user_id"_s, other}, {u"role"_s, u"owner"_s}},
         {{u"eines von: editor, viewer"_s, {u"role"_s}}}},
        {"same Google list twice",
         u"google.configure_tasks"_s,
         {{u"id"_s, id},
          {u"config"_s, QJsonObject{{u"mode"_s, u"lists"_s},
                                    {u"lists"_s, QJsonArray{googleEntry(u"g1"_s, u"new"_s),
                                                            googleEntry(u" g1 "_s, u"new"_s)}}}}},
         {{u"doppelte Google-Liste"_s, {u"config"_s, u"lists"_s, u"1"_s}}}},
        {"same target twice, in either case",
         u"google.configure_tasks"_s,
         {{u"id"_s, id},
          {u"config"_s,
           QJsonObject{{u"mode"_s, u"lists"_s},
                       {u"lists"_s, QJsonArray{googleEntry(u"g1"_s, other), googleEntry(u"g2"_s, u"new"_s),
                                               googleEntry(u"g3"_s, other.toUpper())}}}}},
         {{u"doppeltes Ziel"_s, {u"config"_s, u"lists"_s, u"2"_s}}}},
        {"config without its mode",
         u"google.configure_tasks"_s,
         {{u"id"_s, id}, {u"config"_s, QJsonObject{{u"lists"_s, QJsonArray{}}}}},
         {{u"Pflichtfeld fehlt"_s, {u"config"_s, u"mode"_s}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the full list, so an additional, missing or reordered issue fails the case as
        // much as a wrong text does.
        EXPECT_EQ(issues(c.action, c.payload), c.issues);
    }
}

TEST_F(PayloadChecks, PassingPayloadsAreNormalisedBeforeTheyAreKept)
{
    const QString id = rowId(1);
    struct Case {
        const char* name;
        QString action;
        QJsonObject payload;
        QJsonObject kept;
    };
    // Fields an action doesn't take are dropped without an issue, as status is for task.create.
    // The target new may appear in several entries, because each asks for a list of its own, while
    // a repeated existing target is rejected in the table above.
    const Case cases[] = {
        {"title trimmed, unknown field dropped",
         u"task.create"_s,
         {{u"title"_s, u"  Tee  "_s},
          {u"status"_s, u"done"_s},
          {u"due_date"_s, u"2024-05-01"_s},
          {u"due_time"_s, u"08:00"_s}},
         {{u"title"_s, u"Tee"_s}, {u"due_date"_s, u"2024-05-01"_s}, {u"due_time"_s, u"08:00"_s}}},
        {"address trimmed and lower-cased",
         u"member.invite"_s,
         {{u"project_id"_s, id}, {u"email"_s, u"  Ada@Example.ORG "_s}, {u"role"_s, u"editor"_s}},
         {{u"project_id"_s, id}, {u"email"_s, u"ada@example.org"_s}, {u"role"_s, u"editor"_s}}},
        {"several Google lists may each get a new list",
         u"google.configure_tasks"_s,
         {{u"id"_s, id},
          {u"config"_s, QJsonObject{{u"mode"_s, u"lists"_s},
                                    {u"lists"_s, QJsonArray{googleEntry(u"@default"_s, u"new"_s),
                                                            googleEntry(u"g2"_s, u"new"_s)}}}}},
         {{u"id"_s, id},
          {u"config"_s, QJsonObject{{u"mode"_s, u"lists"_s},
                                    {u"lists"_s, QJsonArray{googleEntry(u"@default"_s, u"new"_s),
                                                            googleEntry(u"g2"_s, u"new"_s)}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole object is compared, so a field that should have been dropped, or a default
        // slipped into the kept payload, shows up here.
        EXPECT_EQ(build(c.action, c.payload).payload, c.kept);
    }
}

// The actions hold the limits and allowed values Records.h declares, each at its edges.
class DeclaredLimits : public ActionsTest
{
protected:
    // The issues a payload gets at `path`; none when its checks pass there, whatever its plan
    // then makes of the rows it finds.
    QList<ActionIssue> issuesAt(const QString& action, const QJsonObject& payload, const QStringList& path)
    {
        // An empty result says that no issue sits at the path, not that build() succeeded. The
        // tests therefore pair values that must pass with values that must fail at the same path,
        // which shows that the path is really being checked.
        QList<ActionIssue> found;
        try {
            build(action, payload);
        } catch (const sync::ActionInputError& e) {
            // Handlers are tried in order: input errors are searched for the path here, and other
            // standard exceptions, such as those from planning against a row that isn't there, end
            // in the empty handler below. Paths must match in full, so an issue on patch doesn't
            // count for patch, title.
            for (const ActionIssue& issue : e.issues())
                if (issue.path == path)
                    found.append(issue);
        } catch (const std::exception&) {
        }
        return found;
    }
};

// A payload with the value under test at its place.
using Payload = std::function<QJsonObject(const QJsonValue&)>;

// Puts the value under test next to the other fields its action needs. For the name title and a
// rest holding parent_task_id, calling the result with x gives an object with both. The name and
// the rest are captured by copy, so the function stays valid after the temporaries passed in are
// gone.
Payload field(const QString& name, QJsonObject rest = {})
{
    return [=](const QJsonValue& v) {
        // Works on a copy, so one value doesn't carry over into the next call; insert() replaces
        // the key if the rest already has it.
        QJsonObject p = rest;
        p.insert(name, v);
        return p;
    };
}

// Wraps the value for actions that take an id and a patch. No row with this id has to exist,
// because issuesAt() passes over errors that come from planning.
Payload patchField(const QString& name)
{
    return [=](const QJsonValue& v) {
        return QJsonObject{{u"id"_s, rowId(1)}, {u"patch"_s, QJsonObject{{name, v}}}};
    };
}

// One bounded field: the action that checks it, a payload around a value, where the issue
// is reported, and the bounds declared for it.
struct LimitCase {
    const char* name;
    QString action;
    Payload payload;
    QStringList path;
    // Both bounds are inclusive. For texts, 0 means there is no lower bound and the empty text has
    // to pass.
    int min;
    int max;
};

// Lengths are tried with plain x's, also for the repeat rule and the time zone, so these cases
// also hold that the checks measure such a text without asking whether it is a real rule or zone.
TEST_F(DeclaredLimits, TextLengths)
{
    namespace limits = sync::limits;
    const QJsonObject titled{{u"title"_s, u"A"_s}};
    // The repeat rule needs the date beside it: without one the action reports an issue on
    // recurrence_rule itself, and the longest allowed rule would seem to fail.
    const QJsonObject dated{{u"title"_s, u"A"_s}, {u"due_date"_s, u"2024-05-01"_s}};
    const LimitCase cases[] = {
        {"task title",
         u"task.create"_s,
         field(u"title"_s),
         {u"title"_s},
         limits::kTaskTitleMin,
         limits::kTaskTitleMax},
        {"subtask title",
         u"subtask.create"_s,
         field(u"title"_s, {{u"parent_task_id"_s, rowId(1)}}),
         {u"title"_s},
         limits::kTaskTitleMin,
         limits::kTaskTitleMax},
        {"changed title",
         u"task.update"_s,
         patchField(u"title"_s),
         {u"patch"_s, u"title"_s},
         limits::kTaskTitleMin,
         limits::kTaskTitleMax},
        {"task notes", u"task.create"_s, field(u"notes"_s, titled), {u"notes"_s}, 0, limits::kTaskNotesMax},
        {"subtask notes",
         u"subtask.create"_s,
         field(u"notes"_s, {{u"parent_task_id"_s, rowId(1)}, {u"title"_s, u"A"_s}}),
         {u"notes"_s},
         0,
         limits::kTaskNotesMax},
        {"repeat rule",
         u"task.create"_s,
         field(u"recurrence_rule"_s, dated),
         {u"recurrence_rule"_s},
         0,
         limits::kRecurrenceRuleMax},
        {"list name",
         u"list.create"_s,
         field(u"name"_s),
         {u"name"_s},
         limits::kListNameMin,
         limits::kListNameMax},
        {"list rename",
         u"list.rename"_s,
         field(u"name"_s, {{u"id"_s, rowId(1)}}),
         {u"name"_s},
         limits::kListNameMin,
         limits::kListNameMax},
        {"client name",
         u"client.create"_s,
         field(u"name"_s),
         {u"name"_s},
         limits::kClientNameMin,
         limits::kClientNameMax},
        {"client notes",
         u"client.update"_s,
         patchField(u"notes"_s),
         {u"patch"_s, u"notes"_s},
         0,
         limits::kClientNotesMax},
        {"project name",
         u"project.create"_s,
         field(u"name"_s),
         {u"name"_s},
         limits::kProjectNameMin,
         limits::kProjectNameMax},
        {"milestone title",
         u"milestone.create"_s,
         field(u"title"_s, {{u"project_id"_s, rowId(1)}}),
         {u"title"_s},
         limits::kMilestoneTitleMin,
         limits::kMilestoneTitleMax},
        {"display name",
         u"profile.update"_s,
         [](const QJsonValue& v) {
             // profile.update takes a patch without an id, so patchField(), which adds one, isn't
             // used here.
             return QJsonObject{{u"patch"_s, QJsonObject{{u"display_name"_s, v}}}};
         },
         {u"patch"_s, u"display_name"_s},
         0,
         limits::kDisplayNameMax},
        {"time zone",
         u"profile.update"_s,
         [](const QJsonValue& v) {
             return QJsonObject{{u"patch"_s, QJsonObject{{u"timezone"_s, v}}}};
         },
         {u"patch"_s, u"timezone"_s},
         limits::kTimezoneMin,
         limits::kTimezoneMax},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(issuesAt(c.action, c.payload(QString(c.max, u'x')), c.path).isEmpty()) << "longest";
        // One character over the maximum is the smallest text that must fail. For a list name,
        // limited to 60 characters, that is 61.
        EXPECT_FALSE(issuesAt(c.action, c.payload(QString(c.max + 1, u'x')), c.path).isEmpty()) << "too long";
        // With a minimum of 1, the text one shorter is the empty one. With a minimum of 0 nothing
        // can be too short, so the other branch expects the empty text to pass.
        if (c.min > 0) {
            EXPECT_TRUE(issuesAt(c.action, c.payload(QString(c.min, u'x')), c.path).isEmpty()) << "shortest";
            EXPECT_FALSE(issuesAt(c.action, c.payload(QString(c.min - 1, u'x')), c.path).isEmpty())
                << "too short";
        } else {
            // A null QString becomes an empty JSON string, not a JSON null, so this tests the
            // empty text and not a cleared field.
            EXPECT_TRUE(issuesAt(c.action, c.payload(QString()), c.path).isEmpty()) << "empty";
        }
    }
    // An invitation's address: the longest that fits, and one character more.
    const auto address = [](int length) { return u"a@"_s + QString(length - 5, u'b') + u".de"_s; };
    // Exactly one target is given, since an invitation needs either a project or a client.
    const QJsonObject invite{{u"project_id"_s, rowId(1)}, {u"role"_s, u"editor"_s}};
    EXPECT_TRUE(issuesAt(u"member.invite"_s, field(u"email"_s, invite)(address(limits::kInviteEmailMax)),
                         {u"email"_s})
                    .isEmpty());
    EXPECT_FALSE(issuesAt(u"member.invite"_s, field(u"email"_s, invite)(address(limits::kInviteEmailMax + 1)),
                          {u"email"_s})
                     .isEmpty());
}

// Unlike text lengths, numbers have both neighbours tried for every case, also when the minimum is
// 0, because one below it is still a number that can be sent.
TEST_F(DeclaredLimits, NumberRanges)
{
    namespace limits = sync::limits;
    // The duration is tried on a task with a time of day, and that time brings its date along
    // because a time without a date is an issue of its own.
    const QJsonObject timed{
        {u"title"_s, u"A"_s}, {u"due_date"_s, u"2024-05-01"_s}, {u"due_time"_s, u"09:00"_s}};
    const LimitCase cases[] = {
        {"priority",
         u"task.create"_s,
         field(u"priority"_s, {{u"title"_s, u"A"_s}}),
         {u"priority"_s},
         limits::kPriorityMin,
         limits::kPriorityMax},
        {"changed priority",
         u"task.update"_s,
         patchField(u"priority"_s),
         {u"patch"_s, u"priority"_s},
         limits::kPriorityMin,
         limits::kPriorityMax},
        {"duration",
         u"task.create"_s,
         field(u"duration_min"_s, timed),
         {u"duration_min"_s},
         limits::kDurationMinMin,
         limits::kDurationMinMax},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(issuesAt(c.action, c.payload(c.min), c.path).isEmpty());
        EXPECT_TRUE(issuesAt(c.action, c.payload(c.max), c.path).isEmpty());
        EXPECT_FALSE(issuesAt(c.action, c.payload(c.min - 1), c.path).isEmpty());
        EXPECT_FALSE(issuesAt(c.action, c.payload(c.max + 1), c.path).isEmpty());
    }
    // The due the interface edits keeps the same durations.
    EXPECT_EQ(sync::kMinDurationMin, limits::kDurationMinMin);
    // The two pairs of constants are declared separately, so a change to one has to be made in the
    // other as well.
    EXPECT_EQ(sync::kMaxDurationMin, limits::kDurationMinMax);
}

// Every declared value has to pass at its field, and three values outside the list have to fail,
// so an action that checks against a shorter list, or against none, is caught.
TEST_F(DeclaredLimits, AllowedValues)
{
    namespace values = sync::values;
    struct Case {
        const char* name;
        QString action;
        Payload payload;
        QStringList path;
        QStringList allowed;
    };
    // The parameter is generic so that one lambda can read every declared list, whatever its type,
    // as long as its elements convert to C strings.
    const auto texts = [](const auto& declared) {
        QStringList out;
        for (const char* v : declared)
            out << QString::fromLatin1(v);
        return out;
    };
    // The declared return type turns the inner lambda into a Payload. It holds its own copy of the
    // name, which it needs because the reference ends with this call.
    const auto profilePatch = [](const QString& name) -> Payload {
        return [=](const QJsonValue& v) { return QJsonObject{{u"patch"_s, QJsonObject{{name, v}}}}; };
    };
    const Case cases[] = {
        {"task source",
         u"task.create"_s,
         field(u"source"_s, {{u"title"_s, u"A"_s}}),
         {u"source"_s},
         texts(values::kTaskSources)},
        {"subtask source",
         u"subtask.create"_s,
         field(u"source"_s, {{u"parent_task_id"_s, rowId(1)}, {u"title"_s, u"A"_s}}),
         {u"source"_s},
         texts(values::kTaskSources)},
        {"task status",
         u"task.update"_s,
         patchField(u"status"_s),
         {u"patch"_s, u"status"_s},
         texts(values::kTaskStatuses)},
        {"locale",
         u"profile.update"_s,
         profilePatch(u"locale"_s),
         {u"patch"_s, u"locale"_s},
         texts(values::kLocales)},
        {"dock side",
         u"profile.update"_s,
         profilePatch(u"dock_side"_s),
         {u"patch"_s, u"dock_side"_s},
         texts(values::kDockSides)},
        {"project template",
         u"project.create"_s,
         field(u"template_key"_s, {{u"name"_s, u"P"_s}}),
         {u"template_key"_s},
         texts(values::kTemplateKeys)},
        {"project status",
         u"project.set_status"_s,
         field(u"status"_s, {{u"id"_s, rowId(1)}}),
         {u"status"_s},
         texts(values::kProjectStatuses)},
        {"invite role",
         u"member.invite"_s,
         field(u"role"_s, {{u"project_id"_s, rowId(1)}, {u"email"_s, u"a@b.de"_s}}),
         {u"role"_s},
         texts(values::kInviteRoles)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& value : c.allowed)
            EXPECT_TRUE(issuesAt(c.action, c.payload(value), c.path).isEmpty()) << value.toStdString();
        // Matching is exact: if editor is allowed, EDITOR still has to fail, and so does the empty
        // text. This needs a list that isn't empty and whose first value has a lower-case letter;
        // otherwise toUpper() would return the allowed value itself.
        for (const QString& value : {u"unknown"_s, c.allowed.first().toUpper(), QString()})
            EXPECT_FALSE(issuesAt(c.action, c.payload(value), c.path).isEmpty()) << value.toStdString();
    }
}

// Adding, removing or renaming an action in these groups means updating the count or the names
// here, which makes a change to the catalogue a deliberate one.
TEST(ActionGroups, HoldTheRestOfTheCatalogueWithNineOnlineActions)
{
    QStringList names;
    QStringList online;
    for (auto group : {sync::taskLifecycleActions, sync::listClientActions, sync::projectActions,
                       sync::timeActions, sync::onlineActions}) {
        for (const sync::ActionDefinition& d : group()) {
            names.append(d.name);
            if (d.online)
                online.append(d.name);
        }
    }
    // A name found in two groups counts once, so 47 is the number of distinct names.
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 47);
    // task.update is built by tests above, yet it belongs to none of these five groups.
    EXPECT_FALSE(names.contains(u"task.update"_s));
    // Sorting makes the comparison independent of the order of groups and definitions, so the
    // expected names below must stay in alphabetical order. Duplicates aren't removed from this
    // list, so an online action defined in two groups fails here.
    online.sort();
    EXPECT_EQ(online, (QStringList{u"google.configure_tasks"_s, u"google.disconnect"_s, u"invite.cancel"_s,
                                   u"member.invite"_s, u"member.remove"_s, u"member.set_role"_s,
                                   u"notification.read"_s, u"share.create"_s, u"share.revoke"_s}));
}

} // namespace
} // namespace kelu::test

#include "ActionsTestSupport.h"

namespace kelu::test
{
namespace
{

using sync::ActionIssue;

QJsonArray repeated(const QJsonValue& v, int n)
{
    QJsonArray a;
    for (int i = 0; i < n; ++i)
        a.append(v);
    return a;
}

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
        QList<ActionIssue> issues;
    };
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
        EXPECT_EQ(build(c.action, c.payload).payload, c.kept);
    }
}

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
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 47);
    EXPECT_FALSE(names.contains(u"task.update"_s));
    online.sort();
    EXPECT_EQ(online, (QStringList{u"google.configure_tasks"_s, u"google.disconnect"_s, u"invite.cancel"_s,
                                   u"member.invite"_s, u"member.remove"_s, u"member.set_role"_s,
                                   u"notification.read"_s, u"share.create"_s, u"share.revoke"_s}));
}

} // namespace
} // namespace kelu::test

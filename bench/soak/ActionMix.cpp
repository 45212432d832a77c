/*
 * Produces one simulated user action at a time from a random generator and the rows a device
 * holds. nextStep picks an entry from a static weighted table and runs its builder on a Draw,
 * which bundles the generator, the store and the user ids for that single step. A builder returns
 * a payload, or nothing when the store has no row it can use, and nextStep then creates a task
 * instead. All draws share one generator, so adding, dropping or reordering a draw changes
 * everything a given seed yields afterwards.
 */
#include "soak/ActionMix.h"

#include "sync/domain/SortKey.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>

#include <functional>
#include <optional>
#include <vector>

namespace kelu::soak
{

using namespace Qt::StringLiterals;

namespace
{

// Titles with the characters that tend to break encodings and escapes on the way to the
// database and back: umlauts, quotes, backslashes, emoji, surrounding blanks.
const QStringList kWords = {
    u"Angebot"_s, u"Grüße"_s,  u"Übersicht"_s, u"\"Q3\""_s,  u"back\\slash"_s, u"🚀"_s,
    u"Review"_s,  u"Straße"_s, u"Ölwechsel"_s, u"it's"_s,    u"50 %"_s,        u"a&b"_s,
    u"Plan"_s,    u"Steuer"_s, u"Kundin"_s,    u"Entwurf"_s, u"日本"_s,        u"<b>"_s,
};

const QStringList kRules = {
    u"FREQ=DAILY"_s,
    u"FREQ=DAILY;INTERVAL=3"_s,
    u"FREQ=WEEKLY;BYDAY=MO,WE,FR"_s,
    u"FREQ=MONTHLY;BYMONTHDAY=15"_s,
    u"FREQ=MONTHLY;BYMONTHDAY=-1"_s,
};

// Draws values and row ids for one step.
class Draw
{
public:
    // Keeps references to the generator, the store and the user id, and a view of the other ids,
    // so all of them must outlive the Draw. Nothing is drawn here.
    Draw(std::mt19937_64& random, const sync::RowStore& store, const QString& userId,
         std::span<const QString> others)
        : m_random(random), m_store(store), m_userId(userId), m_others(others)
    {
    }

    // Both ends are included, and low must not exceed high or the distribution is undefined. That
    // is why callers check for an empty list before passing size - 1. The standard leaves the
    // distribution's algorithm open, so a seed may give other numbers with another standard
    // library.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    // The list must not be empty: with no items the range would be 0 to -1.
    template <typename T> T oneOf(const QList<T>& items)
    {
        return items.at(between(0, int(items.size()) - 1));
    }

    // One to four words and a number, joined by blanks, so a title is never empty or only blanks.
    // The longest word has 10 characters, which gives at most 4 * 10 + 4 blanks + 4 digits = 48,
    // or 51 with the outer blanks. The left() cuts in the builders therefore only bite if longer
    // words are added.
    QString title()
    {
        QStringList words;
        const int count = between(1, 4);
        for (int i = 0; i < count; ++i)
            words << oneOf(kWords);
        words << QString::number(between(1, 9999));
        QString text = words.join(u' ');
        // Blanks around the title are trimmed by the check.
        return chance(0.1) ? u"  "_s + text + u" "_s : text;
    }
    // Null in about 30 % of the calls, otherwise a title followed by up to three more, each on its
    // own line. The loop start is evaluated once, so the number of lines is drawn a single time.
    QJsonValue notes()
    {
        if (chance(0.3))
            return QJsonValue();
        QString text = title();
        for (int i = between(0, 3); i > 0; --i)
            text += u"\n"_s + title();
        return text;
    }
    // Both ends can occur: 0 days gives 2025-01-01 and 730 days gives 2027-01-01, as neither 2025
    // nor 2026 is a leap year.
    QString date() { return QDate(2025, 1, 1).addDays(between(0, 730)).toString(Qt::ISODate); }
    QString timeOfDay()
    {
        // Width 2 with a zero as fill: 7 and 5 become "07:05".
        return u"%1:%2"_s.arg(between(0, 23), 2, 10, QChar(u'0')).arg(between(0, 59), 2, 10, QChar(u'0'));
    }
    QString instant()
    {
        // Up to seven days before now, in UTC. The offset comes from the generator but the base is
        // the wall clock, so a replayed seed gives the same offset and not the same text.
        return QDateTime::currentDateTimeUtc().addSecs(-between(0, 7 * 86400)).toString(Qt::ISODateWithMs);
    }
    // Six hex digits padded with zeros, then upper case: 255 becomes "#0000FF".
    QString color() { return u"#%1"_s.arg(between(0, 0xFFFFFF), 6, 16, QChar(u'0')).toUpper(); }
    QString rule() { return oneOf(kRules); }
    // The value is an argument, so it is drawn before the null decision and uses up the generator
    // even when null is returned.
    template <typename T> QJsonValue orNull(double nullChance, T value)
    {
        return chance(nullChance) ? QJsonValue() : QJsonValue(value);
    }

    // A row of the table, deleted or not.
    std::optional<QJsonObject> row(QStringView table)
    {
        // The pick is by position, so a replay depends on the store returning its rows in the same
        // order as well as on the rows themselves. An empty table returns before anything is
        // drawn.
        const QList<QJsonObject> rows = m_store.allIncludingDeleted(table);
        if (rows.isEmpty())
            return std::nullopt;
        return rows.at(between(0, int(rows.size()) - 1));
    }
    // A row that passes `keep`, or nothing; about half the time any row, so the action also
    // meets rows where it means nothing (a restore of a live row, a stop of a stopped entry).
    std::optional<QJsonObject> rowWhere(QStringView table,
                                        const std::function<bool(const QJsonObject&)>& keep)
    {
        // The unfiltered half can hit a passing row too. With ten rows of which one is deleted, a
        // restore gets the deleted one with 0.5 * 0.1 + 0.5 = 0.55. If no row passes, the other
        // half of the calls returns nothing although the table has rows.
        if (chance(0.5))
            return row(table);
        QList<QJsonObject> rows = m_store.allIncludingDeleted(table);
        rows.removeIf([&keep](const QJsonObject& r) { return !keep(r); });
        if (rows.isEmpty())
            return std::nullopt;
        return rows.at(between(0, int(rows.size()) - 1));
    }
    // The row may be a deleted one, so callers can end up referring to something that is gone.
    std::optional<QString> id(QStringView table)
    {
        const std::optional<QJsonObject> r = row(table);
        return r ? std::optional<QString>(r->value(u"id").toString()) : std::nullopt;
    }
    // An id of the table, or null (also when the table is empty).
    QJsonValue idOrNull(QStringView table, double nullChance)
    {
        if (chance(nullChance))
            return QJsonValue();
        const std::optional<QString> found = id(table);
        return found ? QJsonValue(*found) : QJsonValue();
    }
    // With other users: 30 % null, 35 % one of them, 35 % the user. Without them the second chance
    // is not drawn at all, and the user gets 70 %.
    QJsonValue assignee()
    {
        if (chance(0.3))
            return QJsonValue();
        if (!m_others.empty() && chance(0.5))
            return m_others[size_t(between(0, int(m_others.size()) - 1))];
        return m_userId;
    }
    // A key at a random place among the table's keys: first, last or between two.
    QString sortKey(QStringView table)
    {
        // Only valid keys are collected, since they become the bounds for keyBetween. Deleted rows
        // count as well, so a new key also finds its place among theirs.
        QStringList keys;
        for (const QJsonObject& r : m_store.allIncludingDeleted(table)) {
            const QString key = r.value(u"sort_key").toString();
            if (sync::isValidSortKey(key))
                keys << key;
        }
        // Sorting has to come first, because neighbours in this list are the bounds. Duplicates go
        // because two rows with the same key would give equal bounds with no room between them.
        keys.sort();
        keys.removeDuplicates();
        if (keys.isEmpty())
            return sync::kFirstSortKey.toString();
        // There is one more gap than there are keys. For two keys, 0 means before the first, 1
        // between them and 2 after the second; the missing side is passed as nothing.
        const int at = between(0, int(keys.size()));
        const std::optional<QString> before = at > 0 ? std::optional<QString>(keys.at(at - 1)) : std::nullopt;
        const std::optional<QString> after =
            at < keys.size() ? std::optional<QString>(keys.at(at)) : std::nullopt;
        const sync::SortKeyResult made = sync::keyBetween(before, after);
        // When no key can be made for the chosen gap, the new one goes behind the greatest key
        // instead, so the caller gets a key either way.
        return made.ok() ? made.key : sync::keyAfterGreatest(keys);
    }
    // 1 to `most` of the candidate fields, each made by its own function.
    QJsonObject patch(const std::vector<std::pair<QString, std::function<QJsonValue()>>>& fields, int most)
    {
        // Fields are drawn with repetition, and a second draw of a name overwrites the first
        // value. Drawing title, due_date and title again leaves two fields with the later title.
        // The patch is never empty, provided `fields` has entries and `most` is at least 1.
        QJsonObject out;
        const int count = between(1, most);
        for (int i = 0; i < count; ++i) {
            const auto& [name, make] = fields[size_t(between(0, int(fields.size()) - 1))];
            out.insert(name, make());
        }
        return out;
    }

private:
    // The generator is shared with the caller and not copied, so each draw moves it on for the
    // following steps.
    std::mt19937_64& m_random;
    const sync::RowStore& m_store;
    const QString& m_userId;
    std::span<const QString> m_others;
};

bool isDeleted(const QJsonObject& row)
{
    return sync::isDeletedRow(row);
}

// An entry counts as running when its end is null or the field is absent. Deletion is not looked
// at, so a deleted entry without an end passes as well.
bool isRunning(const QJsonObject& entry)
{
    return entry.value(u"ended_at").isNull() || entry.value(u"ended_at").isUndefined();
}

using Payload = std::optional<QJsonObject>;
using Build = std::function<Payload(Draw&)>;

// An action on one row of `table` picked by `keep`, with the fields `extra` adds.
Build onRow(QString table, std::function<bool(const QJsonObject&)> keep,
            std::function<void(Draw&, QJsonObject&)> extra = {})
{
    // The builder is stored in the static table and runs long after onRow has returned, so it owns
    // its table name and both functions.
    return [table = std::move(table), keep = std::move(keep), extra = std::move(extra)](Draw& d) -> Payload {
        // An empty `keep` means any row, and it also skips the draw that rowWhere makes to decide
        // whether to filter.
        const std::optional<QJsonObject> row = keep ? d.rowWhere(table, keep) : d.row(table);
        if (!row)
            return std::nullopt;
        // The id goes in before `extra` runs, so `extra` receives a payload that already names its
        // row and only adds to it.
        QJsonObject payload{{u"id"_s, row->value(u"id")}};
        if (extra)
            extra(d, payload);
        return payload;
    };
}

// Needs no rows and returns a payload in every case. nextStep dereferences the result without a
// check when it falls back to this builder, so that has to stay true.
Payload taskCreate(Draw& d)
{
    QJsonObject p{{u"title"_s, d.title()}};
    // Left out, null and set are three different inputs. Here about half the payloads lack the
    // field, 0.5 * 0.2 = 10 % carry null and 40 % an id. With no projects the whole half carries
    // null.
    if (d.chance(0.5))
        p.insert(u"project_id"_s, d.idOrNull(u"projects", 0.2));
    if (d.chance(0.4))
        p.insert(u"list_id"_s, d.idOrNull(u"lists", 0.2));
    // A time and a rule are only added together with a date here, whereas taskUpdate draws each of
    // these fields on its own.
    if (d.chance(0.35)) {
        p.insert(u"due_date"_s, d.date());
        if (d.chance(0.5))
            p.insert(u"due_time"_s, d.timeOfDay());
        if (d.chance(0.2))
            p.insert(u"recurrence_rule"_s, d.rule());
    }
    if (d.chance(0.3))
        p.insert(u"priority"_s, d.between(0, 3));
    if (d.chance(0.2))
        p.insert(u"notes"_s, d.notes());
    if (d.chance(0.1))
        p.insert(u"duration_min"_s, d.between(5, 1440));
    if (d.chance(0.1))
        p.insert(u"source"_s, d.oneOf(QStringList{u"manual"_s, u"command"_s, u"ai"_s, u"mail"_s}));
    // The key is placed among all tasks of the store, whatever list or project this payload names.
    if (d.chance(0.3))
        p.insert(u"sort_key"_s, d.sortKey(u"tasks"));
    return p;
}

Payload taskUpdate(Draw& d)
{
    // The task may be deleted, which is how edits of deleted rows arise. Without any task there is
    // nothing to update and nextStep falls back.
    const std::optional<QString> id = d.id(u"tasks");
    if (!id)
        return std::nullopt;
    const QJsonObject patch = d.patch(
        {
            {u"title"_s, [&d] { return QJsonValue(d.title()); }},
            {u"notes"_s, [&d] { return d.notes(); }},
            {u"priority"_s, [&d] { return QJsonValue(d.between(0, 3)); }},
            {u"due_date"_s, [&d] { return d.orNull(0.2, d.date()); }},
            {u"due_time"_s, [&d] { return d.orNull(0.3, d.timeOfDay()); }},
            {u"duration_min"_s, [&d] { return d.orNull(0.3, d.between(5, 1440)); }},
            {u"recurrence_rule"_s, [&d] { return d.orNull(0.5, d.rule()); }},
            {u"project_id"_s, [&d] { return d.idOrNull(u"projects", 0.3); }},
            {u"list_id"_s, [&d] { return d.idOrNull(u"lists", 0.3); }},
            {u"assignee_id"_s, [&d] { return d.assignee(); }},
            {u"sort_key"_s, [&d] { return QJsonValue(d.sortKey(u"tasks")); }},
            {u"status"_s,
             [&d] {
                 return QJsonValue(d.oneOf(QStringList{u"todo"_s, u"doing"_s, u"done"_s}));
             }},
            {u"completed_at"_s, [&d] { return d.orNull(0.5, d.instant()); }},
        },
        4);
    return QJsonObject{{u"id"_s, *id}, {u"patch"_s, patch}};
}

Payload subtaskCreate(Draw& d)
{
    // A subtask needs a parent, and a deleted task qualifies, so this also tries children under a
    // parent that is gone.
    const std::optional<QString> parent = d.id(u"tasks");
    if (!parent)
        return std::nullopt;
    QJsonObject p{{u"parent_task_id"_s, *parent}, {u"title"_s, d.title()}};
    if (d.chance(0.3))
        p.insert(u"due_date"_s, d.date());
    if (d.chance(0.2))
        p.insert(u"notes"_s, d.notes());
    return p;
}

Payload projectCreate(Draw& d)
{
    // Only the name is always present. Nested tasks and milestones travel inside this one payload
    // rather than as actions of their own.
    QJsonObject p{{u"name"_s, d.title().left(100)}};
    if (d.chance(0.5))
        p.insert(u"color"_s, d.color());
    if (d.chance(0.3))
        p.insert(u"target_date"_s, d.date());
    if (d.chance(0.3))
        p.insert(u"template_key"_s, d.oneOf(QStringList{u"empty"_s, u"client"_s, u"launch"_s}));
    if (d.chance(0.3)) {
        QJsonArray tasks;
        // The count is drawn once in the loop's initialiser and then counted down. In the
        // condition it would be drawn anew on every pass.
        for (int i = d.between(1, 3); i > 0; --i)
            tasks.append(QJsonObject{{u"title"_s, d.title().left(150)}});
        p.insert(u"tasks"_s, tasks);
    }
    if (d.chance(0.2)) {
        QJsonArray milestones;
        // Each nested milestone carries a due date, unlike milestone.create, where the date is
        // optional.
        for (int i = d.between(1, 2); i > 0; --i)
            milestones.append(QJsonObject{{u"title"_s, d.title().left(150)}, {u"due_date"_s, d.date()}});
        p.insert(u"milestones"_s, milestones);
    }
    return p;
}

Payload timeStart(Draw& d)
{
    // A task is required, deleted or not. The entry to stop is optional and does not decide
    // whether a payload is built.
    const std::optional<QString> task = d.id(u"tasks");
    if (!task)
        return std::nullopt;
    // The entry for stop_ids is drawn before the 0.7 chance, so it uses the generator even when it
    // is dropped. As rowWhere ignores its filter half the time, the id may belong to an entry that
    // has already ended. If no entry is found, the chance is not drawn.
    QJsonObject p{{u"task_id"_s, *task}};
    // Starting a timer stops the one that runs, as the views do.
    if (const std::optional<QJsonObject> running = d.rowWhere(u"time_entries", isRunning);
        running && d.chance(0.7))
        p.insert(u"stop_ids"_s, QJsonArray{running->value(u"id")});
    return p;
}

// The weight is relative to the sum over the table, which is 103 now: task.update gets 18 / 103,
// about 17 %, and undo 3 / 103, about 3 %. Adding an entry lowers the share of the others.
struct MixEntry {
    QString name;
    int weight;
    Build build;
};

// The table is built on the first call and then stays unchanged, so references into it remain
// valid. The position of an entry is the index that nextStep draws, so reordering entries changes
// what a seed replays.
const std::vector<MixEntry>& mix()
{
    static const std::vector<MixEntry> entries = [] {
        // These two serve as `keep` filters: live rows for deleting and discarding, deleted rows
        // for restoring. Through rowWhere they are a preference and no guarantee.
        const auto deleted = [](const QJsonObject& r) { return isDeleted(r); };
        const auto live = [](const QJsonObject& r) { return !isDeleted(r); };
        // Despite its name this fills the "name" field, as the list actions need it.
        const auto title = [](Draw& d, QJsonObject& p) { p.insert(u"name"_s, d.title().left(55)); };
        // This helper and the next ones return the function that onRow later runs as `extra`. The
        // inner functions capture field and table names by value, because the helpers' parameters
        // are gone by the time a step is built.
        const auto flag = [](QString key) {
            return [key](Draw& d, QJsonObject& p) { p.insert(key, d.chance(0.7)); };
        };
        const auto key = [](QString table) {
            return [table](Draw& d, QJsonObject& p) { p.insert(u"sort_key"_s, d.sortKey(table)); };
        };
        const auto nullableId = [](QString field, QString table) {
            return [field, table](Draw& d, QJsonObject& p) { p.insert(field, d.idOrNull(table, 0.3)); };
        };
        // Wraps a patch under "patch" beside the id that onRow has set, the same shape taskUpdate
        // builds by hand.
        const auto patchOf = [](std::function<QJsonObject(Draw&)> make) {
            return [make = std::move(make)](Draw& d, QJsonObject& p) { p.insert(u"patch"_s, make(d)); };
        };
        return std::vector<MixEntry>{
            {u"task.create"_s, 14, taskCreate},
            {u"task.update"_s, 18, taskUpdate},
            {u"task.complete"_s, 7,
             onRow(u"tasks"_s,
                   [](const QJsonObject& r) { return r.value(u"status").toString() != u"done"; })},
            {u"task.reopen"_s, 4,
             onRow(u"tasks"_s,
                   [](const QJsonObject& r) { return r.value(u"status").toString() == u"done"; })},
            {u"task.delete"_s, 4, onRow(u"tasks"_s, live)},
            {u"task.restore"_s, 3, onRow(u"tasks"_s, deleted)},
            {u"task.move"_s, 4,
             onRow(u"tasks"_s, {},
                   [](Draw& d, QJsonObject& p) {
                       // A move always brings a new sort key, while list and project change only
                       // now and then and can become null, which takes the task out of them.
                       p.insert(u"sort_key"_s, d.sortKey(u"tasks"));
                       if (d.chance(0.4))
                           p.insert(u"list_id"_s, d.idOrNull(u"lists", 0.3));
                       if (d.chance(0.2))
                           p.insert(u"project_id"_s, d.idOrNull(u"projects", 0.3));
                   })},
            {u"task.assign"_s, 2,
             onRow(u"tasks"_s, {},
                   [](Draw& d, QJsonObject& p) { p.insert(u"assignee_id"_s, d.assignee()); })},
            {u"subtask.create"_s, 3, subtaskCreate},
            {u"list.create"_s, 3,
             [title, key](Draw& d) -> Payload {
                 // Creating needs no existing row, so this calls the helpers directly on an empty
                 // payload instead of going through onRow. It works on an empty store.
                 QJsonObject p;
                 title(d, p);
                 if (d.chance(0.5))
                     key(u"lists"_s)(d, p);
                 return p;
             }},
            {u"list.rename"_s, 3, onRow(u"lists"_s, {}, title)},
            {u"list.move"_s, 1, onRow(u"lists"_s, {}, key(u"lists"_s))},
            {u"list.assign_client"_s, 1, onRow(u"lists"_s, {}, nullableId(u"client_id"_s, u"clients"_s))},
            {u"list.delete"_s, 1, onRow(u"lists"_s, live)},
            {u"list.restore"_s, 1, onRow(u"lists"_s, deleted)},
            {u"project.create"_s, 2, projectCreate},
            {u"project.update"_s, 3,
             onRow(u"projects"_s, {}, patchOf([](Draw& d) {
                       // Here `d` is the parameter of the enclosing function, and the makers refer
                       // to it only while patch runs.
                       return d.patch(
                           {
                               {u"name"_s, [&d] { return QJsonValue(d.title().left(100)); }},
                               {u"color"_s, [&d] { return QJsonValue(d.color()); }},
                               {u"target_date"_s, [&d] { return d.orNull(0.3, d.date()); }},
                           },
                           2);
                   }))},
            {u"project.set_status"_s, 1,
             onRow(u"projects"_s, {},
                   [](Draw& d, QJsonObject& p) {
                       // The status is picked first and then replaced by null in 30 % of the
                       // cases.
                       p.insert(u"status"_s, d.orNull(0.3, d.oneOf(QStringList{u"critical"_s, u"at_risk"_s,
                                                                               u"on_track"_s})));
                   })},
            {u"project.archive"_s, 1, onRow(u"projects"_s, {}, flag(u"archived"_s))},
            {u"project.assign_client"_s, 1,
             onRow(u"projects"_s, {}, nullableId(u"client_id"_s, u"clients"_s))},
            {u"project.delete"_s, 1, onRow(u"projects"_s, live)},
            {u"project.restore"_s, 1, onRow(u"projects"_s, deleted)},
            {u"milestone.create"_s, 2,
             [](Draw& d) -> Payload {
                 // A milestone hangs on a project, so with no project in the store the step
                 // becomes a task.create.
                 const std::optional<QString> project = d.id(u"projects");
                 if (!project)
                     return std::nullopt;
                 QJsonObject p{{u"project_id"_s, *project}, {u"title"_s, d.title().left(150)}};
                 if (d.chance(0.5))
                     p.insert(u"due_date"_s, d.date());
                 return p;
             }},
            {u"milestone.update"_s, 1,
             onRow(u"milestones"_s, {}, patchOf([](Draw& d) {
                       // The sort key is placed among the milestones of all projects, not only
                       // among those of the same project.
                       return d.patch(
                           {
                               {u"title"_s, [&d] { return QJsonValue(d.title().left(150)); }},
                               {u"due_date"_s, [&d] { return d.orNull(0.3, d.date()); }},
                               {u"sort_key"_s, [&d] { return QJsonValue(d.sortKey(u"milestones")); }},
                           },
                           2);
                   }))},
            {u"milestone.complete"_s, 1, onRow(u"milestones"_s, {}, flag(u"done"_s))},
            {u"milestone.delete"_s, 1, onRow(u"milestones"_s, live)},
            {u"milestone.restore"_s, 1, onRow(u"milestones"_s, deleted)},
            {u"client.create"_s, 1,
             [](Draw& d) -> Payload {
                 QJsonObject p{{u"name"_s, d.title().left(100)}};
                 if (d.chance(0.5))
                     p.insert(u"color"_s, d.color());
                 if (d.chance(0.3))
                     p.insert(u"notes"_s, d.notes());
                 return p;
             }},
            {u"client.update"_s, 1,
             onRow(u"clients"_s, {}, patchOf([](Draw& d) {
                       return d.patch(
                           {
                               {u"name"_s, [&d] { return QJsonValue(d.title().left(100)); }},
                               {u"color"_s, [&d] { return QJsonValue(d.color()); }},
                               {u"notes"_s, [&d] { return d.notes(); }},
                               {u"sort_key"_s, [&d] { return QJsonValue(d.sortKey(u"clients")); }},
                           },
                           2);
                   }))},
            {u"client.archive"_s, 1, onRow(u"clients"_s, {}, flag(u"archived"_s))},
            {u"client.delete"_s, 1, onRow(u"clients"_s, live)},
            {u"client.restore"_s, 1, onRow(u"clients"_s, deleted)},
            {u"time.start"_s, 2, timeStart},
            {u"time.stop"_s, 2, onRow(u"time_entries"_s, isRunning)},
            {u"time.update"_s, 1,
             onRow(u"time_entries"_s, {}, patchOf([](Draw& d) {
                       // Start and end are drawn independently from the last seven days, so a
                       // patch may put the end before the start, and a null end leaves the entry
                       // without one.
                       return d.patch(
                           {
                               {u"started_at"_s, [&d] { return QJsonValue(d.instant()); }},
                               {u"ended_at"_s, [&d] { return d.orNull(0.3, d.instant()); }},
                           },
                           2);
                   }))},
            {u"time.discard"_s, 1, onRow(u"time_entries"_s, live)},
            {u"time.restore"_s, 1, onRow(u"time_entries"_s, deleted)},
            {u"profile.update"_s, 3,
             [](Draw& d) -> Payload {
                 // No id is given, only a patch of one to three fields, so this needs no row from
                 // the store.
                 return QJsonObject{
                     {u"patch"_s,
                      d.patch(
                          {
                              {u"display_name"_s, [&d] { return QJsonValue(d.title().left(70)); }},
                              {u"locale"_s,
                               [&d] {
                                   return QJsonValue(d.oneOf(QStringList{u"de"_s, u"en"_s}));
                               }},
                              {u"timezone"_s,
                               [&d] {
                                   return QJsonValue(d.oneOf(QStringList{
                                       u"Europe/Berlin"_s, u"America/New_York"_s, u"Asia/Tokyo"_s}));
                               }},
                              {u"dock_side"_s,
                               [&d] {
                                   return QJsonValue(d.oneOf(QStringList{u"left"_s, u"right"_s}));
                               }},
                              {u"settings"_s,
                               [&d] {
                                   // The settings are one field of the patch and are built whole,
                                   // with all three keys, each time they are drawn.
                                   return QJsonValue(
                                       QJsonObject{{u"theme"_s, d.oneOf(QStringList{u"dark"_s, u"light"_s})},
                                                   {u"week"_s, d.between(1, 53)},
                                                   {u"note"_s, d.title()}});
                               }},
                              {u"analytics_opt_in"_s, [&d] { return QJsonValue(d.chance(0.5)); }},
                              {u"onboarding_done"_s, [&d] { return QJsonValue(d.chance(0.5)); }},
                          },
                          3)}};
             }},
            {Step::kUndo.toString(), 3, [](Draw&) -> Payload { return QJsonObject(); }},
        };
    }();
    // The undo entry above returns an empty object and not nothing, because nothing would make
    // nextStep create a task in its place.
    return entries;
}

} // namespace

Step nextStep(std::mt19937_64& random, const sync::RowStore& store, const QString& userId,
              std::span<const QString> otherUsers)
{
    const std::vector<MixEntry>& entries = mix();
    // The weights are pushed in table order, so the index drawn from them is the index into
    // `entries`.
    std::vector<int> weights;
    for (const MixEntry& e : entries)
        weights.push_back(e.weight);
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    const MixEntry& entry = entries[pick(random)];
    // Built after the pick on the same generator, so the action is decided first and its values
    // follow.
    Draw draw(random, store, userId, otherUsers);
    // The payload is moved out while the name is copied, since the entry belongs to the static
    // table.
    if (Payload payload = entry.build(draw))
        return Step{entry.name, std::move(*payload)};
    // The failed builder may already have drawn numbers; they are not taken back. On an empty
    // store the entries that need a row, 77 of 103 by weight, end here, so about 88 % of the steps
    // create tasks.
    return Step{u"task.create"_s, *taskCreate(draw)};
}

} // namespace kelu::soak

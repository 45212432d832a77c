/*
 * Presents one open task to the view and turns the view's edits into dispatched actions. The shown
 * values are computed on demand from the latest snapshot, found through m_taskId, so edits change
 * nothing here directly: they go through run(), and the result comes back as a new snapshot in
 * snapshotChanged(). That method also closes the detail when its task is gone, starts the read of
 * the project's members and schedules the history read. Both reads are coroutines that can finish
 * late, so they check m_alive and m_generation before touching the model. Typed notes wait in
 * m_pendingNotes and must be committed before m_taskId changes.
 */
#include "features/tasks/TaskDetailModel.h"

#include "features/tasks/DueLabels.h"
#include "features/tasks/SmartLists.h"
#include "features/tasks/TaskDetailRules.h"
#include "features/tasks/Logging.h"
#include "features/tasks/RepeatPresets.h"
#include "i18n/Formatting.h"
#include "i18n/TextTables.h"
#include "i18n/Translate.h"
#include "sync/domain/Due.h"
#include "sync/domain/Errors.h"
#include "sync/domain/SortKey.h"

#include <algorithm>

namespace kelu::tasks
{

using namespace Qt::StringLiterals;

TaskDetailModel::TaskDetailModel(TasksViewActions& actions, TaskDetailReads& reads, const core::Clock& clock,
                                 core::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_actions(actions), m_reads(reads), m_clock(clock), m_scheduler(scheduler)
{
    // Only the snapshot is taken here. m_context keeps its defaults until snapshotChanged() runs
    // with a profile, which open() makes sure to attempt before a task is shown.
    m_snapshot = m_actions.getState();
    m_unsubscribe = m_actions.subscribe([this](const sync::SnapshotPtr& s) { snapshotChanged(s); });
}

// A suspended read holds its own share of the flag, so it can still see after this object is gone
// that it must not touch any member.
TaskDetailModel::~TaskDetailModel()
{
    *m_alive = false;
    if (m_unsubscribe)
        m_unsubscribe();
}

void TaskDetailModel::setLanguage(const QString& code)
{
    // Normalised before comparing, so two spellings of one language cause no needless refresh.
    // Both signals are needed, since the history lines are translated too and have their own
    // notify signal.
    const i18n::Language language = i18n::normaliseLanguage(code);
    if (language == m_language)
        return;
    m_language = language;
    emit changed();
    emit historyChanged();
}

int TaskDetailModel::titleMaxLength() const
{
    return kTitleMaxLength;
}

int TaskDetailModel::notesMaxLength() const
{
    return kNotesMaxLength;
}

QString TaskDetailModel::text(const QString& key, const QVariantMap& values) const
{
    return i18n::translate(i18n::TextTables::builtIn(), m_language, key, values);
}

// The answer points into m_snapshot and is valid only while that snapshot is held. Take what is
// needed from it before dispatching, since a new state replaces the snapshot. A task marked
// deleted counts as absent, which is what makes the detail close.
const sync::Task* TaskDetailModel::current() const
{
    if (m_taskId.isEmpty() || !m_snapshot)
        return nullptr;
    for (const sync::Task& t : m_snapshot->tasks)
        if (t.id == m_taskId && !t.deletedAt)
            return &t;
    return nullptr;
}

// Open before done, then by key.
QList<sync::Task> TaskDetailModel::subtaskRows() const
{
    // Rows are copies, so callers can go on dispatching while they walk them, even if the snapshot
    // is replaced meanwhile.
    QList<sync::Task> rows;
    if (!m_snapshot)
        return rows;
    for (const sync::Task& t : m_snapshot->tasks)
        if (t.parentTaskId == m_taskId && !t.deletedAt)
            rows.append(t);
    std::stable_sort(rows.begin(), rows.end(), [](const sync::Task& a, const sync::Task& b) {
        // The namespace is spelled out because the member isOpen(), which tells whether the detail
        // is open, hides the function for tasks.
        if (tasks::isOpen(a) != tasks::isOpen(b))
            return tasks::isOpen(a);
        return sync::compareSortKeys(a.sortKey, a.id, b.sortKey, b.id) < 0;
    });
    return rows;
}

// ---------------------------------------------------------------------------------------
// What the view shows

QVariantMap TaskDetailModel::task() const
{
    const sync::Task* t = current();
    if (!t)
        return {};
    const sync::DueValue due = sync::dueOfTask(t->row);
    return {{u"title"_s, t->title},
            {u"status"_s, t->status},
            {u"priority"_s, t->priority},
            {u"notes"_s, m_pendingNotes ? *m_pendingNotes : t->notes.value_or(QString())},
            {u"isSubtask"_s, t->parentTaskId.has_value()},
            {u"projectId"_s, t->projectId.value_or(QString())},
            {u"listId"_s, t->listId.value_or(QString())},
            {u"hasProject"_s, t->projectId.has_value()},
            {u"responsible"_s, t->assigneeId ? *t->assigneeId : t->createdBy.value_or(QString())},
            {u"hasDate"_s, !due.date.isEmpty()},
            {u"dueLabel"_s, !due.date.isEmpty() ? dueLabel(due, m_language) : text(u"date.noDate"_s)},
            {u"repeats"_s, t->recurrenceRule.has_value()}};
}

QVariantList TaskDetailModel::projects() const
{
    const sync::Task* t = current();
    // The entry with the empty id stands first and is there even without an open task;
    // setProject() reads that id as "no project".
    QVariantList out{QVariantMap{{u"id"_s, QString()}, {u"name"_s, text(u"tasks.composer.noProject"_s)}}};
    if (!t)
        return out;
    // Active projects in name order (the snapshot's), and the task's own even when archived.
    for (const sync::Project& p : m_snapshot->projects)
        if (!p.archivedAt || p.id == t->projectId)
            out.append(QVariantMap{{u"id"_s, p.id}, {u"name"_s, p.name}});
    return out;
}

// The empty id stands for "no list" here and in setList().
QVariantList TaskDetailModel::lists() const
{
    QVariantList out{QVariantMap{{u"id"_s, QString()}, {u"name"_s, text(u"tasks.detail.noList"_s)}}};
    if (m_snapshot)
        for (const sync::TaskList& l : m_snapshot->lists)
            out.append(QVariantMap{{u"id"_s, l.id}, {u"name"_s, l.name}});
    return out;
}

// Empty for a task without a project, matching setAssignee(), which refuses such a task.
QVariantList TaskDetailModel::assignees() const
{
    const sync::Task* t = current();
    if (!t || !t->projectId)
        return {};
    const auto label = [this](const QString& id, const QString& name) {
        if (id == m_context.userId)
            return text(u"tasks.detail.me"_s);
        return name.trimmed().isEmpty() ? text(u"tasks.detail.unnamed"_s) : name;
    };
    QVariantList out;
    // No members covers both a read still on its way and one that failed. The person's name is
    // then unknown, so the label is "me" for the user's own id and the unnamed text for another.
    if (m_members.isEmpty()) {
        // Without the members only the responsible person is offered.
        const QString responsible = t->assigneeId ? *t->assigneeId : t->createdBy.value_or(QString());
        if (!responsible.isEmpty())
            out.append(QVariantMap{{u"id"_s, responsible}, {u"name"_s, label(responsible, {})}});
        return out;
    }
    for (const sync::ShareMember& m : m_members)
        out.append(QVariantMap{{u"id"_s, m.userId}, {u"name"_s, label(m.userId, m.name)}});
    return out;
}

QVariantList TaskDetailModel::subtasks() const
{
    QVariantList out;
    for (const sync::Task& s : subtaskRows())
        out.append(QVariantMap{{u"id"_s, s.id},
                               {u"title"_s, s.title},
                               {u"done"_s, !tasks::isOpen(s)},
                               {u"label"_s, text(u"tasks.complete"_s, {{u"title"_s, s.title}})}});
    return out;
}

namespace
{

// The order of the repeat select. setRepeat() searches the same array, so a preset left out here
// can be neither offered nor chosen.
constexpr std::array<RepeatPreset, 6> kPresets = {RepeatPreset::None,    RepeatPreset::Daily,
                                                  RepeatPreset::Weekdays, RepeatPreset::Weekly,
                                                  RepeatPreset::Monthly, RepeatPreset::Custom};

QDate dueDateOf(const sync::Task& task)
{
    return task.dueDate ? sync::parseDueDate(*task.dueDate) : QDate();
}

} // namespace

// The due date must also parse: a stored text that gives no valid date leaves the select disabled,
// and setRepeat() then refuses too.
bool TaskDetailModel::repeatEnabled() const
{
    const sync::Task* t = current();
    return t && !t->parentTaskId && dueDateOf(*t).isValid();
}

QString TaskDetailModel::repeatValue() const
{
    const sync::Task* t = current();
    if (!t)
        return {};
    // A task without a rule is classified as the empty text. This does not depend on
    // repeatEnabled(), so a stored rule is still named when the select cannot be used.
    return QString(presetName(classifyRule(t->recurrenceRule.value_or(QString()), dueDateOf(*t))));
}

QVariantList TaskDetailModel::repeatOptions() const
{
    const sync::Task* t = current();
    if (!t)
        return {};
    const QDate due = dueDateOf(*t);
    // Five options normally, six when the stored rule classifies as custom, so that the select has
    // an entry for its current value.
    const bool custom = repeatValue() == presetName(RepeatPreset::Custom);
    QVariantList out;
    for (const RepeatPreset preset : kPresets) {
        // "Custom" only stands for a stored rule of another kind, and cannot be chosen.
        if (preset == RepeatPreset::Custom && !custom)
            continue;
        out.append(QVariantMap{{u"id"_s, QString(presetName(preset))},
                               {u"name"_s, presetLabel(preset, due, m_language)},
                               {u"enabled"_s, preset != RepeatPreset::Custom}});
    }
    return out;
}

bool TaskDetailModel::setRepeat(const QString& name)
{
    const sync::Task* t = current();
    if (!t || !repeatEnabled())
        return false;
    for (const RepeatPreset preset : kPresets) {
        // The custom name is skipped like an unknown one, so the loop runs out and the answer is
        // false.
        if (name != presetName(preset) || preset == RepeatPreset::Custom)
            continue;
        const QString rule = presetRuleText(preset, dueDateOf(*t));
        // Choosing the preset whose rule is already stored dispatches nothing and so adds no undo
        // step. No stored rule compares as the empty text, which is sent as JSON null below.
        if (rule == t->recurrenceRule.value_or(QString()))
            return false;
        return update({{u"recurrence_rule"_s, rule.isEmpty() ? QJsonValue() : QJsonValue(rule)}});
    }
    return false;
}

QString TaskDetailModel::historyText(const sync::ActionLogEntry& entry) const
{
    // Builds up to three parts joined by a middle dot: what happened, who did it unless it was the
    // user, and that it was undone. An undone entry by the user thus has two parts, the first and
    // the last.
    QString line = text(u"tasks.history."_s + historyKind(entry, m_taskId));
    if (entry.actor != u"user")
        line += u" · "_s + text(u"tasks.history.actor."_s + entry.actor);
    if (entry.undoneAt)
        line += u" · "_s + text(u"tasks.history.undone"_s);
    return line;
}

QVariantList TaskDetailModel::history() const
{
    QVariantList out;
    for (const sync::ActionLogEntry& e : m_history)
        out.append(QVariantMap{{u"text"_s, historyText(e)},
                               {u"time"_s, i18n::formatInstantShort(m_language, e.createdAt, m_context.timeZone)},
                               {u"undone"_s, e.undoneAt.has_value()}});
    return out;
}

// ---------------------------------------------------------------------------------------
// Opening and following the data

void TaskDetailModel::open(const QString& taskId)
{
    if (m_taskId == taskId)
        return;
    // Must come before m_taskId changes, because commitNotes() writes to whatever task m_taskId
    // names; later, the old task's text would be lost or land in the new one.
    if (isOpen())
        commitNotes();
    m_taskId = taskId;
    // From here on, answers to reads begun for the previous task no longer match and are dropped.
    ++m_generation;
    m_pendingNotes.reset();
    m_notesTimer.reset();
    m_members.clear();
    m_membersFor.reset();
    m_history.clear();
    m_historyState = u"loading"_s;
    // Runs the same path as a new state: it refreshes the context, starts the members read, since
    // m_membersFor was just reset, and schedules the history.
    snapshotChanged(m_actions.getState());
    // An id that names no live task leaves the detail closed. openChanged is still sent, so the
    // view drops a task that was open before.
    if (!current()) {
        m_taskId.clear();
        emit openChanged();
        return;
    }
    qCInfo(lcTasks) << "Detail geöffnet";
    emit openChanged();
    emit historyChanged();
}

void TaskDetailModel::close()
{
    if (!isOpen())
        return;
    // Needs m_taskId still set, so it comes before the clearing.
    commitNotes();
    m_taskId.clear();
    ++m_generation;
    m_historyTimer.reset();
    m_members.clear();
    m_membersFor.reset();
    qCInfo(lcTasks) << "Detail geschlossen";
    emit openChanged();
    emit changed();
}

void TaskDetailModel::snapshotChanged(const sync::SnapshotPtr& snapshot)
{
    m_snapshot = snapshot;
    // Made anew with every snapshot that has a profile; without one the previous context stays in
    // force.
    if (snapshot->profile)
        m_context = makeTaskContext(*snapshot->profile, m_clock);
    if (!isOpen())
        return;
    const sync::Task* t = current();
    if (!t) {
        // The task went (deleted here or elsewhere): the detail goes with it.
        m_pendingNotes.reset();
        m_notesTimer.reset();
        close();
        return;
    }
    // m_membersFor is set when the read starts, not when it ends, so further snapshots with the
    // same project start no second read. A failed read is therefore not repeated until the project
    // changes or the detail is opened again.
    if (m_membersFor != t->projectId) {
        m_membersFor = t->projectId;
        m_members.clear();
        if (t->projectId)
            readMembers(*t->projectId, m_generation);
    }
    scheduleHistory();
    emit changed();
}

void TaskDetailModel::scheduleHistory()
{
    // Captured when scheduling, so a timer that fires after another task was opened yields an
    // answer that is thrown away.
    const quint64 generation = m_generation;
    m_historyTimer = m_scheduler.after(kHistoryDelayMs, [this, generation] { readHistory(generation); });
}

QCoro::Task<> TaskDetailModel::readHistory(quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Numbers the reads within one opening. If read 4 is slow and read 5 has started, the answer
    // to 4 finds m_historyRead at 5 and is dropped, even if it arrives last.
    const quint64 read = ++m_historyRead;
    QCoro::Task<std::optional<QList<sync::ActionLogEntry>>> task = m_reads.history(m_taskId);
    const std::optional<QList<sync::ActionLogEntry>> entries = co_await std::move(task);
    // Only the newest read of the task still open counts.
    if (!*alive || generation != m_generation || read != m_historyRead)
        co_return;
    if (entries) {
        m_history = *entries;
        m_historyState = m_history.isEmpty() ? u"empty"_s : u"ready"_s;
    } else {
        // Only the state changes; entries from an earlier successful read stay in m_history.
        m_historyState = u"error"_s;
    }
    emit historyChanged();
}

QCoro::Task<> TaskDetailModel::readMembers(QString projectId, quint64 generation)
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<QList<sync::ShareMember>> task = m_reads.members(projectId);
    QList<sync::ShareMember> members = co_await std::move(task);
    // The project is compared as well, because the task can move to another project within one
    // opening: an answer for the old one must not fill the new one's assignees.
    if (!*alive || generation != m_generation || m_membersFor != projectId)
        co_return;
    m_members = std::move(members);
    emit changed();
}

// ---------------------------------------------------------------------------------------
// Edits

bool TaskDetailModel::run(const QString& name, const QJsonObject& payload)
{
    try {
        return m_actions.dispatch(name, payload).has_value();
    } catch (const sync::DataError& e) {
        // A refused edit is dropped; the next state shows the stored values again.
        qCDebug(lcTasks) << "Detail:" << name << "abgelehnt:" << e.what();
        emit changed();
        return false;
    }
}

// Carries just the fields in the patch. A field is cleared by sending JSON null for it, as
// setList() and setRepeat() do.
bool TaskDetailModel::update(const QJsonObject& patch)
{
    return run(u"task.update"_s, {{u"id"_s, m_taskId}, {u"patch"_s, patch}});
}

bool TaskDetailModel::commitTitle(const QString& typed)
{
    const sync::Task* t = current();
    if (!t)
        return false;
    const std::optional<QString> title = titleToCommit(typed, t->title);
    if (!title) {
        emit changed(); // the field shows the stored title again
        return false;
    }
    return update({{u"title"_s, *title}});
}

void TaskDetailModel::editNotes(const QString& typed)
{
    if (!isOpen())
        return;
    // Restarts the wait with each change, so a pause in typing triggers the commit. task() shows
    // the pending text meanwhile.
    m_pendingNotes = typed;
    m_notesTimer = m_scheduler.after(kNotesDelayMs, [this] { commitNotes(); });
}

bool TaskDetailModel::commitNotes()
{
    m_notesTimer.reset();
    // Taken out before dispatching, so a commit that is reached again while this one runs finds
    // nothing pending and cannot send the text twice.
    const std::optional<QString> typed = std::exchange(m_pendingNotes, std::nullopt);
    const sync::Task* t = current();
    if (!typed || !t)
        return false;
    // An empty optional means there is nothing to send, which differs from a value that is sent.
    const std::optional<QJsonValue> notes = notesToCommit(*typed, t->notes);
    return notes && update({{u"notes"_s, *notes}});
}

bool TaskDetailModel::setStatus(const QString& status)
{
    const sync::Task* t = current();
    if (!t)
        return false;
    // The rules choose the action from the stored task and the wanted status; no action means
    // nothing is dispatched.
    const std::optional<DetailAction> action = statusChange(*t, status);
    return action && run(action->name, action->payload);
}

bool TaskDetailModel::setPriority(int priority)
{
    const sync::Task* t = current();
    if (!t || t->priority == priority)
        return false;
    return update({{u"priority"_s, priority}});
}

bool TaskDetailModel::setProject(const QString& projectId)
{
    const sync::Task* t = current();
    if (!t || t->parentTaskId)
        return false;
    // The whole list of actions is worked out, subtasks included, before the first dispatch can
    // bring in a new snapshot.
    const QList<DetailAction> actions = projectChange(
        *t, subtaskRows(), projectId.isEmpty() ? std::nullopt : std::optional<QString>(projectId));
    bool any = false;
    // Each its own undoable mutation, the task first.
    for (const DetailAction& a : actions)
        any = run(a.name, a.payload) || any;
    return any;
}

bool TaskDetailModel::setList(const QString& listId)
{
    const sync::Task* t = current();
    if (!t || t->parentTaskId)
        return false;
    const std::optional<QString> list = listId.isEmpty() ? std::nullopt : std::optional<QString>(listId);
    // The empty id has become an empty optional, so choosing "no list" for an unfiled task counts
    // as no change.
    if (list == t->listId)
        return false;
    return update({{u"list_id"_s, list ? QJsonValue(*list) : QJsonValue()}});
}

bool TaskDetailModel::setAssignee(const QString& personId)
{
    const sync::Task* t = current();
    if (!t || !t->projectId)
        return false;
    const std::optional<DetailAction> action = assigneeChange(*t, personId);
    return action && run(action->name, action->payload);
}

bool TaskDetailModel::toggleSubtask(const QString& subtaskId)
{
    // Looking the id up among the open task's own live subtasks means an id from elsewhere, or a
    // deleted one, dispatches nothing.
    for (const sync::Task& s : subtaskRows())
        if (s.id == subtaskId)
            return run(tasks::isOpen(s) ? u"task.complete"_s : u"task.reopen"_s, {{u"id"_s, s.id}});
    return false;
}

bool TaskDetailModel::addSubtask(const QString& typed)
{
    const sync::Task* t = current();
    // An overlong title is cut rather than refused: trimmed first, then limited, so leading spaces
    // do not use up the length.
    const QString title = typed.trimmed().left(kTitleMaxLength);
    if (!t || t->parentTaskId || title.isEmpty())
        return false;
    // The append key is taken from the live siblings alone; deleted subtasks and other tasks have
    // no part in it.
    const QList<sync::Task> siblings = subtaskRows();
    return run(u"subtask.create"_s, {{u"parent_task_id"_s, m_taskId},
                                     {u"title"_s, title},
                                     {u"sort_key"_s, sync::nextAppendKey(siblings, &sync::Task::sortKey)}});
}

} // namespace kelu::tasks

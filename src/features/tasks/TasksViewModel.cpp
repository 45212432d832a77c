/*
 * Turns the store's snapshot into what the tasks view shows: tabs, main and done rows, header and
 * matrix. derive() is the centre; the subscription, the timers and the user's actions lead to it,
 * and it rebuilds those parts from the current state. An action looks up its task or list, copies
 * what its toast will say, dispatches through run() with deriving held back, updates held rows or
 * the shown list, shows the toast and then derives. Pointers from findTask(), findList() and
 * m_main lead into data that derive() replaces, so they must not be kept across it.
 */
#include "features/tasks/TasksViewModel.h"

#include "features/tasks/DueButton.h"
#include "features/tasks/DueLabels.h"
#include "features/tasks/InputTexts.h"
#include "features/tasks/ListKeys.h"
#include "features/tasks/Logging.h"
#include "features/tasks/TaskCreation.h"
#include "features/tasks/TasksViewRules.h"
#include "i18n/Translate.h"
#include "sync/domain/Due.h"

#include <QSet>

namespace kelu::tasks
{

using namespace Qt::StringLiterals;
using sync::Task;

namespace
{

const QString kToday = u"today"_s;
const QString kId = u"id"_s;

QVariantMap titled(const QString& title)
{
    return {{u"title"_s, title}};
}

QVariantMap named(const QString& name)
{
    return {{u"name"_s, name}};
}

// The smart lists a task can be moved to from the row menu, in its order.
constexpr SmartList kMoveTargets[] = {SmartList::Today, SmartList::Week, SmartList::Later};

} // namespace

TasksViewModel::TasksViewModel(TasksViewActions& actions, const core::Clock& clock,
                               core::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_actions(actions), m_clock(clock), m_scheduler(scheduler), m_listKey(kToday),
      m_held(scheduler, [this] { derive(); }), m_matrixHeld(scheduler, [this] { derive(); }),
      m_toast(scheduler,
              [this] {
                  emit toastChanged();
                  // The fresh mark ends with its toast.
                  derive();
              }),
      m_tabs(this), m_rows(this), m_doneRows(this), m_composer(this)
{
    m_unsubscribe = m_actions.subscribe([this](const sync::SnapshotPtr&) { derive(); });
    // The first state is built here, without waiting for a notification from the store.
    derive();
}

TasksViewModel::~TasksViewModel()
{
    // The subscribed callback captures this object, so it has to be gone before the members are.
    if (m_unsubscribe)
        m_unsubscribe();
}

// ---------------------------------------------------------------------------------------
// Texts

QString TasksViewModel::text(const QString& key, const QVariantMap& values) const
{
    return i18n::translate(i18n::TextTables::builtIn(), m_language, key, values);
}

QString TasksViewModel::dueText(const sync::DueValue& due) const
{
    return dueLabel(due, m_language);
}

QString TasksViewModel::listLabel(const ListKey& key) const
{
    if (key.smart)
        return text(u"tasks.list."_s + smartListKey(*key.smart));
    const sync::TaskList* list = findList(key.listId);
    // A list that no longer exists has an empty label; callers that need a real list check
    // findList() first.
    return list ? list->name : QString();
}

void TasksViewModel::setLanguage(const QString& code)
{
    const i18n::Language language = i18n::normaliseLanguage(code);
    if (language == m_language)
        return;
    m_language = language;
    // The cached labels are in the old language and their keys do not name it, so they would go on
    // being used.
    m_dueLabels.clear();
    m_composer.setLanguage(language);
    emit languageChanged();
    derive();
}

// ---------------------------------------------------------------------------------------
// Deriving what is shown

void TasksViewModel::clearDerived()
{
    m_context = {};
    m_lists.clear();
    m_taskIndex.clear();
    // By now derive() has replaced m_snapshot, so these pointers into the old tasks must go. The
    // held flags and the index share m_main's positions and go with it.
    m_main.clear();
    m_mainHeld.clear();
    m_mainIndex.clear();
    m_reorder = ReorderList();
    m_rollover.reset();
    m_rolloverZone.clear();
}

void TasksViewModel::scheduleRollover()
{
    // Runs on each ready derive(), so a pending timer is kept while the zone stays the same.
    // Another zone moves the start of the next day, and the timer is set anew.
    if (m_rollover.pending() && m_rolloverZone == m_context.timeZone)
        return;
    m_rolloverZone = m_context.timeZone;
    // Lists, counts, overdue marks and the composer's date all change with the day.
    m_rollover = m_scheduler.after(dayRolloverDelayMs(m_context.zone, m_context.nowMs), [this] { derive(); });
}

void TasksViewModel::derive()
{
    // During a dispatch or an undo the request is just noted. The method that raised the count
    // derives once it is done, so the view never shows the new snapshot with old held rows.
    if (m_deferred > 0) {
        m_derivePending = true;
        return;
    }
    m_derivePending = false;
    m_snapshot = m_actions.getState();
    const bool ready = m_snapshot && m_snapshot->status == sync::SnapshotStatus::Ready && m_snapshot->profile;
    if (!ready) {
        clearDerived();
        m_tabs.update({});
        m_rows.update({}, {});
        m_doneRows.update({}, {});
        // Emitted once on the way from ready to not ready; further snapshots that are not ready
        // find an empty header and stay quiet.
        if (m_header != Header{}) {
            m_header = {};
            emit changed();
        }
        return;
    }

    const QList<Task>& tasks = m_snapshot->tasks;
    m_context = makeTaskContext(*m_snapshot->profile, m_clock);
    scheduleRollover();

    m_lists = m_snapshot->lists;
    // Maps a task id to its position in this very snapshot. Both change together, since findTask()
    // uses the position without checking it against the list.
    m_taskIndex.clear();
    m_taskIndex.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i)
        m_taskIndex.insert(tasks[i].id, i);

    // A custom list deleted elsewhere leaves the view on today.
    std::optional<ListKey> key = parseListKey(m_listKey);
    // findList() reads m_lists and switchList() reads m_context, so both are set above.
    // switchList() does not derive itself, so calling it from here does not recurse.
    if (!key || (key->isCustom() && !findList(key->listId))) {
        switchList(kToday);
        key = parseListKey(m_listKey);
    }
    // Passing false keeps a due the user has edited, while an untouched one follows the list's
    // date into the new day.
    m_composer.setDefaultDate(composerDefaultDate(*key, m_context), false);

    QList<sync::Project> activeProjects;
    RowInputs inputs;
    for (const sync::Project& project : m_snapshot->projects) {
        // Archived projects are in the lookup too, so their tasks still show a name and colour;
        // the composer is offered the active ones alone. The pointers lead into m_snapshot, and
        // `inputs` does not outlive this call.
        inputs.projects.insert(project.id, &project);
        if (!project.archivedAt)
            activeProjects.append(project);
    }
    m_composer.setProjects(std::move(activeProjects));
    inputs.personal = text(u"tasks.personal"_s);
    inputs.freshId = m_toast.freshTaskId();

    const ListParts parts = listParts(tasks, *key, m_context);
    // Must come before the rows are made: it fills m_main, m_mainHeld and m_reorder, which the
    // loop below reads by the same index.
    deriveMainList(parts);

    // The menu's targets, the same for every row.
    QList<MoveTarget> targets;
    // Kept parallel to `targets`: the entry at one position is the same list in both, and
    // moveTargetsEnabled follows that order too. Adding to one without the other would enable the
    // wrong menu entries.
    QList<ListKey> targetKeys;
    for (SmartList list : kMoveTargets) {
        targets.append({smartListKey(list), listLabel(ListKey{list, {}})});
        targetKeys.append(ListKey{list, {}});
    }
    for (const sync::TaskList& list : m_lists) {
        targets.append({customListKey(list.id), list.name});
        targetKeys.append(ListKey{std::nullopt, list.id});
    }

    QList<TaskRow> mainRows;
    mainRows.reserve(m_main.size());
    for (qsizetype i = 0; i < m_main.size(); ++i) {
        TaskRow row = makeRow(*m_main[i], inputs, m_mainHeld[i], true);
        if (row.hasMenu) {
            row.canMoveUp = m_reorder.canMoveUp(i);
            row.canMoveDown = m_reorder.canMoveDown(i);
            row.moveTargetsEnabled.reserve(targetKeys.size());
            for (const ListKey& target : targetKeys)
                row.moveTargetsEnabled.append(!planTaskMove(*m_main[i], target, m_context).isNone());
        }
        mainRows.append(std::move(row));
    }
    // Held rows show in the main list until they are let go.
    QList<TaskRow> doneRows;
    for (const Task* task : parts.done) {
        // A held task is left out here, or it would show in both sections at once.
        if (!m_held.contains(task->id))
            doneRows.append(makeRow(*task, inputs, false, false));
    }

    const TabCounts counts = countTabs(tasks, m_context);
    Header header = deriveHeader(*key, counts);
    // Counts the rows actually in the section, so a task just completed is added when its held row
    // is let go, not before.
    header.doneCount = int(doneRows.size());
    header.doneText = text(u"tasks.doneSection"_s, {{u"count"_s, header.doneCount}});

    // The row models are updated before changed() is emitted, so a listener that reads them finds
    // rows that fit the new header.
    m_tabs.update(deriveTabs(counts));
    m_rows.update(std::move(mainRows), std::move(targets));
    m_doneRows.update(std::move(doneRows), {});
    deriveMatrix(inputs);
    if (header != m_header) {
        m_header = std::move(header);
        emit changed();
    }
}

void TasksViewModel::deriveMainList(const ListParts& parts)
{
    // Ids of the tasks the list holds by its own rules. A held task found here is dropped from the
    // held rows, which keeps it from being listed twice.
    QSet<QString> shownOpen;
    for (const Task* task : parts.main)
        shownOpen.insert(task->id);
    QList<std::pair<qsizetype, std::pair<const Task*, bool>>> held;
    QStringList lost;
    for (const HeldRows::Entry& entry : m_held.entries()) {
        const Task* task = findTask(entry.taskId);
        // Gone, or open again through another device: nothing left to hold.
        if (!task || shownOpen.contains(entry.taskId)) {
            lost.append(entry.taskId);
            continue;
        }
        // The index is the position complete() read from m_main before the dispatch;
        // insertHeldRows() uses it to put the row back among the others.
        held.append({entry.formerIndex, {task, true}});
    }
    // Released after the loop, because the loop reads the entries that this call removes.
    m_held.release(lost);
    QList<std::pair<const Task*, bool>> shown;
    shown.reserve(parts.main.size() + held.size());
    for (const Task* task : parts.main)
        shown.append({task, false});
    shown = insertHeldRows(std::move(shown), std::move(held));

    m_main.clear();
    m_mainHeld.clear();
    m_mainIndex.clear();
    QList<ReorderEntry> reorderEntries;
    reorderEntries.reserve(shown.size());
    for (const auto& [task, isHeld] : shown) {
        // The size before the append is the index the task is about to get: 0 for the first, 1 for
        // the second. m_main, m_mainHeld and the reorder entries grow in step, held rows included,
        // so one index fits all three.
        m_mainIndex.insert(task->id, m_main.size());
        reorderEntries.append({task->dueDate, task->sortKey});
        m_main.append(task);
        m_mainHeld.append(isHeld);
    }
    m_reorder = ReorderList(std::move(reorderEntries));
}

TaskRow TasksViewModel::makeRow(const Task& task, const RowInputs& inputs, bool held, bool inMain)
{
    TaskRow row;
    row.id = task.id;
    row.title = task.title;
    // An id without a project in the lookup gives a null pointer, so such a task is labelled like
    // one that has no project.
    const sync::Project* project = task.projectId ? inputs.projects.value(*task.projectId) : nullptr;
    if (project) {
        row.projectId = project->id;
        row.projectName = project->name;
        row.projectColor = project->color;
    } else {
        row.projectName = inputs.personal;
    }
    const sync::DueValue due = sync::normalizeDue(
        sync::DueValue{task.dueDate.value_or(QString()), task.dueTime.value_or(QString()), task.durationMin});
    row.dueDate = due.date;
    row.dueTime = due.time;
    row.durationMin = due.durationMin.value_or(0);
    // Without a date the label stays empty. Otherwise the normalised parts form the cache key,
    // such as 2025-03-04|09:30|45, or 2025-03-04||0 for a date alone.
    if (due.hasDate()) {
        // Most tasks share a handful of dues; formatting each anew would dominate a large list.
        const QString cacheKey = due.date + u'|' + due.time + u'|' + QString::number(row.durationMin);
        auto label = m_dueLabels.constFind(cacheKey);
        if (label == m_dueLabels.constEnd())
            label = m_dueLabels.insert(cacheKey, dueText(due));
        row.dueLabel = *label;
    }
    row.priority = task.priority;
    row.repeats = task.recurrenceRule.has_value();
    row.overdue = isOverdue(task, m_context);
    row.done = !isOpen(task);
    row.leaving = held;
    // The fresh id is empty when no new task is being announced, and then no row is marked.
    row.fresh = !inputs.freshId.isEmpty() && task.id == inputs.freshId;
    // Dragging and the menu need an open task in the main list that is not held. derive() fills
    // the move flags for just these rows, and isDraggableRow() applies the same conditions when a
    // move arrives.
    row.draggable = inMain && !held && isOpen(task);
    row.hasMenu = row.draggable;
    return row;
}

QList<TabRow> TasksViewModel::deriveTabs(const TabCounts& counts) const
{
    QList<TabRow> tabs;
    for (SmartList list : kSmartLists) {
        TabRow tab;
        tab.listKey = smartListKey(list);
        tab.label = listLabel(ListKey{list, {}});
        tab.count = counts.of(list);
        tab.selected = tab.listKey == m_listKey;
        tabs.append(std::move(tab));
    }
    for (const sync::TaskList& list : m_lists) {
        TabRow tab;
        tab.listKey = customListKey(list.id);
        tab.label = list.name;
        tab.listId = list.id;
        // A list without an entry in the counts shows 0.
        tab.count = counts.custom.value(list.id, 0);
        tab.custom = true;
        tab.selected = tab.listKey == m_listKey;
        // moveList() asks the same function for its key, so a direction is offered exactly when a
        // key for it exists.
        tab.canMoveLeft = listMoveKey(m_lists, list.id, ListMove::Left).has_value();
        tab.canMoveRight = listMoveKey(m_lists, list.id, ListMove::Right).has_value();
        tabs.append(std::move(tab));
    }
    return tabs;
}

TasksViewModel::Header TasksViewModel::deriveHeader(const ListKey& key, const TabCounts& counts) const
{
    Header header;
    header.ready = true;
    header.listKey = m_listKey;
    header.listName = listLabel(key);
    header.count = counts.of(key);
    // The done list counts everything it holds, so "open" would misname its number.
    header.countText = text(key.smart == SmartList::Done ? u"tasks.doneCount"_s : u"tasks.openCount"_s,
                            {{u"count"_s, header.count}});
    if (key.isCustom()) {
        header.listId = key.listId;
        header.emptyText = text(u"tasks.customList.empty"_s);
        header.canMoveLeft = listMoveKey(m_lists, key.listId, ListMove::Left).has_value();
        header.canMoveRight = listMoveKey(m_lists, key.listId, ListMove::Right).has_value();
    } else {
        header.emptyText = text(u"tasks.empty."_s + smartListKey(*key.smart));
    }
    // Remembered per list key, and collapsed for a list that has no entry yet.
    header.doneExpanded = m_doneExpanded.value(m_listKey, false);
    return header;
}

// ---------------------------------------------------------------------------------------
// Lookups

const Task* TasksViewModel::findTask(const QString& taskId) const
{
    const auto found = m_taskIndex.constFind(taskId);
    if (found == m_taskIndex.constEnd() || !m_snapshot)
        return nullptr;
    // The position is valid because derive() built the index from the tasks of this snapshot. The
    // pointer lasts as long as m_snapshot stays in place.
    return &m_snapshot->tasks[*found];
}

const sync::TaskList* TasksViewModel::findList(const QString& listId) const
{
    for (const sync::TaskList& list : m_lists)
        if (list.id == listId)
            return &list;
    return nullptr;
}

qsizetype TasksViewModel::mainIndexOf(const QString& taskId) const
{
    // Gives -1 for a task outside the main list; isDraggableRow() and the move methods accept that
    // value and refuse.
    return m_mainIndex.value(taskId, -1);
}

bool TasksViewModel::isDraggableRow(qsizetype index) const
{
    // The bounds are checked first, since m_mainHeld and m_main are indexed right after.
    return index >= 0 && index < m_main.size() && !m_mainHeld[index] && isOpen(*m_main[index]);
}

// ---------------------------------------------------------------------------------------
// Dispatching

std::optional<sync::Mutation> TasksViewModel::run(QStringView action, const QJsonObject& payload)
{
    // The snapshot changes inside the dispatch; the caller derives once afterwards, when
    // its own state (held rows, the shown list) has changed too.
    ++m_deferred;
    // While the count is above zero, derive() just sets m_derivePending. An empty result means the
    // action did not go through, and callers then leave their own state as it was.
    std::optional<sync::Mutation> mutation = tryDispatch(m_actions, action, payload);
    --m_deferred;
    return mutation;
}

void TasksViewModel::showToast(QString text, std::optional<sync::Mutation> mutation, QString freshTaskId)
{
    m_toast.show(std::move(text), std::move(mutation), std::move(freshTaskId));
    emit toastChanged();
}

void TasksViewModel::releaseHeld(const QStringList& taskIds)
{
    m_held.release(taskIds);
}

// ---------------------------------------------------------------------------------------
// Opening and choosing lists

void TasksViewModel::show(const QString& listKey)
{
    show(listKey, std::nullopt);
}

void TasksViewModel::show(const QString& listKey, std::optional<RecentCreation> recent)
{
    // Opening starts afresh: held rows, the toast and the expanded done sections of the last visit
    // are dropped.
    m_held.clear();
    m_matrixHeld.clear();
    m_matrixHeldIn.clear();
    m_toast.close();
    m_doneExpanded.clear();
    // Text that is not a list key falls back to today. A well-formed key of a deleted list passes
    // here and is caught in derive(), where the lists are known.
    m_listKey = parseListKey(listKey) ? listKey : kToday;
    // Shown before derive(), which reads the fresh task id from the toast to mark the new row.
    if (recent)
        m_toast.show(recent->message, std::move(recent->mutation), recent->taskId);
    emit toastChanged();
    derive();
    // Derived first, so the composer starts from the list's date of the current day.
    m_composer.setDefaultDate(defaultDateFor(m_listKey), true);
    m_composer.reset();
}

void TasksViewModel::close()
{
    m_held.clear();
    m_matrixHeld.clear();
    m_matrixHeldIn.clear();
    m_toast.close();
    emit toastChanged();
    derive();
}

void TasksViewModel::switchList(const QString& listKey)
{
    // Leaves deriving to the caller, because derive() itself calls this when the shown list has
    // vanished. The matrix does not depend on the shown list, so its held rows stay.
    m_listKey = listKey;
    // Held rows keep places in the list they were completed in.
    m_held.clear();
    // Until a ready snapshot has set m_context there is no current day to work a default date out
    // from.
    if (const std::optional<ListKey> key = parseListKey(listKey); key && m_context.today.isValid())
        m_composer.setDefaultDate(composerDefaultDate(*key, m_context), true);
}

void TasksViewModel::selectList(const QString& listKey)
{
    const std::optional<ListKey> key = parseListKey(listKey);
    // Choosing the list already shown does nothing, which keeps its held rows and the composer's
    // due.
    if (!key || listKey == m_listKey)
        return;
    if (key->isCustom() && !findList(key->listId))
        return;
    switchList(listKey);
    derive();
}

QString TasksViewModel::defaultDateFor(const QString& listKey) const
{
    const std::optional<ListKey> key = parseListKey(listKey);
    if (!key || !m_context.today.isValid())
        return {};
    return composerDefaultDate(*key, m_context);
}

void TasksViewModel::setDoneExpanded(bool expanded)
{
    if (m_doneExpanded.value(m_listKey, false) == expanded)
        return;
    m_doneExpanded.insert(m_listKey, expanded);
    // The header is updated directly, since expanding changes neither rows nor counts and a full
    // derive() would be wasted work.
    m_header.doneExpanded = expanded;
    emit changed();
}

// ---------------------------------------------------------------------------------------
// Rows

bool TasksViewModel::complete(const QString& taskId)
{
    const Task* task = findTask(taskId);
    if (!task || !isOpen(*task))
        return false;
    // Copied because `task` points into m_snapshot, which derive() replaces.
    const QString title = task->title;
    // Read before the dispatch, while m_main still has the task at its old place. It is -1 for a
    // task completed from outside the main list, such as one in the matrix, and then no row is
    // held there.
    const qsizetype former = mainIndexOf(taskId);
    std::optional<sync::Mutation> mutation = run(u"task.complete", QJsonObject{{kId, taskId}});
    if (!mutation)
        return false;
    if (former >= 0)
        m_held.hold(taskId, former);
    // Works from the quadrants of the last derive(), which run() has kept unchanged. Holding has
    // to precede the derive() below, or the row would vanish at once.
    holdInMatrix(taskId);
    showToast(text(u"tasks.toast.completed"_s, titled(title)), std::move(mutation));
    derive();
    return true;
}

bool TasksViewModel::reopen(const QString& taskId)
{
    const Task* task = findTask(taskId);
    if (!task || isOpen(*task))
        return false;
    const QString title = task->title;
    std::optional<sync::Mutation> mutation = run(u"task.reopen", QJsonObject{{kId, taskId}});
    if (!mutation)
        return false;
    // The task belongs among the open ones again, so its held places in the list and in the matrix
    // are given up before deriving.
    releaseHeld({taskId});
    if (m_matrixHeld.release({taskId}))
        m_matrixHeldIn.remove(taskId);
    showToast(text(u"tasks.toast.reopened"_s, titled(title)), std::move(mutation));
    derive();
    return true;
}

bool TasksViewModel::toggleDone(const QString& taskId)
{
    const Task* task = findTask(taskId);
    if (!task)
        return false;
    return isOpen(*task) ? complete(taskId) : reopen(taskId);
}

bool TasksViewModel::reorder(const QString& taskId, int position)
{
    const qsizetype index = mainIndexOf(taskId);
    if (!isDraggableRow(index))
        return false;
    // `position` is an index in the main list as shown, held rows included. No key means that the
    // move is not possible or changes nothing the list can express, and nothing is dispatched.
    const std::optional<QString> key = m_reorder.keyFor(index, position);
    if (!key)
        return false;
    const QString title = m_main[index]->title;
    std::optional<sync::Mutation> mutation =
        run(u"task.move", QJsonObject{{kId, taskId}, {QLatin1String(sync::field::kSortKey), *key}});
    if (!mutation) {
        // The dispatch may have notified the subscription while deriving was held back, so the
        // view is brought up to date after a failure too.
        derive();
        return false;
    }
    showToast(text(u"tasks.move.reordered"_s, titled(title)), std::move(mutation));
    derive();
    return true;
}

bool TasksViewModel::dropOnRow(const QString& taskId, int rowIndex, bool lowerHalf)
{
    const qsizetype index = mainIndexOf(taskId);
    // Both rows must be draggable, so a drop on a held or completed row is refused, as is a drop
    // on the dragged row itself.
    if (!isDraggableRow(index) || rowIndex == index || !isDraggableRow(rowIndex))
        return false;
    return reorder(taskId, int(dropPosition(index, rowIndex, lowerHalf)));
}

bool TasksViewModel::moveUp(const QString& taskId)
{
    const qsizetype index = mainIndexOf(taskId);
    // Covers the first row, which cannot go higher, as well as -1 for a task that is not in the
    // main list.
    if (index <= 0)
        return false;
    return reorder(taskId, int(index - 1));
}

bool TasksViewModel::moveDown(const QString& taskId)
{
    const qsizetype index = mainIndexOf(taskId);
    if (index < 0)
        return false;
    // The last row asks for a position one past the end; with three rows, index 2 asks for 3. That
    // case is left to reorder() and its key lookup.
    return reorder(taskId, int(index + 1));
}

bool TasksViewModel::canDropOnTab(const QString& taskId, const QString& tabKey) const
{
    const std::optional<ListKey> key = parseListKey(tabKey);
    const Task* task = findTask(taskId);
    // A held row is on its way out of the list, so it takes no further moves until it is let go.
    if (!key || !task || m_held.contains(taskId))
        return false;
    if (key->isCustom() && !findList(key->listId))
        return false;
    // A plan without any change is no valid drop. derive() uses the same test for the entries of
    // the row menu.
    return !planTaskMove(*task, *key, m_context).isNone();
}

bool TasksViewModel::moveTo(const QString& taskId, const QString& targetKey)
{
    if (!canDropOnTab(taskId, targetKey))
        return false;
    // canDropOnTab() has just shown that the key parses and the task exists, so both can be
    // dereferenced.
    const ListKey key = *parseListKey(targetKey);
    const Task& task = *findTask(taskId);
    const QString title = task.title;
    const QString label = listLabel(key);
    // The patch, title and label are taken before the dispatch; `task` refers to the snapshot from
    // before the move.
    const QJsonObject patch = planTaskMove(task, key, m_context).patch();
    std::optional<sync::Mutation> mutation =
        run(u"task.update", QJsonObject{{kId, taskId}, {u"patch"_s, patch}});
    if (!mutation) {
        derive();
        return false;
    }
    showToast(text(u"tasks.move.moved"_s, {{u"title"_s, title}, {u"list"_s, label}}), std::move(mutation));
    derive();
    return true;
}

bool TasksViewModel::reschedule(const QString& taskId, const QString& date, const QString& time,
                                int durationMin)
{
    const Task* task = findTask(taskId);
    if (!task)
        return false;
    // A duration of 0 or less means none, as in the composer. Normalising first lets the commit be
    // planned and the toast be worded from the same due.
    const sync::DueValue edited = sync::normalizeDue(
        sync::DueValue{date, time, durationMin > 0 ? std::optional<int>(durationMin) : std::nullopt});
    const DueCommit commit = planDueCommit(*task, edited);
    // An empty patch means the pick changes nothing, so there is neither a dispatch nor a toast.
    if (commit.patch.isEmpty())
        return false;
    const QJsonObject& patch = commit.patch;
    std::optional<sync::Mutation> mutation =
        run(u"task.update", QJsonObject{{kId, taskId}, {u"patch"_s, patch}});
    if (!mutation) {
        derive();
        return false;
    }
    const QString due = edited.hasDate() ? dueText(edited) : text(u"date.noDate"_s);
    showToast(text(u"tasks.toast.rescheduled"_s) + u" · "_s + due, std::move(mutation));
    derive();
    return true;
}

// ---------------------------------------------------------------------------------------
// Custom lists

bool TasksViewModel::isListName(const QString& name) const
{
    // Counts UTF-16 units after trimming, so a name of blanks alone has length 0. Both limits are
    // included.
    const qsizetype length = name.trimmed().size();
    return length >= sync::limits::kListNameMin && length <= sync::limits::kListNameMax;
}

bool TasksViewModel::createList(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (!isListName(trimmed) || !m_header.ready)
        return false;
    std::optional<sync::Mutation> mutation =
        run(u"list.create",
            QJsonObject{{u"name"_s, trimmed}, {QLatin1String(sync::field::kSortKey), nextListKey(m_lists)}});
    // The id of the new list is needed to switch to it, so a result without one is treated as a
    // failure.
    if (!mutation || mutation->entityIds.isEmpty()) {
        derive();
        return false;
    }
    // Comes before showToast(), which takes the mutation over, and before derive(), which then
    // looks for the new list in the updated snapshot.
    switchList(customListKey(mutation->entityIds.first()));
    showToast(text(u"tasks.customList.toast.created"_s, named(trimmed)), std::move(mutation));
    derive();
    return true;
}

bool TasksViewModel::renameList(const QString& listId, const QString& name)
{
    const sync::TaskList* list = findList(listId);
    const QString trimmed = name.trimmed();
    if (!list || !isListName(trimmed))
        return false;
    // An unchanged name counts as success, so the caller can finish editing, but nothing is
    // dispatched and no toast appears.
    if (trimmed == list->name)
        return true;
    std::optional<sync::Mutation> mutation =
        run(u"list.rename", QJsonObject{{kId, listId}, {u"name"_s, trimmed}});
    if (!mutation) {
        derive();
        return false;
    }
    showToast(text(u"tasks.customList.toast.renamed"_s, named(trimmed)), std::move(mutation));
    derive();
    return true;
}

bool TasksViewModel::moveList(const QString& listId, int direction)
{
    const sync::TaskList* list = findList(listId);
    if (!list)
        return false;
    // A negative direction is left and anything else is right, 0 included.
    const std::optional<QString> key =
        listMoveKey(m_lists, listId, direction < 0 ? ListMove::Left : ListMove::Right);
    if (!key)
        return false;
    // Copied because `list` points into m_lists, which derive() replaces.
    const QString name = list->name;
    std::optional<sync::Mutation> mutation =
        run(u"list.move", QJsonObject{{kId, listId}, {QLatin1String(sync::field::kSortKey), *key}});
    if (!mutation) {
        derive();
        return false;
    }
    showToast(text(u"tasks.customList.toast.moved"_s, named(name)), std::move(mutation));
    derive();
    return true;
}

bool TasksViewModel::moveListLeft(const QString& listId)
{
    return moveList(listId, -1);
}

bool TasksViewModel::moveListRight(const QString& listId)
{
    return moveList(listId, 1);
}

bool TasksViewModel::deleteList(const QString& listId)
{
    const sync::TaskList* list = findList(listId);
    if (!list)
        return false;
    const QString name = list->name;
    std::optional<sync::Mutation> mutation = run(u"list.delete", QJsonObject{{kId, listId}});
    if (!mutation) {
        derive();
        return false;
    }
    // Goes to today whichever list was shown, which also drops the held rows and puts the
    // composer's due back to that list's default.
    switchList(kToday);
    showToast(text(u"tasks.customList.toast.deleted"_s, named(name)), std::move(mutation));
    derive();
    return true;
}

// ---------------------------------------------------------------------------------------
// Composer

bool TasksViewModel::canSubmitComposer(const QString& title) const
{
    return isTaskTitle(title) && m_header.ready && parseListKey(m_listKey).has_value();
}

bool TasksViewModel::submitComposer(const QString& title)
{
    // Also guarantees what follows: the list key parses, and a ready header means that derive()
    // found a snapshot.
    if (!canSubmitComposer(title))
        return false;
    const QString trimmed = title.trimmed();
    const ListKey key = *parseListKey(m_listKey);

    // The payload and the toast both use this one value, so the message names the due that was
    // sent.
    const sync::DueValue due = sync::normalizeDue(m_composer.due());
    const QJsonObject payload = taskCreatePayload(
        NewTask{trimmed, due, m_composer.projectId(), m_composer.priority(), key.listId}, m_snapshot->tasks);

    // Stays empty when no project is chosen or its id is not in the snapshot, and the toast then
    // leaves the project out.
    QString projectName;
    for (const sync::Project& project : m_snapshot->projects)
        if (project.id == m_composer.projectId())
            projectName = project.name;

    std::optional<sync::Mutation> mutation = run(u"task.create", payload);
    if (!mutation || mutation->entityIds.isEmpty()) {
        derive();
        return false;
    }
    QString message = text(u"tasks.toast.created"_s);
    if (due.hasDate())
        message += u" · "_s + dueText(due);
    if (!projectName.isEmpty())
        message += u" · "_s + projectName;
    // Taken out before the mutation is moved into the toast. Passed along as the fresh id, it lets
    // the derive() below mark the new row.
    const QString createdId = mutation->entityIds.first();
    showToast(std::move(message), std::move(mutation), createdId);
    // Reset after a success only, so a failed creation keeps the due, project and priority for
    // another try.
    m_composer.reset();
    derive();
    return true;
}

// ---------------------------------------------------------------------------------------
// Toast and undo

void TasksViewModel::undoToast()
{
    if (!m_toast.canUndo())
        return;
    // A copy, because the toast that owns the mutation is closed before the undo uses it.
    const sync::Mutation mutation = *m_toast.mutation();
    m_toast.close();
    emit toastChanged();
    ++m_deferred;
    const std::optional<sync::Mutation> undone = m_actions.undo(mutation);
    --m_deferred;
    // After a failed undo the rows stay held. The matrix needs no release here, since
    // deriveMatrix() lets go of a held task once it is open again.
    if (undone)
        releaseHeld(mutation.entityIds);
    derive();
}

void TasksViewModel::closeToast()
{
    if (!m_toast.isVisible())
        return;
    m_toast.close();
    emit toastChanged();
    // Closing the toast also ends the fresh mark, so the rows are built again.
    derive();
}

bool TasksViewModel::undoShortcut()
{
    ++m_deferred;
    std::optional<sync::UndoResult> result = m_actions.undoLast();
    --m_deferred;
    if (!result) {
        // With nothing undone the view needs rebuilding only if a notification came in while
        // deriving was held back.
        if (m_derivePending)
            derive();
        return false;
    }
    releaseHeld(result->original.entityIds);
    // The toast gets the mutation of the undo itself, so undoing from this toast brings the change
    // back.
    showToast(text(u"tasks.toast.undone"_s), std::move(result->undo));
    derive();
    return true;
}

} // namespace kelu::tasks

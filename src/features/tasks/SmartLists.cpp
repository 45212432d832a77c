/*
 * Decides which tasks a list shows and in what order. listParts ties it together: isInList picks
 * the smart or the custom test for the key, the matches are split into open and done, and each
 * part is sorted by its own comparison. Due dates are compared as text with the context's day
 * texts, so all of them must share a format whose text order is the date order. Nothing is cached;
 * each call works from the tasks and context it is given.
 */
#include "features/tasks/SmartLists.h"

#include "sync/domain/SortKey.h"

#include <algorithm>

namespace kelu::tasks
{

namespace
{

using sync::Task;

int sign(int value)
{
    // compare() promises only the sign of its result, so it is reduced to -1, 0 or 1.
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int compareText(QStringView a, QStringView b)
{
    return sign(a.compare(b));
}

bool isAutoSource(QStringView source)
{
    return source == u"ai" || source == u"google" || source == u"meeting" || source == u"mail";
}

bool isVisibleTopLevel(const Task& task)
{
    return !task.deletedAt && !task.parentTaskId;
}

// Sorts pointers, then copies once: tasks are large and lists are sorted often.
template <typename Less> QList<Task> sortedCopies(QList<const Task*>& members, Less less)
{
    // std::sort keeps no order among equal elements, so the comparison should settle ties itself.
    std::sort(members.begin(), members.end(), less);
    QList<Task> out;
    out.reserve(members.size());
    for (const Task* task : members)
        out.append(*task);
    return out;
}

} // namespace

// parseListKey compares against these same texts, so both directions stay in step.
QString smartListKey(SmartList list)
{
    switch (list) {
    case SmartList::Today:
        return QStringLiteral("today");
    case SmartList::Week:
        return QStringLiteral("week");
    case SmartList::Later:
        return QStringLiteral("later");
    case SmartList::Auto:
        return QStringLiteral("auto");
    case SmartList::Done:
        return QStringLiteral("done");
    }
    return {};
}

QString customListKey(QStringView listId)
{
    return kCustomListPrefix.toString() + listId.toString();
}

std::optional<ListKey> parseListKey(QStringView key)
{
    for (SmartList list : kSmartLists) {
        if (key == smartListKey(list))
            return ListKey{list, {}};
    }
    // The prefix with nothing after it names no list and is refused.
    if (key.startsWith(kCustomListPrefix) && key.size() > kCustomListPrefix.size())
        return ListKey{std::nullopt, key.mid(kCustomListPrefix.size()).toString()};
    return std::nullopt;
}

bool isInSmartList(const Task& task, SmartList list, const TaskContext& context)
{
    // The owner check belongs to smart lists only; isInCustomList takes a task whoever it belongs
    // to.
    if (!isVisibleTopLevel(task) || !isMine(task, context.userId))
        return false;
    const bool open = isOpen(task);
    switch (list) {
    // With today the 11th and the week ending on the 15th, an open task due on the 10th or 11th is
    // in Today, one due on the 14th in Week, and one due on the 16th or without a date in Later.
    // Done tasks count for Today by their completion, not their due date.
    case SmartList::Today:
        if (open)
            return task.dueDate && *task.dueDate <= context.todayText;
        return task.completedAt && isOnToday(*task.completedAt, context);
    case SmartList::Week:
        return open && task.dueDate && *task.dueDate > context.todayText &&
               *task.dueDate <= context.weekEndText;
    case SmartList::Later:
        return open && (!task.dueDate || *task.dueDate > context.weekEndText);
    case SmartList::Auto:
        // Goes by source alone, so such a task also appears in Today, Week or Later.
        return open && isAutoSource(task.source);
    case SmartList::Done:
        return !open;
    }
    return false;
}

bool isInCustomList(const Task& task, QStringView listId)
{
    return isVisibleTopLevel(task) && task.listId && *task.listId == listId;
}

bool isInList(const Task& task, const ListKey& key, const TaskContext& context)
{
    return key.smart ? isInSmartList(task, *key.smart, context) : isInCustomList(task, key.listId);
}

// Open tasks come before done ones, dated before undated, then earlier dates first; the sort key
// decides the rest, with the ids passed along.
int compareTasks(const Task& a, const Task& b)
{
    const bool openA = isOpen(a);
    if (openA != isOpen(b))
        return openA ? -1 : 1;
    if (a.dueDate.has_value() != b.dueDate.has_value())
        return a.dueDate ? -1 : 1;
    // Past the check above, both tasks have a due date or neither has, so testing one is enough.
    if (a.dueDate) {
        if (const int byDue = compareText(*a.dueDate, *b.dueDate))
            return byDue;
    }
    return sync::compareSortKeys(a.sortKey, a.id, b.sortKey, b.id);
}

int compareDoneTasks(const Task& a, const Task& b)
{
    const QStringView completedA = a.completedAt ? QStringView(*a.completedAt) : QStringView();
    const QStringView completedB = b.completedAt ? QStringView(*b.completedAt) : QStringView();
    // The arguments are swapped to put the latest completion first. A missing completion time
    // counts as empty text, the smallest value, and so comes last.
    if (const int byCompletion = compareText(completedB, completedA))
        return byCompletion;
    return compareText(a.id, b.id);
}

// Due dates play no part here, unlike in compareTasks: after open before done, only the sort key
// counts.
int compareSubtasks(const Task& a, const Task& b)
{
    const bool openA = isOpen(a);
    if (openA != isOpen(b))
        return openA ? -1 : 1;
    return sync::compareSortKeys(a.sortKey, a.id, b.sortKey, b.id);
}

// The parts hold pointers into `tasks`, so they are valid only while that list lives and stays
// unchanged.
ListParts listParts(const QList<Task>& tasks, const ListKey& key, const TaskContext& context)
{
    ListParts parts;
    // A key with neither a smart list nor an id shows nothing; without this, tasks with an empty
    // list id would match it.
    if (key.isCustom() && key.listId.isEmpty())
        return parts;
    for (const Task& task : tasks) {
        if (isInList(task, key, context))
            (isOpen(task) ? parts.main : parts.done).append(&task);
    }
    std::sort(parts.main.begin(), parts.main.end(),
              [](const Task* a, const Task* b) { return compareTasks(*a, *b) < 0; });
    std::sort(parts.done.begin(), parts.done.end(),
              [](const Task* a, const Task* b) { return compareDoneTasks(*a, *b) < 0; });
    // The done list has no done section: everything it holds is its main part.
    if (key.smart == SmartList::Done) {
        // No open task passes the Done test, so the main part is empty until now and the
        // completion order carries over intact.
        parts.main.append(parts.done);
        parts.done.clear();
    }
    return parts;
}

// Returns copies, so unlike listParts the result does not depend on `tasks` staying alive. Deleted
// subtasks are left out, done ones stay.
QList<Task> subtasksOf(const QList<Task>& tasks, QStringView parentId)
{
    QList<const Task*> members;
    for (const Task& task : tasks) {
        if (!task.deletedAt && task.parentTaskId && *task.parentTaskId == parentId)
            members.append(&task);
    }
    return sortedCopies(members, [](const Task* a, const Task* b) { return compareSubtasks(*a, *b) < 0; });
}

QString nextTaskAppendKey(const QList<Task>& tasks)
{
    // The whole list goes in, subtasks and deleted tasks included, not just the tasks of one list.
    return sync::nextAppendKey(tasks, &Task::sortKey);
}

QString nextListKey(const QList<sync::TaskList>& lists)
{
    return sync::nextAppendKey(lists, &sync::TaskList::sortKey);
}

} // namespace kelu::tasks

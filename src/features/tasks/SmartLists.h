#pragma once

#include "features/tasks/TaskContext.h"
#include "sync/domain/Records.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace kelu::tasks
{

// The five smart lists, always shown in this order.
enum class SmartList { Today, Week, Later, Auto, Done };

inline constexpr std::array<SmartList, 5> kSmartLists = {SmartList::Today, SmartList::Week, SmartList::Later,
                                                         SmartList::Auto, SmartList::Done};

// "today", "week", "later", "auto", "done": the list key, also the last part of the name's
// locale key under `tasks.list`.
QString smartListKey(SmartList list);

// Custom lists are keyed "list:" followed by the list's id.
inline constexpr QStringView kCustomListPrefix = u"list:";
QString customListKey(QStringView listId);

// A parsed list key: a smart list, or the id of a custom list.
struct ListKey {
    std::optional<SmartList> smart;
    QString listId; // set for a custom list

    bool isCustom() const { return !smart; }
};
// Nothing for any other text, including "list:" without an id.
std::optional<ListKey> parseListKey(QStringView key);

// Smart lists show the user's own top-level, not deleted tasks.
bool isInSmartList(const sync::Task& task, SmartList list, const TaskContext& context);
// A custom list shows every top-level, not deleted task filed in it, whoever owns it.
bool isInCustomList(const sync::Task& task, QStringView listId);
bool isInList(const sync::Task& task, const ListKey& key, const TaskContext& context);

// Task order within a list: open before done, then due date (undated last), then sort key,
// then id. Answers <0, 0 or >0.
int compareTasks(const sync::Task& a, const sync::Task& b);
// Order of done tasks: latest `completed_at` first (a missing one counts as the empty
// text), then id.
int compareDoneTasks(const sync::Task& a, const sync::Task& b);
// Order of a task's subtasks: open before done, then sort key, then id.
int compareSubtasks(const sync::Task& a, const sync::Task& b);

// The members of a list as it shows them, in two parts, each in its order. The tasks are
// those of the collection the parts were taken from, which must outlive them: a view takes
// the parts of every snapshot, and copying thousands of tasks each time would cost more
// than the rest.
struct ListParts {
    QList<const sync::Task*> main; // open members by compareTasks; every member for `done`
    QList<const sync::Task*> done; // done members by compareDoneTasks; always empty for `done`
};

// The members of `key` among `tasks`, split; both parts empty for a custom key without an id.
ListParts listParts(const QList<sync::Task>& tasks, const ListKey& key, const TaskContext& context);

// The subtasks of `parentId` that are not deleted, in subtask order.
QList<sync::Task> subtasksOf(const QList<sync::Task>& tasks, QStringView parentId);

// The sort key of a new task placed after every other (subtasks included).
QString nextTaskAppendKey(const QList<sync::Task>& tasks);
// The sort key of a new custom list placed after every other.
QString nextListKey(const QList<sync::TaskList>& lists);

} // namespace kelu::tasks

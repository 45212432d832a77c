#pragma once

// The rules of the tasks view that need no state: the counts on the tabs, where "move to"
// puts a task, and the date the composer starts with. Which members of the shown list go
// into its main part and which into its done section is listParts (SmartLists.h).

#include "features/tasks/SmartLists.h"
#include "features/tasks/TaskContext.h"
#include "sync/domain/Records.h"

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>

namespace kelu::tasks
{

// The number on each tab: open members, except for `done`, which counts all of its members.
struct TabCounts {
    std::array<int, kSmartLists.size()> smart{};
    QHash<QString, int> custom; // by list id; lists without open tasks are absent

    int of(SmartList list) const { return smart[static_cast<std::size_t>(list)]; }
    int of(const ListKey& key) const;
};
// One pass over every task, so the tab row costs the same however many lists there are.
TabCounts countTabs(const QList<sync::Task>& tasks, const TaskContext& context);

// The date `week` moves a task to: the Friday of this week, or its Sunday on a weekend.
QDate weekTargetDate(QDate today);

// Whether a task can be moved to another list at all: open and not a subtask.
bool isMovable(const sync::Task& task);

// What moving a task to another list changes.
struct TaskMove {
    enum class Kind {
        None,      // not offered: nothing would change, the target takes no tasks, or the
                   // task cannot move
        List,      // `list_id` becomes `value`
        Date,      // `due_date` becomes `value`; the time of day stays
        ClearDate, // `due_date` and `due_time` become null
    };
    Kind kind = Kind::None;
    QString value;

    bool isNone() const { return kind == Kind::None; }
    // The `task.update` patch; empty for None.
    QJsonObject patch() const;
};

// Where moving `task` to `target` puts it. A custom target is not checked for existence
// here. Cheap enough to ask for every row and every target of a menu.
TaskMove planTaskMove(const sync::Task& task, const ListKey& target, const TaskContext& context);

// The date the composer starts with in a list: today in `today`, the week target in `week`,
// none (an empty text) elsewhere. Answers `YYYY-MM-DD`.
QString composerDefaultDate(const ListKey& key, const TaskContext& context);

} // namespace kelu::tasks

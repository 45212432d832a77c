/*
 * Stateless rules that turn tasks and a list key into tab counts, a move plan or a starting date.
 * A move is planned first as a small value, and its patch then names just the fields that change.
 * Both the week move and the composer's date go through the same target date, and "today" comes
 * from the context passed in.
 */
#include "features/tasks/TasksViewRules.h"

#include <QJsonValue>

namespace kelu::tasks
{

using sync::Task;

int TabCounts::of(const ListKey& key) const
{
    if (key.smart)
        return of(*key.smart);
    return custom.value(key.listId, 0);
}

TabCounts countTabs(const QList<Task>& tasks, const TaskContext& context)
{
    TabCounts counts;
    for (const Task& task : tasks) {
        const bool open = isOpen(task);
        // The index here must match the enum's numeric value, since TabCounts::of looks counts up
        // by that value. One task can raise several counts.
        for (std::size_t i = 0; i < kSmartLists.size(); ++i) {
            const SmartList list = kSmartLists[i];
            if ((open || list == SmartList::Done) && isInSmartList(task, list, context))
                ++counts.smart[i];
        }
        if (open && task.listId && isInCustomList(task, *task.listId))
            ++counts.custom[*task.listId];
    }
    return counts;
}

QDate weekTargetDate(QDate today)
{
    const int weekday = today.dayOfWeek();
    // Wednesday (3) adds 5 - 3 = 2 days; Saturday (6) adds 7 - 6 = 1, and Sunday adds 0.
    return today.addDays(weekday >= Qt::Saturday ? Qt::Sunday - weekday : Qt::Friday - weekday);
}

bool isMovable(const Task& task)
{
    return isOpen(task) && !task.parentTaskId;
}

QJsonObject TaskMove::patch() const
{
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::List:
        return QJsonObject{{QLatin1String(sync::field::kListId), value}};
    case Kind::Date:
        return QJsonObject{{QLatin1String(sync::field::kDueDate), value}};
    case Kind::ClearDate:
        // Explicit nulls keep both keys in the patch; the time goes too, so none is left without a
        // date.
        return QJsonObject{{QLatin1String(sync::field::kDueDate), QJsonValue()},
                           {QLatin1String(sync::field::kDueTime), QJsonValue()}};
    }
    return {};
}

TaskMove planTaskMove(const Task& task, const ListKey& target, const TaskContext& context)
{
    if (!isMovable(task))
        return {};
    if (target.isCustom()) {
        if (target.listId.isEmpty() || task.listId == target.listId)
            return {};
        return {TaskMove::Kind::List, target.listId};
    }
    switch (*target.smart) {
    case SmartList::Today:
        if (task.dueDate == context.todayText)
            return {};
        return {TaskMove::Kind::Date, context.todayText};
    case SmartList::Week: {
        QString date = dateText(weekTargetDate(context.today));
        // On Friday and Sunday the target is today itself, which is not the rest of the week.
        if (date <= context.todayText || task.dueDate == date)
            return {};
        return {TaskMove::Kind::Date, std::move(date)};
    }
    case SmartList::Later:
        if (!task.dueDate)
            return {};
        return {TaskMove::Kind::ClearDate, {}};
    case SmartList::Auto:
    case SmartList::Done:
        return {};
    }
    return {};
}

QString composerDefaultDate(const ListKey& key, const TaskContext& context)
{
    if (key.smart == SmartList::Today)
        return context.todayText;
    // Unlike a move, this accepts today itself on Friday and Sunday.
    if (key.smart == SmartList::Week)
        return dateText(weekTargetDate(context.today));
    return {};
}

} // namespace kelu::tasks

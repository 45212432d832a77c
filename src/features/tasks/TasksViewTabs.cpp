/*
 * Serves the tab row to QML: data() hands out one TabRow field for each role, and roleNames()
 * gives those roles their QML names. update() passes a complete new list to the keyed base model
 * and then reports a changed number of rows.
 */
#include "features/tasks/TasksViewTabs.h"

namespace kelu::tasks
{

TasksViewTabs::TasksViewTabs(QObject* parent) : KeyedListModel<TabRow>(parent) {}

QVariant TasksViewTabs::data(const QModelIndex& index, int role) const
{
    const TabRow* tab = rowAt(index);
    if (!tab)
        return {};
    switch (role) {
    case ListKeyRole:
        return tab->listKey;
    case Qt::DisplayRole:
    case LabelRole:
        return tab->label;
    case ListIdRole:
        return tab->listId;
    case CountRole:
        return tab->count;
    case CustomRole:
        return tab->custom;
    case SelectedRole:
        return tab->selected;
    case CanMoveLeftRole:
        return tab->canMoveLeft;
    case CanMoveRightRole:
        return tab->canMoveRight;
    }
    return {};
}

QHash<int, QByteArray> TasksViewTabs::roleNames() const
{
    // CountRole goes out as "taskCount", which keeps a tab's number of tasks apart from the
    // model's own count property, the number of tabs.
    return {
        {ListKeyRole, "listKey"},         {LabelRole, "label"},
        {ListIdRole, "listId"},           {CountRole, "taskCount"},
        {CustomRole, "custom"},           {SelectedRole, "selected"},
        {CanMoveLeftRole, "canMoveLeft"}, {CanMoveRightRole, "canMoveRight"},
    };
}

void TasksViewTabs::update(QList<TabRow> tabs)
{
    // Taken before the rows are replaced, so that swapping seven tabs for seven others emits no
    // countChanged().
    const int before = count();
    replaceRows(std::move(tabs));
    if (count() != before)
        emit countChanged();
}

} // namespace kelu::tasks

/*
 * Answers views' questions about task rows by mapping each role to a field of the row, or to a
 * value derived from it. New data enters through update(), which stores the menu targets and lets
 * the base class work out the row changes and their signals. The targets are shared by the whole
 * model, while each row holds only its flags for them, and data() joins the two when asked.
 */
#include "features/tasks/TaskRowsModel.h"

#include <QVariantList>
#include <QVariantMap>

namespace kelu::tasks
{

TaskRowsModel::TaskRowsModel(QObject* parent) : KeyedListModel<TaskRow>(parent) {}

QVariant TaskRowsModel::data(const QModelIndex& index, int role) const
{
    // An invalid or out-of-range index gives no row and so an empty QVariant.
    const TaskRow* row = rowAt(index);
    if (!row)
        return {};
    switch (role) {
    case IdRole:
        return row->id;
    case Qt::DisplayRole:
    case TitleRole:
        return row->title;
    case ProjectIdRole:
        return row->projectId;
    case ProjectNameRole:
        return row->projectName;
    case ProjectColorRole:
        return row->projectColor;
    case HasProjectRole:
        return !row->projectId.isEmpty();
    case DueDateRole:
        return row->dueDate;
    case DueTimeRole:
        return row->dueTime;
    case DurationMinRole:
        return row->durationMin;
    case DueLabelRole:
        return row->dueLabel;
    case HasDateRole:
        return !row->dueDate.isEmpty();
    case PriorityRole:
        return row->priority;
    case RepeatsRole:
        return row->repeats;
    case OverdueRole:
        return row->overdue;
    case DoneRole:
        return row->done;
    case LeavingRole:
        return row->leaving;
    case FreshRole:
        return row->fresh;
    case DraggableRole:
        return row->draggable;
    case HasMenuRole:
        return row->hasMenu;
    case CanMoveUpRole:
        return row->canMoveUp;
    case CanMoveDownRole:
        return row->canMoveDown;
    case MoveTargetsRole: {
        // Made on demand: only a menu being opened reads it.
        QVariantList targets;
        // A row without a menu answers an empty list, not an invalid value.
        if (!row->hasMenu)
            return targets;
        // Flags are matched to targets by position. A missing flag reads as false: with three
        // targets and two flags, the third entry is disabled.
        for (qsizetype i = 0; i < m_targets.size(); ++i) {
            targets.append(QVariantMap{
                {QStringLiteral("key"), m_targets[i].key},
                {QStringLiteral("label"), m_targets[i].label},
                {QStringLiteral("enabled"), row->moveTargetsEnabled.value(i, false)},
            });
        }
        return targets;
    }
    }
    return {};
}

// The base class's default names are not merged in, so the title is reached by name as "title";
// Qt::DisplayRole is answered in data() but has no name here.
QHash<int, QByteArray> TaskRowsModel::roleNames() const
{
    return {
        {IdRole, "taskId"},
        {TitleRole, "title"},
        {ProjectIdRole, "projectId"},
        {ProjectNameRole, "projectName"},
        {ProjectColorRole, "projectColor"},
        {HasProjectRole, "hasProject"},
        {DueDateRole, "dueDate"},
        {DueTimeRole, "dueTime"},
        {DurationMinRole, "durationMin"},
        {DueLabelRole, "dueLabel"},
        {HasDateRole, "hasDate"},
        {PriorityRole, "priority"},
        {RepeatsRole, "repeats"},
        {OverdueRole, "overdue"},
        {DoneRole, "done"},
        {LeavingRole, "leaving"},
        {FreshRole, "fresh"},
        {DraggableRole, "draggable"},
        {HasMenuRole, "hasMenu"},
        {CanMoveUpRole, "canMoveUp"},
        {CanMoveDownRole, "canMoveDown"},
        {MoveTargetsRole, "moveTargets"},
    };
}

int TaskRowsModel::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return int(i);
    return -1;
}

void TaskRowsModel::update(QList<TaskRow> rows, QList<MoveTarget> targets)
{
    // The old count and the comparison of targets must be taken before anything is replaced.
    const int before = count();
    const bool targetsChanged = targets != m_targets;
    // Set before the rows change, because views may read MoveTargetsRole while replaceRows() emits
    // its signals and would otherwise pair new flags with old targets.
    m_targets = std::move(targets);
    replaceRows(std::move(rows));
    // A renamed or added list changes every menu, though no row changed.
    if (targetsChanged && !m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {MoveTargetsRole});
    // Comes last, when rows and targets are both current. Swapping one row for another leaves the
    // count equal and emits nothing here.
    if (count() != before)
        emit countChanged();
}

} // namespace kelu::tasks

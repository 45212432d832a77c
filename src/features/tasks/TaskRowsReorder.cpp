#include "features/tasks/TaskRowsReorder.h"

#include "sync/domain/SortKey.h"

#include <algorithm>

namespace kelu::tasks
{

ReorderList::ReorderList(QList<ReorderEntry> entries) : m_entries(std::move(entries))
{
    QHash<QString, int> groups;
    std::optional<int> undated;
    m_groupOf.reserve(m_entries.size());
    m_placeInGroup.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const std::optional<QString>& due = m_entries[i].dueDate;
        int group;
        if (!due) {
            if (!undated) {
                undated = int(m_rows.size());
                m_rows.append(QList<qsizetype>());
            }
            group = *undated;
        } else {
            const auto found = groups.constFind(*due);
            if (found != groups.constEnd()) {
                group = *found;
            } else {
                group = int(m_rows.size());
                groups.insert(*due, group);
                m_rows.append(QList<qsizetype>());
            }
        }
        m_groupOf.append(group);
        m_placeInGroup.append(int(m_rows[group].size()));
        m_rows[group].append(i);
    }
}

std::optional<QString> ReorderList::keyFor(qsizetype from, qsizetype position) const
{
    const qsizetype count = m_entries.size();
    if (from < 0 || from >= count || count < 2)
        return std::nullopt;
    // Positions are places between the other rows: 0 before all of them, count - 1 after all.
    position = std::clamp<qsizetype>(position, 0, count - 1);

    const QList<qsizetype>& group = m_rows[m_groupOf[from]];
    const qsizetype place = m_placeInGroup[from];
    // The first `position` rows of the list without the moved one are the rows before
    // `position` when it lies before the moved row, else the rows up to and including
    // `position` in the full list, less the moved row itself.
    const qsizetype end = position < from ? position : position + 1;
    qsizetype landing = std::lower_bound(group.begin(), group.end(), end) - group.begin();
    if (position >= from)
        --landing;
    if (landing == place)
        return std::nullopt;

    return sync::keyForMove(group.size(), place, landing,
                            [&](qsizetype i) { return m_entries[group[i]].sortKey; });
}

qsizetype dropPosition(qsizetype draggedIndex, qsizetype rowIndex, bool lowerHalf)
{
    qsizetype position = rowIndex;
    if (draggedIndex < rowIndex)
        --position;
    if (lowerHalf)
        ++position;
    return position;
}

} // namespace kelu::tasks

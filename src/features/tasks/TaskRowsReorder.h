#pragma once

// Reordering a task inside the shown list. The list is ordered by due date first, so a task
// only changes places among the tasks sharing its due date (no date counting as one date);
// its new key lies between the two of those it lands between.

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace kelu::tasks
{

// What reordering needs of one shown row.
struct ReorderEntry {
    std::optional<QString> dueDate;
    QString sortKey;
};

// The main list as shown (held rows included), prepared once so that each question about
// it costs a lookup in its due-date group rather than a walk over the whole list.
class ReorderList
{
public:
    explicit ReorderList(QList<ReorderEntry> entries = {});

    qsizetype size() const { return m_entries.size(); }

    // The key for the row at `from` placed at `position`, an index into the list without
    // that row (clamped to it). Nothing when the row would keep its place among its date,
    // when the neighbours it lands between are not strictly ordered, or when no key fits.
    std::optional<QString> keyFor(qsizetype from, qsizetype position) const;

    // "Nach oben" and "Nach unten" of the row at `index`.
    bool canMoveUp(qsizetype index) const { return index > 0 && keyFor(index, index - 1).has_value(); }
    bool canMoveDown(qsizetype index) const { return keyFor(index, index + 1).has_value(); }

private:
    QList<ReorderEntry> m_entries;
    QList<int> m_groupOf;           // group of each row
    QList<int> m_placeInGroup;      // index of each row within its group
    QList<QList<qsizetype>> m_rows; // rows of each group, ascending
};

// The position (an index into the list without the dragged row) of a drop onto the row at
// `rowIndex`: before it, or after it when the pointer is in its lower half.
qsizetype dropPosition(qsizetype draggedIndex, qsizetype rowIndex, bool lowerHalf);

} // namespace kelu::tasks

#pragma once

// Rows that stay in place for a moment after their task was completed, so the list does not
// jump under the pointer: they show ticked and leaving, then go where the rules put them.

#include "core/Scheduler.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <utility>

namespace kelu::tasks
{

// How long a completed row keeps its place.
inline constexpr qint64 kHeldRowMs = 700;

// Puts held rows back into a freshly computed list at their former indexes, in ascending
// order of those indexes, each clamped to the length the list has at that moment.
template <typename Row> QList<Row> insertHeldRows(QList<Row> rows, QList<std::pair<qsizetype, Row>> held)
{
    std::stable_sort(held.begin(), held.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [index, row] : held)
        rows.insert(std::clamp<qsizetype>(index, 0, rows.size()), std::move(row));
    return rows;
}

// The held rows of the shown list: each task's former index and its release timer.
class HeldRows
{
public:
    struct Entry {
        QString taskId;
        qsizetype formerIndex = 0;
    };

    // `released` is called after a timer let a row go (not for the explicit releases below).
    HeldRows(core::Scheduler& scheduler, std::function<void()> released);

    // Holds the task's row at `formerIndex` for kHeldRowMs; holding it again restarts that.
    void hold(const QString& taskId, qsizetype formerIndex);
    // Answers whether any of them was held.
    bool release(const QStringList& taskIds);
    void clear();

    bool contains(const QString& taskId) const { return m_entries.contains(taskId); }
    bool isEmpty() const { return m_entries.isEmpty(); }
    // In ascending order of former index.
    QList<Entry> entries() const;

private:
    struct Held {
        qsizetype formerIndex = 0;
        core::TimerHandle timer;
    };

    core::Scheduler& m_scheduler;
    std::function<void()> m_released;
    QHash<QString, std::shared_ptr<Held>> m_entries;
};

} // namespace kelu::tasks

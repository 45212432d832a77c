#pragma once

// A list model whose rows carry their own identity (`key()`), brought up to date from a
// freshly derived list by the smallest set of removals, moves and insertions, so that views
// keep their items (and a drag in progress) while rows arriving by sync reorder in place.

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>

namespace kelu::tasks
{

template <typename Row> class KeyedListModel : public QAbstractListModel
{
public:
    // Beyond this many rows to insert or move, one reset is cheaper for every view than a
    // signal per row (switching lists, the first load).
    static constexpr qsizetype kMaxSteps = 64;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    const QList<Row>& rows() const { return m_rows; }

    // Keys must be unique within `next`.
    void replaceRows(QList<Row> next)
    {
        QHash<QString, qsizetype> nextIndex;
        nextIndex.reserve(next.size());
        for (qsizetype i = 0; i < next.size(); ++i)
            nextIndex.insert(next[i].key(), i);
        if (nextIndex.size() != next.size()) {
            reset(std::move(next));
            return;
        }
        removeMissing(nextIndex);
        if (next.isEmpty())
            return;

        const QList<bool> stable = keptInPlace(nextIndex, next.size());
        const qsizetype steps = std::count(stable.begin(), stable.end(), false);
        if (m_rows.isEmpty() || steps > kMaxSteps) {
            reset(std::move(next));
            return;
        }
        // Each row that is new or out of order goes right after its predecessor; taking
        // them in their new order leaves every row after its predecessor in the end.
        for (qsizetype t = 0; t < next.size(); ++t) {
            if (stable[t])
                continue;
            const qsizetype target = t == 0 ? 0 : positionOf(next[t - 1].key()) + 1;
            const qsizetype current = positionOf(next[t].key());
            if (current < 0) {
                beginInsertRows({}, int(target), int(target));
                m_rows.insert(target, next[t]);
                endInsertRows();
            } else if (current != target) {
                beginMoveRows({}, int(current), int(current), {}, int(target));
                m_rows.move(current, current < target ? target - 1 : target);
                endMoveRows();
            }
        }
        updateChanged(next);
    }

protected:
    const Row* rowAt(const QModelIndex& index) const
    {
        if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= m_rows.size())
            return nullptr;
        return &m_rows[index.row()];
    }

    QList<Row> m_rows;

private:
    void reset(QList<Row> next)
    {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
    }

    void removeMissing(const QHash<QString, qsizetype>& nextIndex)
    {
        for (qsizetype last = m_rows.size() - 1; last >= 0; --last) {
            if (nextIndex.contains(m_rows[last].key()))
                continue;
            qsizetype first = last;
            while (first > 0 && !nextIndex.contains(m_rows[first - 1].key()))
                --first;
            beginRemoveRows({}, int(first), int(last));
            m_rows.remove(first, last - first + 1);
            endRemoveRows();
            last = first;
        }
    }

    // Per new index: whether that row is present and part of the longest run of present
    // rows already in the new order (those never need to move).
    QList<bool> keptInPlace(const QHash<QString, qsizetype>& nextIndex, qsizetype nextSize) const
    {
        QList<qsizetype> order;
        order.reserve(m_rows.size());
        for (const Row& row : m_rows)
            order.append(nextIndex.value(row.key()));
        QList<qsizetype> tails; // positions in `order` ending the best run of each length
        QList<qsizetype> previous(order.size(), -1);
        for (qsizetype i = 0; i < order.size(); ++i) {
            const auto at =
                std::lower_bound(tails.begin(), tails.end(), order[i],
                                 [&order](qsizetype tail, qsizetype value) { return order[tail] < value; });
            const qsizetype length = at - tails.begin();
            if (length > 0)
                previous[i] = tails[length - 1];
            if (at == tails.end())
                tails.append(i);
            else
                *at = i;
        }
        QList<bool> stable(nextSize, false);
        for (qsizetype i = tails.isEmpty() ? -1 : tails.back(); i >= 0; i = previous[i])
            stable[order[i]] = true;
        return stable;
    }

    qsizetype positionOf(const QString& key) const
    {
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].key() == key)
                return i;
        return -1;
    }

    void updateChanged(const QList<Row>& next)
    {
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (m_rows[i] == next[i])
                continue;
            qsizetype last = i;
            m_rows[i] = next[i];
            while (last + 1 < next.size() && !(m_rows[last + 1] == next[last + 1])) {
                ++last;
                m_rows[last] = next[last];
            }
            emit dataChanged(index(int(i)), index(int(last)));
            i = last;
        }
    }
};

} // namespace kelu::tasks

#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>

namespace kelu::tasks
{

// A read-only list model over plain rows for QML repeaters. `Row` provides
// `static QHash<int, QByteArray> roles()`, `QVariant value(int role) const` and `==`.
// A new list of the same length only reports the rows that differ, so delegates (and the
// keyboard focus inside them) survive a change of state; another length resets the model.
template <typename Row> class RowsModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    const QList<Row>& rows() const { return m_rows; }

    void setRows(QList<Row> rows)
    {
        if (rows.size() != m_rows.size()) {
            beginResetModel();
            m_rows = std::move(rows);
            endResetModel();
            return;
        }
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i] == m_rows[i])
                continue;
            m_rows[i] = std::move(rows[i]);
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        return m_rows[index.row()].value(role);
    }

    QHash<int, QByteArray> roleNames() const override { return Row::roles(); }

private:
    QList<Row> m_rows;
};

} // namespace kelu::tasks

#pragma once

// The tab row: the five smart lists, then the custom lists in list order, each with its count.

#include "features/tasks/TaskRowsListModel.h"

#include <QString>

namespace kelu::tasks
{

struct TabRow {
    QString listKey;
    QString label;
    QString listId; // custom lists only
    int count = 0;
    bool custom = false;
    bool selected = false;
    bool canMoveLeft = false; // custom lists only
    bool canMoveRight = false;

    const QString& key() const { return listKey; }
    friend bool operator==(const TabRow&, const TabRow&) = default;
};

class TasksViewTabs : public KeyedListModel<TabRow>
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ListKeyRole = Qt::UserRole + 1,
        LabelRole,
        ListIdRole,
        CountRole,
        CustomRole,
        SelectedRole,
        CanMoveLeftRole,
        CanMoveRightRole,
    };
    Q_ENUM(Role)

    explicit TasksViewTabs(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    void update(QList<TabRow> tabs);

signals:
    void countChanged();
};

} // namespace kelu::tasks

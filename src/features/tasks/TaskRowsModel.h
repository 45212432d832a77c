#pragma once

// The rows of one part of the shown list (its main part or its done section), each with
// everything its line shows, worked out once per change of the data rather than per read.

#include "features/tasks/TaskRowsListModel.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace kelu::tasks
{

// One task line.
struct TaskRow {
    QString id;
    QString title;
    QString projectId;    // empty without a project
    QString projectName;  // the project's name, or the text for a personal task
    QString projectColor; // empty without a project
    QString dueDate;      // YYYY-MM-DD, or empty
    QString dueTime;      // HH:MM, or empty
    int durationMin = 0;  // 0 without a duration
    QString dueLabel;     // empty without a date
    int priority = 0;
    bool repeats = false;
    bool overdue = false;
    bool done = false;
    bool leaving = false; // completed a moment ago and still held in place
    bool fresh = false;   // created by the composer while its toast lasts
    bool draggable = false;
    bool hasMenu = false;
    bool canMoveUp = false;
    bool canMoveDown = false;
    QList<bool> moveTargetsEnabled; // parallel to the model's move targets

    const QString& key() const { return id; }
    friend bool operator==(const TaskRow&, const TaskRow&) = default;
};

// An entry of the row menu's "move to" part.
struct MoveTarget {
    QString key; // a list key
    QString label;

    friend bool operator==(const MoveTarget&, const MoveTarget&) = default;
};

class TaskRowsModel : public KeyedListModel<TaskRow>
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        ProjectIdRole,
        ProjectNameRole,
        ProjectColorRole,
        HasProjectRole,
        DueDateRole,
        DueTimeRole,
        DurationMinRole,
        DueLabelRole,
        HasDateRole,
        PriorityRole,
        RepeatsRole,
        OverdueRole,
        DoneRole,
        LeavingRole,
        FreshRole,
        DraggableRole,
        HasMenuRole,
        CanMoveUpRole,
        CanMoveDownRole,
        MoveTargetsRole,
    };
    Q_ENUM(Role)

    explicit TaskRowsModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    // The index of a task's row, or -1.
    Q_INVOKABLE int indexOf(const QString& id) const;

    // Rows and the targets their menus offer, replaced together.
    void update(QList<TaskRow> rows, QList<MoveTarget> targets);

signals:
    void countChanged();

private:
    QList<MoveTarget> m_targets;
};

} // namespace kelu::tasks

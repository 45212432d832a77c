// The tasks view's matrix: the user's open tasks in four quadrants by urgency and importance,
// moved between them by changing due date and priority.

#include "features/tasks/TaskDetailRules.h"
#include "features/tasks/TasksViewModel.h"

namespace kelu::tasks
{

using namespace Qt::StringLiterals;
using sync::Task;

void TasksViewModel::setMatrixChosen(bool chosen)
{
    if (chosen == m_matrixChosen)
        return;
    m_matrixChosen = chosen;
    // The held rows and their quadrants describe the same tasks, so they are cleared together.
    if (!chosen) {
        m_matrixHeld.clear();
        m_matrixHeldIn.clear();
    }
    // Emitted here as well because derive() signals a change of the quadrants alone, and the
    // choice itself has changed in any case.
    emit matrixChanged();
    derive();
}

// Records where a just completed task stood, from the quadrants of the last derive(). It must
// therefore run before the next derive(), which rebuilds m_matrixShown. A task that is in no
// quadrant is not held.
void TasksViewModel::holdInMatrix(const QString& taskId)
{
    if (!m_matrixChosen)
        return;
    for (int q = 0; q < int(m_matrixShown.size()); ++q) {
        if (const qsizetype index = m_matrixShown[std::size_t(q)].indexOf(taskId); index >= 0) {
            m_matrixHeld.hold(taskId, index);
            m_matrixHeldIn.insert(taskId, q);
            return;
        }
    }
}

void TasksViewModel::deriveMatrix(const RowInputs& inputs)
{
    QVariantList matrix;
    m_matrixShown = {};
    if (m_matrixChosen && m_snapshot) {
        std::array<QList<const Task*>, 4> members = matrixMembers(m_snapshot->tasks, m_context);
        // Counted before held rows are put back, so a completed task that still shows is no longer
        // in the number. With three open tasks, completing one gives a count of 2 beside three
        // rows.
        std::array<int, 4> openCounts{};
        for (std::size_t q = 0; q < members.size(); ++q)
            openCounts[q] = int(members[q].size());

        // Held rows stay in the quadrant they had while open, until they are let go.
        std::array<QList<std::pair<qsizetype, const Task*>>, 4> held;
        QStringList lost;
        for (const HeldRows::Entry& entry : m_matrixHeld.entries()) {
            const Task* task = findTask(entry.taskId);
            // A task that is gone or open again needs no holding; an open one comes from
            // matrixMembers() instead, and holding it too could show it twice.
            if (!task || isOpen(*task)) {
                lost.append(entry.taskId);
                continue;
            }
            held[std::size_t(m_matrixHeldIn.value(entry.taskId))].append({entry.formerIndex, task});
        }
        // Released after the loop, so the entries are not changed while they are being read.
        m_matrixHeld.release(lost);
        for (const QString& id : lost)
            m_matrixHeldIn.remove(id);

        for (std::size_t q = 0; q < members.size(); ++q) {
            const QList<const Task*> shown = insertHeldRows(members[q], held[q]);
            QVariantList rows;
            rows.reserve(shown.size());
            for (const Task* task : shown) {
                m_matrixShown[q].append(task->id);
                // Not being in the main list, the row gets no drag mark or menu from makeRow();
                // the matrix has its own "movable" and "targets" instead.
                const TaskRow row = makeRow(*task, inputs, m_matrixHeld.contains(task->id), false);
                QString meta = row.projectName;
                if (!row.dueLabel.isEmpty())
                    meta += u" · "_s + row.dueLabel;
                meta += u" · "_s + text(u"tasks.priority."_s + QString::number(row.priority));
                QVariantList targets;
                // One flag per quadrant, in the order of kQuadrants, telling whether a move there
                // would yield a patch. matrixMove() asks the same rule, so the flags agree with
                // what a drop does.
                for (Quadrant to : kQuadrants)
                    targets.append(tasks::matrixMove(*task, to, m_context).has_value());
                rows.append(QVariantMap{{u"id"_s, row.id},
                                        {u"title"_s, row.title},
                                        {u"meta"_s, meta},
                                        {u"overdue"_s, row.overdue},
                                        {u"done"_s, row.done},
                                        {u"leaving"_s, row.leaving},
                                        {u"movable"_s, !row.done},
                                        {u"targets"_s, targets}});
            }
            const QString key = quadrantKey(kQuadrants[q]);
            const QString title = text(u"tasks.matrix.quadrant."_s + key + u".title"_s);
            const QString description = text(u"tasks.matrix.quadrant."_s + key + u".description"_s);
            matrix.append(QVariantMap{
                {u"key"_s, key},
                {u"title"_s, title},
                {u"description"_s, description},
                {u"count"_s, openCounts[q]},
                {u"label"_s, text(u"tasks.matrix.regionLabel"_s,
                                  {{u"title"_s, title}, {u"description"_s, description}, {u"count"_s, openCounts[q]}})},
                {u"rows"_s, rows}});
        }
    }
    // While the matrix is not chosen the new value is an empty list, so leaving it empties the
    // quadrants once and later calls emit nothing.
    if (matrix != m_matrix) {
        m_matrix = std::move(matrix);
        emit matrixChanged();
    }
}

bool TasksViewModel::canMatrixMove(const QString& taskId, const QString& quadrant) const
{
    const Task* task = findTask(taskId);
    const std::optional<Quadrant> to = parseQuadrant(quadrant);
    // The order matters: both the task and the quadrant must exist before they are dereferenced.
    return task && to && tasks::matrixMove(*task, *to, m_context).has_value();
}

bool TasksViewModel::matrixMove(const QString& taskId, const QString& quadrant)
{
    const Task* task = findTask(taskId);
    const std::optional<Quadrant> to = parseQuadrant(quadrant);
    if (!task || !to)
        return false;
    const std::optional<QJsonObject> patch = tasks::matrixMove(*task, *to, m_context);
    if (!patch)
        return false;
    // Copied because `task` points into m_snapshot, which derive() replaces.
    const QString title = task->title;
    std::optional<sync::Mutation> mutation = run(u"task.update", QJsonObject{{u"id"_s, taskId}, {u"patch"_s, *patch}});
    if (!mutation)
        return false;
    const QString key = quadrantKey(*to);
    showToast(text(u"tasks.matrix.moved"_s,
                   {{u"title"_s, title}, {u"quadrant"_s, text(u"tasks.matrix.quadrant."_s + key + u".title"_s)}}),
              std::move(mutation));
    // run() held back the derive() that the dispatch asked for, so the new quadrants are built
    // here.
    derive();
    return true;
}

} // namespace kelu::tasks

#pragma once

// The rules of the task detail and the matrix, without any drawing: what each edit of a field
// dispatches (or that it dispatches nothing), the kind of a history entry, and the quadrant of
// a task with the patch that moves it to another.

#include "features/tasks/TaskContext.h"
#include "sync/domain/Records.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace kelu::tasks
{

inline constexpr int kTitleMaxLength = 500;
inline constexpr int kNotesMaxLength = 20000;

// One action to dispatch.
struct DetailAction {
    QString name;
    QJsonObject payload;
    bool operator==(const DetailAction&) const = default;
};

// The title to store after the field was left: line breaks become spaces, trimmed, cut to
// 500 characters; nothing when that is empty or the stored title.
std::optional<QString> titleToCommit(const QString& typed, const QString& stored);
// The notes to store: null when blank, else the text as typed cut to 20000 characters;
// nothing when that equals the stored notes (missing notes count as null).
std::optional<QJsonValue> notesToCommit(const QString& typed, const std::optional<QString>& stored);
// Choosing a status: nothing for the current one; done completes, todo on a done task reopens,
// anything else updates the status (and clears the completion time of a done task).
std::optional<DetailAction> statusChange(const sync::Task& task, const QString& status);
// Moving a task to another project (or none): the task first, then each subtask, each its own
// update; assignees are cleared only where one was set. Nothing for the current project.
QList<DetailAction> projectChange(const sync::Task& task, const QList<sync::Task>& subtasks,
                                  const std::optional<QString>& projectId);
// Choosing the responsible person: the creator is stored as null; nothing when unchanged.
std::optional<DetailAction> assigneeChange(const sync::Task& task, const QString& personId);

// The kind of a history entry for the task `taskId`: a key under `tasks.history`.
QString historyKind(const sync::ActionLogEntry& entry, const QString& taskId);

// The matrix.
enum class Quadrant { Do, Schedule, Delegate, Eliminate };
inline constexpr std::array<Quadrant, 4> kQuadrants = {Quadrant::Do, Quadrant::Schedule, Quadrant::Delegate,
                                                       Quadrant::Eliminate};
QString quadrantKey(Quadrant quadrant); // do, schedule, delegate, eliminate
// Open, dated, and due no later than tomorrow.
bool isUrgent(const sync::Task& task, const TaskContext& context);
// Priority 2 or more.
bool isImportant(const sync::Task& task);
Quadrant quadrantOf(const sync::Task& task, const TaskContext& context);
// The patch that moves an open top-level task into `to`, or nothing when the move changes
// nothing (or the task cannot move): urgent quadrants bring the due date to today, the others
// push an urgent task to the day after tomorrow; important ones raise the priority to 2, the
// others lower an important task to 1. The due time stays.
std::optional<QJsonObject> matrixMove(const sync::Task& task, Quadrant to, const TaskContext& context);
// The parsed quadrant key, or nothing.
std::optional<Quadrant> parseQuadrant(QStringView key);
// The matrix's tasks by quadrant (indexed by the quadrant's value): the user's open top-level
// tasks that are not deleted, each quadrant in the task order of the lists. They point into
// `tasks`.
std::array<QList<const sync::Task*>, 4> matrixMembers(const QList<sync::Task>& tasks, const TaskContext& context);

} // namespace kelu::tasks

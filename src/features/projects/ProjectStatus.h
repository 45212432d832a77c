#pragma once

#include "features/tasks/TaskContext.h"
#include "i18n/Language.h"
#include "sync/domain/Records.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace kelu::projects
{

// The status of a project, worst first.
enum class ProjectStatus { Critical, AtRisk, OnTrack };

// How a status badge is toned.
enum class StatusTone { Danger, Warning, Success };

// "critical", "at_risk", "on_track": the stored value of `status_override`, also the last
// part of the name's locale key under `projects.status`.
QString statusKey(ProjectStatus status);
// Nothing for any other text.
std::optional<ProjectStatus> parseStatus(QStringView key);
StatusTone statusTone(ProjectStatus status);
// "danger", "warning", "success": how the drawing names a tone.
QString toneKey(StatusTone tone);
// "Kritisch" / "Critical", …
QString statusName(i18n::Language language, ProjectStatus status);

// The thresholds of the automatic status.
inline constexpr int kCriticalOverdueDays = 2; // an open task overdue by more is critical
inline constexpr int kTargetWindowDays = 7;    // a target this close needs enough progress…
inline constexpr double kProgressFloor = 0.7;  // …at least this much

// Active: neither archived nor deleted.
bool isActive(const sync::Project& project);

// A project's tasks: top-level, not deleted, with its id. Subtasks never count.
bool isProjectTask(const sync::Task& task, QStringView projectId);
// The project's tasks among `tasks`, in the order given. They point into `tasks`.
QList<const sync::Task*> projectTasks(const QList<sync::Task>& tasks, QStringView projectId);

struct ProjectFigures {
    int total = 0;
    int done = 0;
    int open = 0; // total − done
    int doing = 0;
    int overdue = 0;     // open tasks due before today
    double progress = 0; // done / total, 0 without tasks

    friend bool operator==(const ProjectFigures&, const ProjectFigures&) = default;
};

// The figures of a project's tasks (as projectTasks() finds them) for the context's today.
ProjectFigures projectFigures(const QList<const sync::Task*>& tasks, const tasks::TaskContext& context);

// The status the project's tasks and target date give it for the context's today:
// - critical when an open task is overdue by more than kCriticalOverdueDays days, or when
//   the target date has passed with a task still open;
// - else at risk when an open task is overdue at all, or when the target date is at most
//   kTargetWindowDays days ahead (today included) and progress is below kProgressFloor;
// - else on track.
// A task without a date, or with one that names no day, is overdue by 0 days; a target date
// that names no day counts as none.
ProjectStatus automaticStatus(const sync::Project& project, const QList<const sync::Task*>& tasks,
                              const tasks::TaskContext& context);

// The status shown: the manual override when it names a status, else the automatic one.
ProjectStatus effectiveStatus(const sync::Project& project, ProjectStatus automatic);
// Whether the shown status is the manual override.
bool isStatusManual(const sync::Project& project);

// One project as the list and the detail show it.
struct ProjectSummary {
    const sync::Project* project = nullptr;
    ProjectFigures figures;
    ProjectStatus automatic = ProjectStatus::OnTrack;
    ProjectStatus effective = ProjectStatus::OnTrack;
};

ProjectSummary summarize(const sync::Project& project, const QList<sync::Task>& tasks,
                         const tasks::TaskContext& context);

// The given projects in portfolio order: effective status (critical, at risk, on track),
// then target date with projects without one last, then name as the language compares names,
// then id. The summaries point into `projects`.
QList<ProjectSummary> portfolio(const QList<sync::Project>& projects, const QList<sync::Task>& tasks,
                                const tasks::TaskContext& context, i18n::Language language);

// Archived, not deleted projects, most recently archived first (then by id).
QList<const sync::Project*> archivedProjects(const QList<sync::Project>& projects);

} // namespace kelu::projects

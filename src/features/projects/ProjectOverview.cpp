/*
 * Turns project summaries, milestones and tasks into plain values: counts, timeline fractions,
 * board columns and the action a card move needs. The functions keep no state; today's date and
 * the lists come in as arguments. timelineWindow() sets the scale that timelinePosition() measures
 * against, so a date and the month bars must use the same window.
 */
#include "features/projects/ProjectOverview.h"

#include "features/projects/ProjectDetail.h"

#include <algorithm>

namespace kelu::projects
{

using namespace Qt::StringLiterals;

PortfolioFigures portfolioFigures(const QList<ProjectSummary>& active)
{
    PortfolioFigures figures;
    for (const ProjectSummary& summary : active) {
        ++figures.active;
        figures.openTasks += summary.figures.open;
        figures.overdue += summary.figures.overdue;
        // The effective status counts here, so a manual override can add a project to this figure
        // or take it out.
        if (summary.effective != ProjectStatus::OnTrack)
            ++figures.attention;
    }
    return figures;
}

TimelineWindow timelineWindow(QDate today)
{
    TimelineWindow window;
    window.first = QDate(today.year(), today.month(), 1);
    // Going from a first of the month and back one day lands on a month's end whatever its length:
    // 15 November 2024 gives 1 November to 28 February 2025, 120 days.
    window.last = window.first.addMonths(kTimelineMonths).addDays(-1);
    window.days = int(window.first.daysTo(window.last)) + 1;
    for (int i = 0; i < kTimelineMonths; ++i) {
        TimelineMonth month;
        month.first = window.first.addMonths(i);
        month.days = month.first.daysInMonth();
        // Starts and widths share one divisor, so the months join without gaps and fill the width.
        // In that window December starts at 30 / 120 = 0.25.
        month.start = double(window.first.daysTo(month.first)) / window.days;
        month.width = double(month.days) / window.days;
        window.months.append(month);
    }
    return window;
}

std::optional<double> timelinePosition(const TimelineWindow& window, QDate date)
{
    if (!date.isValid() || date < window.first || date > window.last)
        return std::nullopt;
    // The half day puts a date in the middle of its day: the first of 120 days sits at 0.5 / 120,
    // the last at 119.5 / 120.
    return (double(window.first.daysTo(date)) + 0.5) / window.days;
}

std::optional<sync::Milestone> nextMilestone(const QList<sync::Milestone>& milestones, QStringView projectId)
{
    for (const sync::Milestone& milestone : projectMilestones(milestones, projectId)) {
        if (!milestone.doneAt)
            return milestone;
    }
    return std::nullopt;
}

QList<BoardColumnCards> boardColumns(const QList<sync::Task>& tasks, QStringView projectId)
{
    QList<BoardColumnCards> columns;
    // The columns exist before any task is placed, so a status without tasks still gets its empty
    // column.
    for (const char* status : kBoardColumns)
        columns.append(BoardColumnCards{QString::fromLatin1(status), {}});
    for (const sync::Task* task : projectTasks(tasks, projectId)) {
        for (BoardColumnCards& column : columns) {
            if (column.status == task->status)
                column.cards.append(task);
        }
    }
    const auto byDue = [](const sync::Task* a, const sync::Task* b) {
        const QString da = a->dueDate.value_or(QString());
        const QString db = b->dueDate.value_or(QString());
        // Exactly one of the two is undated here, and the dated one goes first.
        if (da.isEmpty() != db.isEmpty())
            return db.isEmpty();
        if (da != db)
            return da < db;
        if (a->sortKey != b->sortKey)
            return a->sortKey < b->sortKey;
        return a->id < b->id;
    };
    const auto byCompletion = [](const sync::Task* a, const sync::Task* b) {
        // A missing or unreadable completion time counts as 0 and so sorts behind the later ones.
        const qint64 ca = a->completedAt ? sync::parseInstantMs(*a->completedAt).value_or(0) : 0;
        const qint64 cb = b->completedAt ? sync::parseInstantMs(*b->completedAt).value_or(0) : 0;
        if (ca != cb)
            return ca > cb;
        return a->id < b->id;
    };
    for (BoardColumnCards& column : columns) {
        if (column.status == u"done")
            std::sort(column.cards.begin(), column.cards.end(), byCompletion);
        else
            std::sort(column.cards.begin(), column.cards.end(), byDue);
    }
    return columns;
}

std::optional<BoardMove> boardMove(const sync::Task& task, QStringView status)
{
    const bool known = std::any_of(kBoardColumns.begin(), kBoardColumns.end(),
                                   [status](const char* column) { return status == QLatin1String(column); });
    if (!known || task.status == status)
        return std::nullopt;
    const QJsonObject id{{u"id"_s, task.id}};
    if (status == u"done")
        return BoardMove{u"task.complete"_s, id};
    if (task.status == u"done" && status == u"todo")
        return BoardMove{u"task.reopen"_s, id};
    QJsonObject patch{{u"status"_s, status.toString()}};
    // Only a move from done to doing gets here with a done task, and its old completion time must
    // go with the status.
    if (task.status == u"done")
        patch.insert(u"completed_at"_s, QJsonValue::Null);
    return BoardMove{u"task.update"_s, QJsonObject{{u"id"_s, task.id}, {u"patch"_s, patch}}};
}

std::optional<QString> boardProject(const QList<ProjectSummary>& active, const QString& chosen)
{
    if (active.isEmpty())
        return std::nullopt;
    // A chosen project that has since been archived or deleted is not in the list, so the first
    // active one takes over.
    for (const ProjectSummary& summary : active) {
        if (summary.project->id == chosen)
            return chosen;
    }
    return active.first().project->id;
}

} // namespace kelu::projects

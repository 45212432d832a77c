#pragma once

// The project overview's rules without their drawing: the portfolio's key figures, the
// four-month timeline and where a date sits on it, a project's next milestone, and the board:
// its columns, the order of their cards, and what moving a card dispatches.

#include "features/projects/ProjectStatus.h"
#include "sync/domain/Records.h"

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace kelu::projects
{

// -- Portfolio

struct PortfolioFigures {
    int active = 0;    // active projects
    int openTasks = 0; // their open top-level tasks
    int overdue = 0;   // of those, due before today
    int attention = 0; // active projects whose shown status is not on track
    friend bool operator==(const PortfolioFigures&, const PortfolioFigures&) = default;
};
// Over the active projects' summaries (portfolio() gives them).
PortfolioFigures portfolioFigures(const QList<ProjectSummary>& active);

// The timeline: four calendar months from today's month. Positions are fractions of the
// timeline's width.
struct TimelineMonth {
    QDate first;
    int days = 0;
    double start = 0;
    double width = 0;
};
struct TimelineWindow {
    QDate first;
    QDate last;
    int days = 0; // first to last, inclusive
    QList<TimelineMonth> months;
};
inline constexpr int kTimelineMonths = 4;
TimelineWindow timelineWindow(QDate today);
// (days from the window's first day to the date + 0.5) / days; nothing outside the window.
std::optional<double> timelinePosition(const TimelineWindow& window, QDate date);

// The first milestone of the project that is not done, in milestone order.
std::optional<sync::Milestone> nextMilestone(const QList<sync::Milestone>& milestones, QStringView projectId);

// -- Board

// The columns in their order; each stands for a task status.
inline constexpr std::array<const char*, 3> kBoardColumns = {"todo", "doing", "done"};

struct BoardColumnCards {
    QString status;
    QList<const sync::Task*> cards;
};
// The project's top-level, not deleted tasks by status: to do and in progress by due date
// (undated last), then sort key, then id; done by completion, newest first (then id). They
// point into `tasks`.
QList<BoardColumnCards> boardColumns(const QList<sync::Task>& tasks, QStringView projectId);

// What moving a card to the column of `status` dispatches: nothing when it is there already
// (or the status names no column); `task.complete` into done; `task.reopen` from done to to
// do; else `task.update` with the status (and `completed_at` null when leaving done).
struct BoardMove {
    QString action;
    QJsonObject payload;
};
std::optional<BoardMove> boardMove(const sync::Task& task, QStringView status);

// The board's project: the chosen one while it is active, else the first active one in
// portfolio order; nothing without active projects.
std::optional<QString> boardProject(const QList<ProjectSummary>& active, const QString& chosen);

} // namespace kelu::projects

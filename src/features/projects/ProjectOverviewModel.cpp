/*
 * Builds the lists and texts that the views bind to from the current snapshot, and sends card
 * moves and new cards back as actions. A new snapshot, another language, another project or the
 * callback of m_held runs derive(), which lets fill() rebuild everything and then signals the
 * groups that differ. moveCard() and addCard() work on the snapshot and board project that the
 * last fill() left. A moved card has its old index in m_held and its old column in m_heldColumn,
 * and the two must be set and dropped together.
 */
#include "features/projects/ProjectOverviewModel.h"

#include "features/projects/ProjectCards.h"
#include "features/projects/ProjectDetail.h"
#include "features/projects/ProjectOverview.h"
#include "features/projects/ProjectStatus.h"
#include "i18n/Formatting.h"

namespace kelu::projects
{

using namespace Qt::StringLiterals;

namespace
{

const QString kId = u"id"_s;
const QString kStatus = u"status"_s;

} // namespace

ProjectOverviewModel::ProjectOverviewModel(tasks::TasksViewActions& actions, const core::Clock& clock,
                                           core::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_actions(actions), m_clock(clock), m_held(scheduler, [this] { derive(); })
{
    m_unsubscribe = m_actions.subscribe([this](const sync::SnapshotPtr&) { derive(); });
    // Fills the lists at once instead of waiting for the first snapshot notice.
    derive();
}

ProjectOverviewModel::~ProjectOverviewModel()
{
    // The subscription captured this object, so it has to end before the object is gone.
    if (m_unsubscribe)
        m_unsubscribe();
}

QString ProjectOverviewModel::text(const QString& key, const QVariantMap& values) const
{
    return projectsText(m_language, key, values);
}

QString ProjectOverviewModel::columnName(const QString& status) const
{
    return text(u"projects.detail.group."_s + status);
}

int ProjectOverviewModel::cardMaxLength() const
{
    return sync::limits::kTaskTitleMax;
}

void ProjectOverviewModel::setLanguage(const QString& code)
{
    const i18n::Language language = i18n::normaliseLanguage(code);
    // Compared after normalising, so a code that maps to the current language causes no rebuild.
    if (language == m_language)
        return;
    m_language = language;
    derive();
}

void ProjectOverviewModel::setTab(const QString& tab)
{
    // Unknown tab names are ignored and leave the current tab as it is.
    if ((tab != u"portfolio" && tab != u"board") || tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
}

void ProjectOverviewModel::reset()
{
    // m_chosenProject is left alone, so the board comes back on the project last chosen.
    setTab(u"portfolio"_s);
    m_held.clear();
    m_heldColumn.clear();
    derive();
}

void ProjectOverviewModel::openOnBoard(const QString& projectId)
{
    // The id is not checked here. If it is not an active project, boardProject() falls back to the
    // first active one during derive().
    m_chosenProject = projectId;
    setTab(u"board"_s);
    derive();
}

void ProjectOverviewModel::chooseBoardProject(const QString& projectId)
{
    // Compared with the project on show, which can be the fallback and not the one in
    // m_chosenProject.
    if (projectId == m_boardProjectId)
        return;
    m_chosenProject = projectId;
    m_held.clear();
    m_heldColumn.clear();
    derive();
}

// The old values are copied before fill() clears the members. Qt lists and strings share their
// data until one side changes, so the copies cost little and still hold the former content for the
// comparison.
void ProjectOverviewModel::derive()
{
    // What the views bind to is told only when it changed: a new list makes them rebuild.
    const QVariantList figures = m_figures, months = m_months, rows = m_rows;
    const double today = m_todayPosition;
    const QVariantList boardProjects = m_boardProjects, columns = m_columns;
    const QString boardProjectId = m_boardProjectId, addCardLabel = m_addCardLabel;
    fill();
    if (figures != m_figures || months != m_months || rows != m_rows || today != m_todayPosition)
        emit portfolioChanged();
    if (boardProjects != m_boardProjects || columns != m_columns || boardProjectId != m_boardProjectId ||
        addCardLabel != m_addCardLabel)
        emit boardChanged();
    // Sent on each pass, even when neither group differs; the language property has no other
    // signal.
    emit changed();
}

void ProjectOverviewModel::fill()
{
    // The summaries and board cards below point into this snapshot's lists, so it is kept in a
    // member while they are in use, and for later moves.
    m_snapshot = m_actions.getState();
    m_figures.clear();
    m_months.clear();
    m_rows.clear();
    m_boardProjects.clear();
    m_columns.clear();
    m_boardProjectId.clear();
    m_addCardLabel.clear();
    // The lists were emptied above, so without a ready snapshot and a profile the views get no
    // rows and no columns instead of stale ones.
    if (!m_snapshot || m_snapshot->status != sync::SnapshotStatus::Ready || !m_snapshot->profile)
        return;
    const tasks::TaskContext context = tasks::makeTaskContext(*m_snapshot->profile, m_clock);
    QList<ProjectSummary> active;
    // portfolio() also returns archived and deleted projects. Filtering its sorted result keeps
    // the order, so `active` is in portfolio order for the rows, the chips and the board's
    // fallback.
    for (const ProjectSummary& summary : portfolio(m_snapshot->projects, m_snapshot->tasks, context, m_language)) {
        if (isActive(*summary.project))
            active.append(summary);
    }

    const PortfolioFigures figures = portfolioFigures(active);
    // The key doubles as the last part of the label's locale key. The tone applies only above
    // zero, so no overdue tasks means a plain 0 and not a red one.
    const auto figure = [this](const char* key, int value, const QString& tone) {
        const QString name = QString::fromLatin1(key);
        m_figures.append(QVariantMap{{u"key"_s, name},
                                     {u"label"_s, text(u"projects.overview.figures."_s + name)},
                                     {u"value"_s, value},
                                     {u"tone"_s, value > 0 ? tone : QString()}});
    };
    figure("active", figures.active, {});
    figure("openTasks", figures.openTasks, {});
    figure("overdue", figures.overdue, u"danger"_s);
    figure("attention", figures.attention, u"warning"_s);

    const TimelineWindow window = timelineWindow(context.today);
    for (const TimelineMonth& month : window.months) {
        m_months.append(QVariantMap{{u"label"_s, i18n::formatShortMonth(m_language, tasks::dateText(month.first))},
                                    {u"start"_s, month.start},
                                    {u"width"_s, month.width}});
    }
    // The window starts on the first of today's month, so a valid today is inside it and the 0 is
    // only a fallback.
    m_todayPosition = timelinePosition(window, context.today).value_or(0);

    const int year = context.today.year();
    for (const ProjectSummary& summary : active) {
        const sync::Project& project = *summary.project;
        QString subline;
        // An open milestone wins over the project's target date, even an undated one, which then
        // shows its title with the no-date text.
        if (const std::optional<sync::Milestone> next = nextMilestone(m_snapshot->milestones, project.id)) {
            const QString date = next->dueDate ? i18n::formatDayMonth(m_language, *next->dueDate, year)
                                               : text(u"projects.overview.noDate"_s);
            subline = text(u"projects.overview.milestoneDue"_s, {{u"title"_s, next->title}, {u"date"_s, date}});
        } else if (project.targetDate) {
            subline = text(u"projects.overview.targetDue"_s,
                           {{u"date"_s, i18n::formatDayMonth(m_language, *project.targetDate, year)}});
        } else {
            subline = text(u"projects.overview.noDate"_s);
        }
        // No target date, or one outside the window, leaves this empty. The row then carries -1,
        // which no real position can be, and an empty label.
        const std::optional<double> target =
            project.targetDate ? timelinePosition(window, i18n::readIsoDate(*project.targetDate)) : std::nullopt;
        m_rows.append(QVariantMap{
            {kId, project.id},
            {u"name"_s, project.name},
            {u"color"_s, project.color},
            {u"subline"_s, subline},
            {u"statusText"_s, statusName(m_language, summary.effective)},
            {u"statusTone"_s, toneKey(statusTone(summary.effective))},
            {u"progress"_s, summary.figures.progress},
            {u"percentText"_s, i18n::formatPercent(m_language, summary.figures.progress)},
            {u"open"_s, summary.figures.open},
            {u"label"_s, text(u"projects.overview.rowOpen"_s, {{u"name"_s, project.name}})},
            {u"targetPosition"_s, target.value_or(-1)},
            {u"targetLabel"_s, target ? text(u"projects.overview.timelineTarget"_s,
                                             {{u"date"_s, i18n::formatShortDate(m_language, *project.targetDate)}})
                                      : QString()}});
    }

    // Has to be settled before the chips, the add-card label and deriveBoard(), which all read
    // m_boardProjectId. It stays empty when no project is active.
    if (const std::optional<QString> chosen = boardProject(active, m_chosenProject))
        m_boardProjectId = *chosen;
    for (const ProjectSummary& summary : active) {
        m_boardProjects.append(QVariantMap{{kId, summary.project->id},
                                           {u"name"_s, summary.project->name},
                                           {u"color"_s, summary.project->color},
                                           {u"chosen"_s, summary.project->id == m_boardProjectId}});
        if (summary.project->id == m_boardProjectId)
            m_addCardLabel = text(u"projects.overview.addCardLabel"_s, {{u"name"_s, summary.project->name}});
    }
    deriveBoard(context);
}

// Builds the cards in two steps: first a card for each task in the columns, with held ones kept
// aside, then the held cards put back where they stood before their move.
void ProjectOverviewModel::deriveBoard(const tasks::TaskContext& context)
{
    // Drops the old column of cards whose hold has ended. This comes before the early return so
    // that entries go even while there is no board project.
    m_heldColumn.removeIf([this](const auto& entry) { return !m_held.contains(entry.key()); });
    if (m_boardProjectId.isEmpty())
        return;
    const QList<BoardColumnCards> columns = boardColumns(m_snapshot->tasks, m_boardProjectId);
    QHash<QString, QVariantMap> cardOf;
    QHash<QString, QVariantList> shown;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const BoardColumnCards& column = columns[c];
        for (const sync::Task* task : column.cards) {
            QString meta;
            QString tone;
            if (task->status == u"done") {
                meta = text(u"projects.overview.doneLabel"_s);
                tone = u"done"_s;
            } else if (task->dueDate && *task->dueDate == context.todayText) {
                meta = text(u"projects.overview.dueToday"_s);
                tone = u"today"_s;
            } else if (task->dueDate) {
                meta = i18n::formatShortDate(m_language, *task->dueDate);
                // Both are compared as text, which matches date order for year-month-day strings.
                if (*task->dueDate < context.todayText) {
                    meta += u" · "_s + text(u"projects.overview.overdue"_s);
                    tone = u"overdue"_s;
                }
            }
            QVariantList moves;
            // Only direct neighbours are offered: a card in to do gets one move to the right, one
            // in progress gets both, one in done only the move to the left.
            for (const qsizetype to : {c - 1, c + 1}) {
                if (to < 0 || to >= columns.size())
                    continue;
                const QString name = columnName(columns[to].status);
                moves.append(QVariantMap{
                    {kStatus, columns[to].status},
                    {u"direction"_s, to < c ? u"left"_s : u"right"_s},
                    {u"label"_s, text(u"projects.overview.moveTo"_s, {{u"title"_s, task->title}, {u"column"_s, name}})}});
            }
            const QVariantMap card{{kId, task->id}, {u"title"_s, task->title}, {u"metaText"_s, meta},
                                   {u"metaTone"_s, tone}, {u"held"_s, false}, {u"moves"_s, moves}};
            // Held cards go in here as well, because the loop over the held entries below looks
            // them up by id.
            cardOf.insert(task->id, card);
            // A held card shows in the column it left, not yet in its new one.
            if (!m_held.contains(task->id))
                shown[column.status].append(card);
        }
    }
    QHash<QString, QList<std::pair<qsizetype, QVariant>>> held;
    for (const tasks::HeldRows::Entry& entry : m_held.entries()) {
        // A held task can be missing from this board, for instance when openOnBoard() has switched
        // to another project.
        if (!cardOf.contains(entry.taskId))
            continue;
        // The card was built from the task's current status. After a move from to do to in
        // progress it still stands in to do but already offers the moves of in progress.
        QVariantMap card = cardOf.value(entry.taskId);
        card.insert(u"held"_s, true);
        held[m_heldColumn.value(entry.taskId)].append({entry.formerIndex, card});
    }
    for (const BoardColumnCards& column : columns) {
        // The former index puts the card back among the others. The count is taken from this list,
        // so a held card counts in its former column and not yet in the new one.
        const QVariantList cards =
            tasks::insertHeldRows<QVariant>(shown.value(column.status), held.value(column.status));
        m_columns.append(QVariantMap{{kStatus, column.status},
                                     {u"name"_s, columnName(column.status)},
                                     {u"count"_s, int(cards.size())},
                                     {u"emptyText"_s, text(u"projects.overview.emptyColumn"_s)},
                                     {u"cards"_s, cards}});
    }
}

bool ProjectOverviewModel::moveCard(const QString& taskId, const QString& status)
{
    if (!m_snapshot)
        return false;
    const sync::Task* task = nullptr;
    for (const sync::Task& candidate : m_snapshot->tasks) {
        if (candidate.id == taskId)
            task = &candidate;
    }
    // Only tasks of the project on the board can be moved. An unknown id ends here too.
    if (!task || !task->projectId || *task->projectId != m_boardProjectId)
        return false;
    const std::optional<BoardMove> move = boardMove(*task, status);
    if (!move)
        return false;
    // Where the card stands now, to hold it there.
    qsizetype formerIndex = 0;
    const QString formerColumn = task->status;
    // The index is read from the columns as last built, held cards included, so it is the place
    // the user saw. It stays 0 if the card is not in that column.
    for (const QVariant& column : std::as_const(m_columns)) {
        if (column.toMap().value(kStatus).toString() != formerColumn)
            continue;
        const QVariantList cards = column.toMap().value(u"cards"_s).toList();
        for (qsizetype i = 0; i < cards.size(); ++i) {
            if (cards[i].toMap().value(kId).toString() == taskId)
                formerIndex = i;
        }
    }
    // Copied now because `task` points into m_snapshot, which a derive() during the dispatch can
    // replace.
    const QString title = task->title;
    // The hold is in place before the dispatch, so a snapshot arriving during it already finds the
    // card held. Set afterwards, the card could jump to its new column first.
    m_heldColumn.insert(taskId, formerColumn);
    m_held.hold(taskId, formerIndex);
    std::optional<sync::Mutation> mutation = tasks::tryDispatch(m_actions, move->action, move->payload);
    if (!mutation) {
        // Nothing was dispatched, so both halves of the hold are undone and the board is rebuilt
        // without it.
        m_held.release({taskId});
        m_heldColumn.remove(taskId);
        derive();
        return false;
    }
    // The toast is optional, and the mutation is moved into it, so it must not be read after this.
    if (m_toast)
        m_toast(text(u"projects.overview.moved"_s, {{u"title"_s, title}, {u"column"_s, columnName(status)}}),
                std::move(mutation));
    return true;
}

bool ProjectOverviewModel::addCard(const QString& title)
{
    // A title of blanks only counts as empty and creates nothing.
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty() || m_boardProjectId.isEmpty() || !m_snapshot)
        return false;
    std::optional<sync::Mutation> mutation = tasks::tryDispatch(
        m_actions, u"task.create", projectTaskCreatePayload(m_snapshot->tasks, m_boardProjectId, trimmed));
    if (!mutation)
        return false;
    if (m_toast)
        m_toast(text(u"projects.overview.cardAdded"_s, {{u"title"_s, trimmed}}), std::move(mutation));
    // The lists are not touched here; the new card shows once a snapshot containing it runs
    // derive().
    return true;
}

} // namespace kelu::projects

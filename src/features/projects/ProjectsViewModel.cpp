/*
 * Drives the projects view: it holds which page is open (list, create, detail or area) and turns
 * the store's snapshot into ready-to-show maps with translated texts. Data comes in through
 * derive(), which runs on store notifications and after changes of language, role or page, and
 * ends in changed(). User actions go the other way: they check their input against the held
 * snapshot, dispatch through run(), show a toast and derive again. While m_deferred is above zero
 * derive() does nothing, so pointers into m_snapshot stay valid during a dispatch. One date picker
 * serves three uses, and m_pickerUse remembers which one the next pick belongs to.
 */
#include "features/projects/ProjectsViewModel.h"

#include "features/projects/ProjectAreas.h"
#include "features/projects/ProjectCards.h"
#include "features/projects/ProjectDetail.h"
#include "features/projects/ProjectStatus.h"
#include "features/projects/ProjectTemplates.h"
#include "features/tasks/SmartLists.h"
#include "i18n/Formatting.h"
#include "i18n/TextTables.h"
#include "i18n/Translate.h"

#include <QHash>
#include <QJsonArray>
#include <cmath>

namespace kelu::projects
{

using namespace Qt::StringLiterals;
using sync::Project;
using sync::Task;

namespace
{

const QString kId = u"id"_s;

QVariantMap named(const QString& name)
{
    return {{u"name"_s, name}};
}

QVariantMap titled(const QString& title)
{
    return {{u"title"_s, title}};
}

// The result points into the snapshot, so it is good only while that snapshot is held, here until
// the next derive() replaces m_snapshot. The snapshot must not be null; callers test it first.
const sync::Milestone* findMilestone(const sync::SnapshotPtr& snapshot, const QString& id)
{
    for (const sync::Milestone& milestone : snapshot->milestones) {
        if (milestone.id == id)
            return &milestone;
    }
    return nullptr;
}

// Same lifetime and same precondition as findMilestone().
const Task* findTask(const sync::SnapshotPtr& snapshot, const QString& id)
{
    for (const Task& task : snapshot->tasks) {
        if (task.id == id)
            return &task;
    }
    return nullptr;
}

} // namespace

ProjectsViewModel::ProjectsViewModel(tasks::TasksViewActions& actions, const core::Clock& clock,
                                     core::Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_actions(actions), m_clock(clock),
      m_toast(scheduler, [this] { emit toastChanged(); })
{
    // The picker reports only that a day was picked; picked() reads the day itself and decides
    // where it goes.
    QObject::connect(&m_picker, &tasks::DatePickerModel::picked, this, [this] { picked(); });
    // The store's argument is ignored because derive() fetches the state itself. That lets the
    // same function serve the store and the calls made from here.
    m_unsubscribe = m_actions.subscribe([this](const sync::SnapshotPtr&) { derive(); });
    // Fills the view from the current state without waiting for the first notification.
    derive();
}

ProjectsViewModel::~ProjectsViewModel()
{
    // The subscribed callback captures this object, so it has to be gone before the object is.
    if (m_unsubscribe)
        m_unsubscribe();
}

// ---------------------------------------------------------------------------------------
// Texts

QString ProjectsViewModel::text(const QString& key, const QVariantMap& values) const
{
    return i18n::translate(i18n::TextTables::builtIn(), m_language, key, values);
}

// The year of today comes from m_context, which derive() sets once a snapshot with a profile is
// ready.
QString ProjectsViewModel::dateText(const QString& isoDate) const
{
    return i18n::formatDayMonth(m_language, isoDate, m_context.today.year());
}

void ProjectsViewModel::setLanguage(const QString& code)
{
    const i18n::Language language = i18n::normaliseLanguage(code);
    if (language == m_language)
        return;
    m_language = language;
    emit languageChanged();
    // The maps hold finished texts, so a new language means building them all again; texts
    // translated on request need only the signal above.
    derive();
}

QString ProjectsViewModel::archiveToggleText() const
{
    // Computed on request from the flag and the archive's size, which is why setArchiveShown()
    // needs no derive(), only the signal.
    return m_archiveShown ? text(u"projects.archive.hide"_s)
                          : text(u"projects.archive.show"_s, {{u"count"_s, int(m_archive.size())}});
}

void ProjectsViewModel::setArchiveShown(bool shown)
{
    if (shown == m_archiveShown)
        return;
    m_archiveShown = shown;
    emit changed();
}

QStringList ProjectsViewModel::colors() const
{
    QStringList out;
    for (const char* color : kPalette)
        out << QString::fromLatin1(color);
    return out;
}

// Names the chosen date only when none of the offered month ends stands for it. A date that equals
// one of the choices gives an empty text, and so does no date; a day in the middle of a month
// gives its own label.
QString ProjectsViewModel::createPickedLabel() const
{
    if (m_createTarget.isEmpty())
        return {};
    for (const QVariant& choice : m_targetChoices) {
        if (choice.toMap().value(u"date"_s).toString() == m_createTarget)
            return {};
    }
    return dateText(m_createTarget);
}

int ProjectsViewModel::nameMaxLength() const
{
    return sync::limits::kProjectNameMax;
}

int ProjectsViewModel::milestoneMaxLength() const
{
    return sync::limits::kMilestoneTitleMax;
}

int ProjectsViewModel::taskMaxLength() const
{
    return sync::limits::kTaskTitleMax;
}

// ---------------------------------------------------------------------------------------
// Deriving what is shown

void ProjectsViewModel::derive()
{
    // Set during a dispatch or an undo. Deriving then would swap m_snapshot under callers that
    // still hold pointers into it; they derive themselves once they are done.
    if (m_deferred > 0)
        return;
    // Holding the snapshot keeps alive the projects, tasks and milestones that findProject() and
    // the summaries point to. It may be null or not ready, so code outside this function has to
    // check before using it.
    m_snapshot = m_actions.getState();
    // The profile counts as part of being ready because the task context below is made from it.
    const bool ready = m_snapshot && m_snapshot->status == sync::SnapshotStatus::Ready && m_snapshot->profile;
    m_ready = ready;
    if (!ready) {
        m_groups.clear();
        m_archive.clear();
        m_detail.clear();
        m_empty = true;
        emit changed();
        return;
    }
    // The context comes first: the list, the target dates and the detail below all depend on its
    // today, and the picker has to agree with them.
    m_context = tasks::makeTaskContext(*m_snapshot->profile, m_clock);
    m_picker.setContext(m_context);
    deriveList(m_snapshot->projects);

    m_targetChoices.clear();
    for (const TargetDateChoice& choice : targetDateChoices(m_context.today, m_language))
        m_targetChoices.append(QVariantMap{{u"date"_s, choice.date}, {u"label"_s, choice.label}});
    m_templates.clear();
    for (const ProjectTemplate& t : projectTemplates(m_language)) {
        m_templates.append(QVariantMap{{u"key"_s, t.key},
                                       {u"name"_s, t.name},
                                       {u"summary"_s, templateSummary(t, m_language)},
                                       {u"countText"_s, startTaskCountText(m_language, int(t.tasks.size()))}});
    }
    deriveDetail();
    emit changed();
}

QVariantMap ProjectsViewModel::card(const ProjectSummary& summary) const
{
    return projectCard(summary, m_language, m_context.today.year());
}

void ProjectsViewModel::deriveList(const QList<Project>& projects)
{
    // Portfolio order is worked out over all projects, then archived and deleted ones are dropped.
    // Filtering keeps the order, so the groups receive their projects already sorted.
    const QList<ProjectSummary> ordered = portfolio(projects, m_snapshot->tasks, m_context, m_language);
    QList<ProjectSummary> active;
    for (const ProjectSummary& summary : ordered) {
        if (isActive(*summary.project))
            active.append(summary);
    }
    m_countText = text(u"projects.activeCount"_s, {{u"count"_s, int(active.size())}});

    const QList<ProjectGroup> groups = projectGroups(m_snapshot->clients, active, m_language);
    // Grouping counts as on when the first group belongs to a real area. A first group without an
    // id, or no group at all, means a plain list.
    m_grouped = !groups.isEmpty() && !groups.first().clientId.isEmpty();
    m_groups.clear();
    bool anyCard = false;
    for (const ProjectGroup& group : groups) {
        QVariantList cards;
        for (const ProjectSummary& summary : group.projects)
            cards.append(card(summary));
        anyCard = anyCard || !cards.isEmpty();
        const sync::Client* client = group.client;
        // The group without an area has no client record, so it gets a translated name and an
        // empty colour.
        const QString name = client ? client->name : text(u"projects.clients.none"_s);
        m_groups.append(QVariantMap{
            {kId, group.clientId},
            {u"name"_s, name},
            {u"color"_s, client ? client->color : QString()},
            {u"countText"_s, text(u"projects.clients.projectCount"_s, {{u"count"_s, int(cards.size())}})},
            {u"label"_s, text(u"projects.clients.open"_s, named(name))},
            {u"cards"_s, cards}});
    }
    // Areas without projects still fill the page, so the empty state needs both: no card and no
    // grouping.
    m_empty = !anyCard && !m_grouped;

    m_archive.clear();
    for (const Project* project : archivedProjects(projects)) {
        m_archive.append(QVariantMap{{kId, project->id},
                                     {u"name"_s, project->name},
                                     {u"color"_s, project->color},
                                     {u"restoreLabel"_s, text(u"projects.archive.restoreLabel"_s, named(project->name))}});
    }
    // Without this the flag would outlive the last restored project, and the next project archived
    // would show up in an archive already unfolded.
    if (m_archive.isEmpty())
        m_archiveShown = false;
}

void ProjectsViewModel::deriveDetail()
{
    m_detail.clear();
    // The detail is built only while its page is open; on the other pages the map stays empty.
    // This is why setState() has to derive.
    if (m_state != u"detail")
        return;
    const Project* project = findProject(m_projectId);
    // An unknown, deleted or empty id leaves a map with only this entry, set to false, so the page
    // can tell a missing project from one with no data.
    m_detail.insert(u"exists"_s, project != nullptr);
    if (!project)
        return;
    const ProjectSummary summary = summarize(*project, m_snapshot->tasks, m_context);
    QVariantMap head = card(summary);
    // The detail starts with the same values as the project's card in the list. Keys inserted
    // after this replace a card value of the same name.
    for (auto it = head.constBegin(); it != head.constEnd(); ++it)
        m_detail.insert(it.key(), it.value());
    m_detail.insert(u"archived"_s, project->archivedAt.has_value());
    // The role blocks editing only when it is "viewer". An empty role, as after opening another
    // project, counts as editable until setOwnRole() says otherwise.
    m_detail.insert(u"canEdit"_s, m_ownRole != u"viewer");
    m_detail.insert(u"open"_s, summary.figures.open);
    m_detail.insert(u"overdue"_s, summary.figures.overdue);
    m_detail.insert(u"progressPercent"_s,
                    i18n::formatPercent(m_language, summary.figures.progress));
    m_detail.insert(u"menuLabel"_s, text(u"projects.detail.menu"_s, named(project->name)));
    if (project->targetDate) {
        const QString date = dateText(*project->targetDate);
        m_detail.insert(u"targetText"_s, date);
        m_detail.insert(u"targetLabel"_s, text(u"projects.detail.targetChange"_s, {{u"date"_s, date}}));
    } else {
        m_detail.insert(u"targetText"_s, text(u"projects.noTarget"_s));
        m_detail.insert(u"targetLabel"_s, text(u"projects.detail.targetSet"_s));
    }

    // A stored text that names no status is treated like no override, so the empty option is the
    // selected one, in line with effectiveStatus().
    const std::optional<ProjectStatus> override = project->statusOverride
                                                      ? parseStatus(*project->statusOverride)
                                                      : std::nullopt;
    m_detail.insert(u"statusValue"_s, override ? statusKey(*override) : QString());
    // The first option, with the empty id, returns the project to its automatic status. It names
    // the automatic status, not the shown one, so with a manual "critical" on a project that is on
    // track it still reads as on track.
    QVariantList statusOptions{QVariantMap{
        {kId, QString()},
        {u"name"_s, text(u"projects.detail.statusAuto"_s, {{u"status"_s, statusName(m_language, summary.automatic)}})}}};
    for (ProjectStatus status : {ProjectStatus::Critical, ProjectStatus::AtRisk, ProjectStatus::OnTrack})
        statusOptions.append(QVariantMap{{kId, statusKey(status)}, {u"name"_s, statusName(m_language, status)}});
    m_detail.insert(u"statusOptions"_s, statusOptions);

    // Areas: the active ones in area order, and the project's own even when archived.
    QVariantList areas{QVariantMap{{kId, QString()}, {u"name"_s, text(u"projects.clients.noClient"_s)}}};
    for (const sync::Client* client : orderedClients(m_snapshot->clients, m_language)) {
        // Keeping the project's own archived area in the list means areaId below has an option to
        // match; other archived areas cannot be chosen.
        if (!client->archivedAt || (project->clientId && *project->clientId == client->id))
            areas.append(QVariantMap{{kId, client->id}, {u"name"_s, client->name}});
    }
    // The option for no area is always there, so one entry means there is nothing to choose from.
    m_detail.insert(u"hasAreas"_s, areas.size() > 1);
    m_detail.insert(u"areas"_s, areas);
    m_detail.insert(u"areaId"_s, project->clientId.value_or(QString()));

    QVariantList milestones;
    for (const sync::Milestone& milestone : projectMilestones(m_snapshot->milestones, project->id)) {
        milestones.append(QVariantMap{
            {kId, milestone.id},
            {u"title"_s, milestone.title},
            {u"done"_s, milestone.doneAt.has_value()},
            {u"dateText"_s, milestone.dueDate ? dateText(*milestone.dueDate) : text(u"date.noDate"_s)},
            {u"doneLabel"_s, text(u"projects.detail.milestoneDone"_s, titled(milestone.title))},
            {u"deleteLabel"_s, text(u"projects.detail.milestoneDelete"_s, titled(milestone.title))}});
    }
    m_detail.insert(u"milestones"_s, milestones);

    m_detail.insert(u"openText"_s, text(u"projects.openTasks"_s, {{u"count"_s, summary.figures.open}}));
    m_detail.insert(u"taskLabel"_s, text(u"projects.detail.taskLabel"_s, named(project->name)));
    QVariantList groups;
    for (const ProjectTaskGroup& group : projectTaskGroups(m_snapshot->tasks, project->id)) {
        QVariantList rows;
        for (const Task* task : group.tasks) {
            const bool open = tasks::isOpen(*task);
            QString date;
            // Done tasks show no date. An open one shows its due date, and when overdue the
            // translated word follows after a dot.
            if (open && task->dueDate) {
                date = i18n::formatShortDate(m_language, *task->dueDate);
                if (tasks::isOverdue(*task, m_context))
                    date += u" · "_s + text(u"tasks.overdue"_s);
            }
            rows.append(QVariantMap{{kId, task->id},
                                    {u"title"_s, task->title},
                                    {u"done"_s, !open},
                                    {u"dateText"_s, date},
                                    {u"overdue"_s, tasks::isOverdue(*task, m_context)},
                                    {u"checkLabel"_s, text(u"tasks.complete"_s, titled(task->title))}});
        }
        groups.append(QVariantMap{
            {u"status"_s, group.status},
            {u"title"_s, text(u"projects.detail.group."_s + group.status) + u" · "_s + QString::number(rows.size())},
            {u"tasks"_s, rows}});
    }
    m_detail.insert(u"groups"_s, groups);
}

const Project* ProjectsViewModel::findProject(const QString& id) const
{
    if (!m_snapshot || id.isEmpty())
        return nullptr;
    for (const Project& project : m_snapshot->projects) {
        // Deleted projects are passed over, archived ones are found: the detail can show them and
        // setArchived() can restore them.
        if (project.id == id && !project.deletedAt)
            return &project;
    }
    return nullptr;
}

// The gate for edits to the open project: null for a viewer, for a missing or deleted project and
// when none is open. Callers treat null as "do nothing". The pointer is good until the next
// derive().
const Project* ProjectsViewModel::editableProject() const
{
    return m_ownRole == u"viewer" ? nullptr : findProject(m_projectId);
}

// ---------------------------------------------------------------------------------------
// Navigation

void ProjectsViewModel::setOwnRole(const QString& role)
{
    if (role == m_ownRole)
        return;
    m_ownRole = role;
    derive();
}

void ProjectsViewModel::setState(const QString& state)
{
    m_state = state;
    emit stateChanged();
    derive();
}

// Entry from outside, with the page chosen by the shape of the target: a non-empty string is a
// project id and opens the detail, an object with "create" opens the form with that value as the
// name, and anything else, including null and an empty string, shows the list. A "create" value
// that is not a string gives an empty name.
void ProjectsViewModel::show(const QJsonValue& target)
{
    m_toast.close();
    emit toastChanged();
    m_archiveShown = false;
    if (target.isString() && !target.toString().isEmpty()) {
        openDetail(target.toString());
    } else if (target.isObject() && target.toObject().contains(u"create"_s)) {
        openCreate(target.toObject().value(u"create"_s).toString());
    } else {
        showList();
    }
}

void ProjectsViewModel::showList()
{
    // Without an open project editableProject() finds nothing, so edits of the detail do nothing
    // while the list is shown.
    m_projectId.clear();
    setState(u"list"_s);
}

void ProjectsViewModel::openCreate(const QString& name)
{
    // The name may come from outside the form, so it is cut to the length the form allows.
    m_createName = name.left(sync::limits::kProjectNameMax);
    m_createTarget.clear();
    emit createChanged();
    setState(u"create"_s);
}

void ProjectsViewModel::openDetail(const QString& projectId)
{
    // The role belongs to one project and must not carry over to another. Opening the same project
    // again keeps it.
    if (projectId != m_projectId)
        m_ownRole.clear();
    m_projectId = projectId;
    setState(u"detail"_s);
}

void ProjectsViewModel::openArea(const QString& areaId)
{
    m_areaId = areaId;
    setState(u"area"_s);
}

bool ProjectsViewModel::createArea(const QString& name)
{
    if (name.trimmed().isEmpty() || !m_snapshot || !m_ready)
        return false;
    const QJsonObject payload = areaCreatePayload(m_snapshot->clients, name, m_language);
    std::optional<sync::Mutation> mutation = run(u"client.create", payload);
    if (!mutation)
        return false;
    // The id is taken before the mutation is moved into the toast.
    const QString id = mutation->entityIds.value(0);
    showToast(text(u"projects.clients.toast.created"_s, named(payload.value(u"name"_s).toString())), std::move(mutation));
    if (!id.isEmpty())
        openArea(id);
    return true;
}

int ProjectsViewModel::areaNameMaxLength() const
{
    return sync::limits::kClientNameMax;
}

void ProjectsViewModel::close()
{
    m_toast.close();
    emit toastChanged();
    // An open picker would otherwise outlast the view it was opened from.
    m_picker.cancel();
}

// ---------------------------------------------------------------------------------------
// Dispatching

std::optional<sync::Mutation> ProjectsViewModel::run(QStringView action, const QJsonObject& payload)
{
    // The store may notify while the dispatch runs, and derive() would then replace the snapshot
    // the caller's project, task or milestone points into. The counter holds that back, so whoever
    // calls run() has to bring the view up to date afterwards. It is a counter and not a flag so
    // that nested calls do not release it early.
    ++m_deferred;
    std::optional<sync::Mutation> mutation = tasks::tryDispatch(m_actions, action, payload);
    --m_deferred;
    return mutation;
}

bool ProjectsViewModel::runWithToast(QStringView action, const QJsonObject& payload, const QString& toast)
{
    std::optional<sync::Mutation> mutation = run(action, payload);
    // An empty toast text means the change is made silently. A failed dispatch shows no toast
    // either.
    if (mutation && !toast.isEmpty())
        showToast(toast, std::move(mutation));
    // Runs after a failure too, since notifications during run() were skipped. Pointers into the
    // old snapshot must not be used after this.
    derive();
    // Moving from an optional leaves it engaged, so this still reports success after the mutation
    // went to the toast.
    return mutation.has_value();
}

void ProjectsViewModel::showToast(QString text, std::optional<sync::Mutation> mutation)
{
    m_toast.show(std::move(text), std::move(mutation));
    emit toastChanged();
}

// ---------------------------------------------------------------------------------------
// The create form

void ProjectsViewModel::setCreateTarget(const QString& date)
{
    if (date == m_createTarget)
        return;
    m_createTarget = date;
    emit createChanged();
}

void ProjectsViewModel::pickCreateTarget()
{
    // The picker is shared, so each opener sets the use and all the options before open(); one
    // left out would keep the value of the previous use. Here past days are barred, and no date is
    // a valid answer.
    m_pickerUse = PickerUse::CreateTarget;
    m_picker.setTitle(text(u"projects.create.target"_s));
    m_picker.setShowQuickPicks(false);
    m_picker.setAllowPast(false);
    m_picker.setAllowNone(true);
    m_picker.setTimeSection(false);
    m_picker.open(m_createTarget);
}

bool ProjectsViewModel::submitCreate(const QString& name, int colorIndex, const QString& templateKey)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !m_ready)
        return false;
    // An empty key stands for the default template, while an unknown key refuses the whole form
    // instead of falling back.
    const std::optional<ProjectTemplate> chosen =
        projectTemplate(templateKey.isEmpty() ? kDefaultTemplateKey : templateKey, m_language);
    if (!chosen)
        return false;
    // The range is checked before the cast, as a negative index would turn into a huge one. With
    // six colours, -1 and 6 both give the default "#8FA8FF".
    const QString color = colorIndex >= 0 && colorIndex < int(kPalette.size())
                              ? QString::fromLatin1(kPalette[std::size_t(colorIndex)])
                              : defaultProjectColor();
    const std::optional<QString> target = m_createTarget.isEmpty() ? std::nullopt : std::optional(m_createTarget);
    std::optional<sync::Mutation> mutation =
        run(u"project.create", projectCreatePayload(trimmed, color, target, *chosen));
    if (!mutation) {
        // Catches up on notifications held back during the dispatch. On success setState() below
        // does it.
        derive();
        return false;
    }
    // The toast gets a copy here, because the new project's id is still read from the mutation in
    // the next statement.
    showToast(text(u"projects.toast.created"_s, named(trimmed)), mutation);
    m_projectId = mutation->entityIds.value(0);
    setState(u"detail"_s);
    return true;
}

// ---------------------------------------------------------------------------------------
// The detail

bool ProjectsViewModel::rename(const QString& name)
{
    const Project* project = editableProject();
    const QString trimmed = name.trimmed();
    // An unchanged name is refused, so it leaves no mutation to undo and no toast.
    if (!project || trimmed.isEmpty() || trimmed == project->name)
        return false;
    return runWithToast(u"project.update", QJsonObject{{kId, project->id}, {u"patch"_s, QJsonObject{{u"name"_s, trimmed}}}},
                        text(u"projects.toast.renamed"_s, named(trimmed)));
}

bool ProjectsViewModel::setArchived(const QString& projectId, bool archived)
{
    // The role is known only for the open project, so it is checked only there. From the list no
    // project is open, and restoring from the archive goes through findProject().
    const Project* project = projectId == m_projectId ? editableProject() : findProject(projectId);
    // Asking for the state the project already has does nothing.
    if (!project || project->archivedAt.has_value() == archived)
        return false;
    const QString name = project->name;
    return runWithToast(u"project.archive", QJsonObject{{kId, projectId}, {u"archived"_s, archived}},
                        text(archived ? u"projects.toast.archived"_s : u"projects.toast.restored"_s, named(name)));
}

void ProjectsViewModel::pickTarget()
{
    const Project* project = editableProject();
    if (!project)
        return;
    m_pickerUse = PickerUse::Target;
    m_picker.setTitle(text(u"projects.detail.targetTitle"_s));
    m_picker.setShowQuickPicks(false);
    // Past days are allowed here, unlike in the create form, because a project may already be
    // beyond its target.
    m_picker.setAllowPast(true);
    m_picker.setAllowNone(true);
    m_picker.setTimeSection(false);
    m_picker.open(project->targetDate.value_or(QString()));
}

bool ProjectsViewModel::setStatus(const QString& status)
{
    const Project* project = editableProject();
    if (!project)
        return false;
    const std::optional<ProjectStatus> parsed = parseStatus(status);
    // Two inputs pass: the empty text, meaning automatic, and a text that names a status.
    if (!status.isEmpty() && !parsed)
        return false;
    // Compared as stored text, not as a parsed status, so an override that names no status can
    // still be cleared: it differs from the empty text.
    const QString current = project->statusOverride.value_or(QString());
    if (current == status)
        return false;
    // Back to automatic is sent as null, not as an empty text.
    return runWithToast(u"project.set_status",
                        QJsonObject{{kId, project->id}, {u"status"_s, parsed ? QJsonValue(status) : QJsonValue()}},
                        text(u"projects.toast.status"_s));
}

bool ProjectsViewModel::setArea(const QString& areaId)
{
    const Project* project = editableProject();
    // No area and an empty id are the same thing here, so choosing "no area" for a project without
    // one does nothing.
    if (!project || project->clientId.value_or(QString()) == areaId)
        return false;
    QString areaName = text(u"projects.clients.noClient"_s);
    for (const sync::Client& client : m_snapshot->clients) {
        if (client.id == areaId)
            areaName = client.name;
    }
    return runWithToast(u"project.assign_client",
                        QJsonObject{{kId, project->id}, {u"client_id"_s, areaId.isEmpty() ? QJsonValue() : QJsonValue(areaId)}},
                        text(u"projects.clients.toast.assigned"_s, named(areaName)));
}

bool ProjectsViewModel::addMilestone(const QString& title)
{
    const Project* project = editableProject();
    const QString trimmed = title.trimmed();
    if (!project || trimmed.isEmpty())
        return false;
    return runWithToast(u"milestone.create", milestoneCreatePayload(m_snapshot->milestones, project->id, trimmed),
                        text(u"projects.toast.milestoneAdded"_s, titled(trimmed)));
}

bool ProjectsViewModel::toggleMilestone(const QString& milestoneId)
{
    if (!editableProject())
        return false;
    const sync::Milestone* milestone = m_snapshot ? findMilestone(m_snapshot, milestoneId) : nullptr;
    if (!milestone)
        return false;
    // The new state is sent, not a request to flip, so it follows from the snapshot the user saw.
    const bool done = !milestone->doneAt.has_value();
    // Ticking says so; unticking is seen in the row itself and undone with Ctrl+Z.
    return runWithToast(u"milestone.complete", QJsonObject{{kId, milestoneId}, {u"done"_s, done}},
                        done ? text(u"projects.detail.milestoneDone"_s, titled(milestone->title)) : QString());
}

void ProjectsViewModel::pickMilestoneDate(const QString& milestoneId)
{
    if (!editableProject())
        return;
    const sync::Milestone* milestone = m_snapshot ? findMilestone(m_snapshot, milestoneId) : nullptr;
    if (!milestone)
        return;
    m_pickerUse = PickerUse::Milestone;
    // The picker answers later, after derive() may have replaced the snapshot, so the id is kept
    // and not the pointer.
    m_pickerMilestone = milestoneId;
    m_picker.setTitle(text(u"date.dueOn"_s));
    m_picker.setShowQuickPicks(false);
    m_picker.setAllowPast(true);
    m_picker.setAllowNone(true);
    m_picker.setTimeSection(false);
    m_picker.open(milestone->dueDate.value_or(QString()));
}

bool ProjectsViewModel::deleteMilestone(const QString& milestoneId)
{
    if (!editableProject())
        return false;
    const sync::Milestone* milestone = m_snapshot ? findMilestone(m_snapshot, milestoneId) : nullptr;
    if (!milestone)
        return false;
    const QString title = milestone->title;
    return runWithToast(u"milestone.delete", QJsonObject{{kId, milestoneId}},
                        text(u"projects.toast.milestoneDeleted"_s, titled(title)));
}

bool ProjectsViewModel::addTask(const QString& title)
{
    const Project* project = editableProject();
    const QString trimmed = title.trimmed();
    if (!project || trimmed.isEmpty())
        return false;
    return runWithToast(u"task.create", projectTaskCreatePayload(m_snapshot->tasks, project->id, trimmed),
                        text(u"projects.toast.taskAdded"_s, titled(trimmed)));
}

bool ProjectsViewModel::toggleTask(const QString& taskId)
{
    if (!editableProject())
        return false;
    const Task* task = m_snapshot ? findTask(m_snapshot, taskId) : nullptr;
    if (!task)
        return false;
    // Decides both the action and the toast; read once so that the two cannot disagree.
    const bool open = tasks::isOpen(*task);
    return runWithToast(open ? u"task.complete" : u"task.reopen", QJsonObject{{kId, taskId}},
                        text(open ? u"tasks.toast.completed"_s : u"tasks.toast.reopened"_s, titled(task->title)));
}

void ProjectsViewModel::picked()
{
    const QString date = m_picker.date();
    // The use is cleared as it is read, so one opening applies at most one pick, and a pick
    // without a use ends in the None case.
    const PickerUse use = std::exchange(m_pickerUse, PickerUse::None);
    switch (use) {
    case PickerUse::CreateTarget:
        setCreateTarget(date);
        break;
    case PickerUse::Target: {
        const Project* project = findProject(m_projectId);
        // The project is looked up again because the snapshot may have changed while the picker
        // was open. Picking the date it already has, or none when it has none, sends nothing.
        if (!project || project->targetDate.value_or(QString()) == date)
            break;
        runWithToast(u"project.update",
                     QJsonObject{{kId, project->id},
                                 {u"patch"_s, QJsonObject{{u"target_date"_s, date.isEmpty() ? QJsonValue() : QJsonValue(date)}}}},
                     text(u"projects.toast.target"_s));
        break;
    }
    case PickerUse::Milestone: {
        const sync::Milestone* milestone = m_snapshot ? findMilestone(m_snapshot, m_pickerMilestone) : nullptr;
        if (!milestone || milestone->dueDate.value_or(QString()) == date)
            break;
        runWithToast(u"milestone.update",
                     QJsonObject{{kId, milestone->id},
                                 {u"patch"_s, QJsonObject{{u"due_date"_s, date.isEmpty() ? QJsonValue() : QJsonValue(date)}}}},
                     text(u"tasks.toast.rescheduled"_s));
        break;
    }
    case PickerUse::None:
        break;
    }
}

// ---------------------------------------------------------------------------------------
// Toast and undo

void ProjectsViewModel::undoToast()
{
    if (!m_toast.canUndo())
        return;
    // Copied before close(), since the toast owns the mutation and the undo still needs it.
    const sync::Mutation mutation = *m_toast.mutation();
    m_toast.close();
    emit toastChanged();
    // Same hold as in run(): the view is derived once after the undo and not in the middle of it.
    // Undoing from the toast shows no new toast.
    ++m_deferred;
    m_actions.undo(mutation);
    --m_deferred;
    derive();
}

void ProjectsViewModel::closeToast()
{
    if (!m_toast.isVisible())
        return;
    m_toast.close();
    emit toastChanged();
}

// Undoes the store's last change, whether or not a toast is open. The toast it shows carries the
// mutation made by the undo itself. With nothing to undo it shows none and returns false.
bool ProjectsViewModel::undoShortcut()
{
    ++m_deferred;
    std::optional<sync::UndoResult> result = m_actions.undoLast();
    --m_deferred;
    if (result)
        showToast(text(u"tasks.toast.undone"_s), std::move(result->undo));
    derive();
    return result.has_value();
}

} // namespace kelu::projects

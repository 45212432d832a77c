/*
 * Holds the state of one area's detail view and sends its edits as named actions. The constructor
 * subscribes to the actions object, and each notice runs derive, which takes the current snapshot,
 * rebuilds the cached project and list rows and emits changed. Name, colour, archive state and
 * notes are not cached: they are looked up in the held snapshot through area(). Edits check that
 * snapshot, dispatch and hand a toast to the sink, but leave the cached rows alone; these change
 * when derive runs again. Pointers into the snapshot must not be used after a dispatch, which may
 * replace it.
 */
#include "features/projects/AreaDetailModel.h"

#include "features/projects/ProjectAreas.h"
#include "features/projects/ProjectCards.h"
#include "sync/domain/Records.h"

namespace kelu::projects
{

using namespace Qt::StringLiterals;

namespace
{

const QString kId = u"id"_s;
const QString kName = u"name"_s;

} // namespace

AreaDetailModel::AreaDetailModel(tasks::TasksViewActions& actions, const core::Clock& clock, QObject* parent)
    : QObject(parent), m_actions(actions), m_clock(clock)
{
    m_unsubscribe = m_actions.subscribe([this](const sync::SnapshotPtr&) { derive(); });
    // Fills the rows at once, so the model is usable before the first notice arrives.
    derive();
}

AreaDetailModel::~AreaDetailModel()
{
    // The subscribed callback captures this and must not outlive the model. The test matters
    // because calling an empty std::function throws.
    if (m_unsubscribe)
        m_unsubscribe();
}

void AreaDetailModel::setLanguage(const QString& code)
{
    const i18n::Language language = i18n::normaliseLanguage(code);
    // An unchanged language skips the rebuild and the changed signal. A new one needs derive,
    // since the cached rows hold translated texts.
    if (language == m_language)
        return;
    m_language = language;
    derive();
}

void AreaDetailModel::setAreaId(const QString& areaId)
{
    if (areaId == m_areaId)
        return;
    m_areaId = areaId;
    derive();
}

QString AreaDetailModel::text(const QString& key, const QVariantMap& values) const
{
    return projectsText(m_language, key, values);
}

// Finds the live record of the shown area, or nullptr when no area is set, there is no snapshot,
// or the id is unknown or deleted. The pointer goes into m_snapshot and is valid while that
// snapshot is held, so callers look it up anew instead of storing it.
const sync::Client* AreaDetailModel::area() const
{
    if (m_areaId.isEmpty() || !m_snapshot)
        return nullptr;
    for (const sync::Client& client : m_snapshot->clients) {
        if (client.id == m_areaId && !client.deletedAt)
            return &client;
    }
    return nullptr;
}

QString AreaDetailModel::name() const
{
    const sync::Client* client = area();
    return client ? client->name : QString();
}

QString AreaDetailModel::color() const
{
    const sync::Client* client = area();
    return client ? client->color : QString();
}

bool AreaDetailModel::archived() const
{
    const sync::Client* client = area();
    return client && client->archivedAt;
}

QString AreaDetailModel::notes() const
{
    const sync::Client* client = area();
    // Absent notes read as empty text here; commitNotes compares with the stored optional instead,
    // where the two differ.
    return client ? client->notes.value_or(QString()) : QString();
}

QString AreaDetailModel::menuLabel() const
{
    return text(u"projects.clients.detail.menu"_s, {{kName, name()}});
}

int AreaDetailModel::nameMaxLength() const
{
    return sync::limits::kClientNameMax;
}

int AreaDetailModel::notesMaxLength() const
{
    return sync::limits::kClientNotesMax;
}

void AreaDetailModel::derive()
{
    // Comes first because area() searches m_snapshot; the lookup below would otherwise use the
    // previous state.
    m_snapshot = m_actions.getState();
    // Cleared before the area is checked, so a vanished area or a missing profile leaves empty
    // rows and a count of 0, not those of the area shown before.
    m_projects.clear();
    m_otherProjects.clear();
    m_lists.clear();
    m_otherLists.clear();
    const sync::Client* client = area();
    // A null snapshot makes area() return nullptr, so the profile is not read in that case.
    if (client && m_snapshot->profile) {
        const tasks::TaskContext context = tasks::makeTaskContext(*m_snapshot->profile, m_clock);
        for (const ProjectSummary& summary : portfolio(m_snapshot->projects, m_snapshot->tasks, context, m_language)) {
            const sync::Project& project = *summary.project;
            if (!isActive(project))
                continue;
            // A project without an area is unequal to the id and lands among the choices, as does
            // one from another area. Picking the latter moves it here.
            if (project.clientId == client->id) {
                QVariantMap card = projectCard(summary, m_language, context.today.year());
                card.insert(u"unassignLabel"_s, text(u"projects.clients.detail.unassignLabel"_s, {{kName, project.name}}));
                m_projects.append(card);
            } else {
                m_otherProjects.append(QVariantMap{{kId, project.id}, {kName, project.name}});
            }
        }
        for (const sync::TaskList* list : areaLists(m_snapshot->lists, client->id, true)) {
            m_lists.append(QVariantMap{
                {kId, list->id},
                {kName, list->name},
                {u"unassignLabel"_s, text(u"projects.clients.detail.unassignLabel"_s, {{kName, list->name}})}});
        }
        for (const sync::TaskList* list : areaLists(m_snapshot->lists, client->id, false))
            m_otherLists.append(QVariantMap{{kId, list->id}, {kName, list->name}});
    }
    // Set outside the branch so that it follows the language even without an area. It counts the
    // active projects alone.
    m_projectCountText = text(u"projects.clients.projectCount"_s, {{u"count"_s, int(m_projects.size())}});
    emit changed();
}

// Dispatches one action and, on success, hands the toast its text and the resulting mutation. A
// failed dispatch gives false and no toast; without a sink the change still counts as made.
bool AreaDetailModel::run(QStringView action, const QJsonObject& payload, const QString& toastKey,
                          QString toastName)
{
    std::optional<sync::Mutation> mutation = tasks::tryDispatch(m_actions, action, payload);
    if (!mutation)
        return false;
    if (m_toast)
        m_toast(text(toastKey, {{kName, toastName}}), std::move(mutation));
    return true;
}

bool AreaDetailModel::rename(const QString& typed)
{
    const sync::Client* client = area();
    const QString trimmed = typed.trimmed();
    // Blank text and an unchanged name are not sent. With the name "Garden", typing " Garden "
    // changes nothing.
    if (!client || trimmed.isEmpty() || trimmed == client->name)
        return false;
    return run(u"client.update", QJsonObject{{kId, client->id}, {u"patch"_s, QJsonObject{{kName, trimmed}}}},
               u"projects.clients.toast.renamed"_s, trimmed);
}

bool AreaDetailModel::setArchived(bool archive)
{
    const sync::Client* client = area();
    // Asking for the state the area already has dispatches nothing and shows no toast.
    if (!client || bool(client->archivedAt) == archive)
        return false;
    return run(u"client.archive", QJsonObject{{kId, client->id}, {u"archived"_s, archive}},
               archive ? u"projects.clients.toast.archived"_s : u"projects.clients.toast.restored"_s, client->name);
}

bool AreaDetailModel::remove()
{
    const sync::Client* client = area();
    if (!client)
        return false;
    // Copied before the dispatch, after which the record may be gone.
    const QString shown = client->name;
    if (!run(u"client.delete", QJsonObject{{kId, client->id}}, u"projects.clients.toast.deleted"_s, shown))
        return false;
    // Emitted after the dispatch succeeded, so a listener that closes the view does not do so for
    // a failed delete.
    emit removed();
    return true;
}

bool AreaDetailModel::commitNotes(const QString& typed)
{
    const sync::Client* client = area();
    if (!client)
        return false;
    // Two levels: no value means nothing to store, while a JSON null inside is a real change that
    // clears the notes.
    const std::optional<QJsonValue> notes = areaNotesCommit(typed, client->notes);
    if (!notes)
        return false;
    // Does not go through run, because this toast's text takes no name.
    std::optional<sync::Mutation> mutation = tasks::tryDispatch(
        m_actions, u"client.update", QJsonObject{{kId, client->id}, {u"patch"_s, QJsonObject{{u"notes"_s, *notes}}}});
    if (!mutation)
        return false;
    if (m_toast)
        m_toast(text(u"projects.clients.toast.notes"_s), std::move(mutation));
    return true;
}

bool AreaDetailModel::assignProject(const QString& projectId)
{
    const sync::Client* client = area();
    if (!client || !m_snapshot)
        return false;
    // Searches all projects of the snapshot, not the cached choices. An unknown id or a project
    // already in this area gives false.
    for (const sync::Project& project : m_snapshot->projects) {
        // Returns straight from the dispatch: going on with the loop could read a snapshot that
        // has been replaced. The name is copied into run's parameter beforehand.
        if (project.id == projectId && project.clientId != client->id)
            return run(u"project.assign_client", QJsonObject{{kId, projectId}, {u"client_id"_s, client->id}},
                       u"projects.clients.toast.assigned"_s, project.name);
    }
    return false;
}

bool AreaDetailModel::unassignProject(const QString& projectId)
{
    const sync::Client* client = area();
    if (!client || !m_snapshot)
        return false;
    for (const sync::Project& project : m_snapshot->projects) {
        // The project must still be in this area, so a stale row cannot take it out of another
        // area it has moved to. The null client_id clears the assignment.
        if (project.id == projectId && project.clientId == client->id)
            return run(u"project.assign_client", QJsonObject{{kId, projectId}, {u"client_id"_s, QJsonValue::Null}},
                       u"projects.clients.toast.unassigned"_s, project.name);
    }
    return false;
}

bool AreaDetailModel::assignList(const QString& listId)
{
    const sync::Client* client = area();
    if (!client || !m_snapshot)
        return false;
    for (const sync::TaskList& list : m_snapshot->lists) {
        // Same rule as for projects: a list in another area is moved, one already here is left
        // alone.
        if (list.id == listId && list.clientId != client->id)
            return run(u"list.assign_client", QJsonObject{{kId, listId}, {u"client_id"_s, client->id}},
                       u"projects.clients.toast.assigned"_s, list.name);
    }
    return false;
}

bool AreaDetailModel::unassignList(const QString& listId)
{
    const sync::Client* client = area();
    if (!client || !m_snapshot)
        return false;
    for (const sync::TaskList& list : m_snapshot->lists) {
        // Matches on the current area as well as the id, so a list that has moved elsewhere keeps
        // its new area.
        if (list.id == listId && list.clientId == client->id)
            return run(u"list.assign_client", QJsonObject{{kId, listId}, {u"client_id"_s, QJsonValue::Null}},
                       u"projects.clients.toast.unassigned"_s, list.name);
    }
    return false;
}

} // namespace kelu::projects

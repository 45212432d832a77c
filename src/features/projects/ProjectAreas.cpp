/*
 * Works out the order, grouping and creation values of areas, plus the split of lists by area,
 * from record lists passed in. orderedClients is the base: projectGroups lays out its groups in
 * that order, and areaCreatePayload takes the last sort key from it. Results that hold pointers
 * refer to the caller's records and need them to stay alive and unmoved.
 */
#include "features/projects/ProjectAreas.h"

#include "features/projects/ProjectTemplates.h"
#include "i18n/Formatting.h"
#include "sync/domain/SortKey.h"

#include <QCollator>
#include <QHash>
#include <algorithm>

namespace kelu::projects
{

using namespace Qt::StringLiterals;

QList<const sync::Client*> orderedClients(const QList<sync::Client>& clients, i18n::Language language)
{
    QList<const sync::Client*> out;
    for (const sync::Client& client : clients) {
        if (!client.deletedAt)
            out.append(&client);
    }
    QCollator collator(i18n::localeOf(language));
    // The name decides between equal sort keys and the id between equal names, so the order does
    // not depend on the input order.
    std::stable_sort(out.begin(), out.end(), [&collator](const sync::Client* a, const sync::Client* b) {
        if (a->sortKey != b->sortKey)
            return a->sortKey < b->sortKey;
        if (const int byName = collator.compare(a->name, b->name); byName != 0)
            return byName < 0;
        return a->id < b->id;
    });
    return out;
}

QList<ProjectGroup> projectGroups(const QList<sync::Client>& clients, const QList<ProjectSummary>& active,
                                  i18n::Language language)
{
    QList<ProjectGroup> groups;
    // Maps an area id to its index in groups. An index stays right while groups grows, where a
    // pointer could dangle; nothing may be removed until the projects are spread.
    QHash<QString, qsizetype> groupOf;
    for (const sync::Client* client : orderedClients(clients, language)) {
        groupOf.insert(client->id, groups.size());
        groups.append({client->id, client, {}});
    }
    ProjectGroup without;
    for (const ProjectSummary& summary : active) {
        const auto found = summary.project->clientId ? groupOf.constFind(*summary.project->clientId)
                                                     : groupOf.constEnd();
        // Reached by projects without an area and by those whose area is deleted or unknown, so
        // none of them gets lost.
        if (found == groupOf.constEnd())
            without.projects.append(summary);
        else
            groups[*found].projects.append(summary);
    }
    // An archived area shows only while it still holds an active project.
    groups.removeIf([](const ProjectGroup& group) { return group.client->archivedAt && group.projects.isEmpty(); });
    // Added after the removal above, which reads group.client and would fail on this group's null
    // pointer. Two areas that hold all projects give two groups; one project outside them adds a
    // third.
    if (groups.isEmpty() || !without.projects.isEmpty())
        groups.append(std::move(without));
    return groups;
}

QString newAreaColor(const QList<sync::Client>& clients)
{
    // Archived areas count, deleted ones do not. A colour can therefore come up again: after
    // deleting one of three areas the count is 2, and the next area gets the third colour once
    // more.
    qsizetype existing = 0;
    for (const sync::Client& client : clients) {
        if (!client.deletedAt)
            ++existing;
    }
    return QString::fromLatin1(kPalette[std::size_t(existing) % kPalette.size()]);
}

QJsonObject areaCreatePayload(const QList<sync::Client>& clients, const QString& name, i18n::Language language)
{
    const QList<const sync::Client*> ordered = orderedClients(clients, language);
    // The empty case is split off because last() needs an element. With no upper bound the new key
    // falls after the last area, archived ones included.
    const std::optional<QString> last = ordered.isEmpty() ? std::nullopt : std::optional(ordered.last()->sortKey);
    return QJsonObject{{u"name"_s, name.trimmed()},
                       {u"color"_s, newAreaColor(clients)},
                       {u"sort_key"_s, sync::keyBetween(last, std::nullopt).key}};
}

std::optional<QJsonValue> areaNotesCommit(const QString& typed, const std::optional<QString>& stored)
{
    // Trimming serves the blank test alone; other text keeps its outer spaces. With "abc" stored,
    // "abc" gives no value, blank text a JSON null, and "abc " is stored as typed.
    const std::optional<QString> wanted = typed.trimmed().isEmpty() ? std::nullopt : std::optional(typed);
    if (wanted == stored)
        return std::nullopt;
    return wanted ? QJsonValue(*wanted) : QJsonValue(QJsonValue::Null);
}

QList<const sync::TaskList*> areaLists(const QList<sync::TaskList>& lists, QStringView clientId, bool inArea)
{
    QList<const sync::TaskList*> out;
    for (const sync::TaskList& list : lists) {
        if (list.deletedAt)
            continue;
        // False for a list without an area as well, so with inArea false those come back together
        // with the lists of other areas.
        const bool inThis = list.clientId && *list.clientId == clientId;
        if (inThis == inArea)
            out.append(&list);
    }
    return out;
}

} // namespace kelu::projects

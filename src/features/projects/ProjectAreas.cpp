#include "features/projects/ProjectAreas.h"

#include "i18n/Formatting.h"

#include <QCollator>
#include <QHash>
#include <algorithm>

namespace kelu::projects
{

QList<const sync::Client*> orderedClients(const QList<sync::Client>& clients, i18n::Language language)
{
    QList<const sync::Client*> out;
    for (const sync::Client& client : clients) {
        if (!client.deletedAt)
            out.append(&client);
    }
    QCollator collator(i18n::localeOf(language));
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
    QHash<QString, qsizetype> groupOf;
    for (const sync::Client* client : orderedClients(clients, language)) {
        groupOf.insert(client->id, groups.size());
        groups.append({client->id, client, {}});
    }
    ProjectGroup without;
    for (const ProjectSummary& summary : active) {
        const auto found = summary.project->clientId ? groupOf.constFind(*summary.project->clientId)
                                                     : groupOf.constEnd();
        if (found == groupOf.constEnd())
            without.projects.append(summary);
        else
            groups[*found].projects.append(summary);
    }
    // An archived area shows only while it still holds an active project.
    groups.removeIf([](const ProjectGroup& group) { return group.client->archivedAt && group.projects.isEmpty(); });
    if (groups.isEmpty() || !without.projects.isEmpty())
        groups.append(std::move(without));
    return groups;
}

} // namespace kelu::projects

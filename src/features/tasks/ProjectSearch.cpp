/*
 * Turns project and client records into candidates, ranks them against typed text and resolves a
 * fully typed name. projectCandidates computes the normalised keys once, so the two lookups need
 * to normalise only the query. Both lookups read the candidates without changing them.
 */
#include "features/tasks/ProjectSearch.h"

#include "features/tasks/Search.h"

#include <QHash>
#include <algorithm>

namespace kelu::tasks
{

QList<ProjectCandidate> projectCandidates(const QList<sync::Project>& projects,
                                          const QList<sync::Client>& clients)
{
    QHash<QString, QString> clientNames;
    for (const sync::Client& client : clients)
        if (!client.deletedAt)
            clientNames.insert(client.id, client.name);

    QList<ProjectCandidate> candidates;
    for (const sync::Project& project : projects) {
        if (project.archivedAt || project.deletedAt)
            continue;
        ProjectCandidate c{project.id, project.name, project.color, {}, normaliseSearchText(project.name),
                           {}};
        if (project.clientId) {
            // A deleted or unknown client yields an empty name and so an empty key, which no query
            // word can match.
            c.clientName = clientNames.value(*project.clientId);
            c.clientKey = normaliseSearchText(c.clientName);
        }
        candidates.append(std::move(c));
    }
    return candidates;
}

QList<ProjectMatch> searchProjects(const QList<ProjectCandidate>& candidates, QStringView query)
{
    const SearchQuery q = SearchQuery::fromInput(query);
    QList<ProjectMatch> matches;
    if (q.isEmpty()) {
        for (const ProjectCandidate& c : candidates.first(std::min(kMaxProjectMatches, candidates.size())))
            matches.append({c, 0});
        return matches;
    }
    for (const ProjectCandidate& c : candidates) {
        // All words must occur in the same field, since name and client are scored apart. For
        // "acme", a project "acme website" gets 78.8, while a client called exactly "acme" brings
        // its project 139.6 / 2 = 69.8.
        const double score = std::max(matchScore(c.nameKey, q), matchScore(c.clientKey, q) / 2);
        if (score > 0)
            matches.append({c, score});
    }
    std::stable_sort(matches.begin(), matches.end(),
                     [](const ProjectMatch& a, const ProjectMatch& b) { return a.score > b.score; });
    // Cut only after sorting, or a better match further down the candidates would be lost.
    if (matches.size() > kMaxProjectMatches)
        matches.resize(kMaxProjectMatches);
    return matches;
}

std::optional<ProjectCandidate> resolveProject(const QList<ProjectCandidate>& candidates, QStringView query)
{
    const QString key = normaliseSearchText(query);
    if (key.isEmpty())
        return std::nullopt;
    std::optional<ProjectCandidate> found;
    for (const ProjectCandidate& c : candidates) {
        if (c.nameKey != key)
            continue;
        // A second project with the same key makes the name ambiguous, so the search ends with
        // nothing.
        if (found)
            return std::nullopt;
        found = c;
    }
    return found;
}

} // namespace kelu::tasks

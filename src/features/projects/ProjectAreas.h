#pragma once

#include "features/projects/ProjectStatus.h"
#include "i18n/Language.h"
#include "sync/domain/Records.h"

#include <QList>
#include <QString>

namespace kelu::projects
{

// Areas in area order: sort key, then name as the language compares names, then id. Deleted
// ones are left out. They point into `clients`.
QList<const sync::Client*> orderedClients(const QList<sync::Client>& clients, i18n::Language language);

// A group of the project list.
struct ProjectGroup {
    QString clientId;                    // empty for the projects without an area
    const sync::Client* client = nullptr; // nullptr for those
    QList<ProjectSummary> projects;
};

// The project list's groups: each area that is not archived, or still holds an active
// project, in area order with its projects; then, when some project has no area (or one that
// is gone), the group without area. Without any area group, one group without area holds
// every project (empty when there are none). `active` are the active projects in portfolio
// order; the groups keep that order.
QList<ProjectGroup> projectGroups(const QList<sync::Client>& clients, const QList<ProjectSummary>& active,
                                  i18n::Language language);

} // namespace kelu::projects

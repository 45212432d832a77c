#pragma once

#include "features/projects/ProjectStatus.h"
#include "i18n/Language.h"
#include "sync/domain/Records.h"

#include <QJsonObject>
#include <QJsonValue>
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

// The colour of a new area: the palette's colour at the number of existing areas, modulo
// the palette's size (the fourth area gets the fourth colour, the seventh the first again).
QString newAreaColor(const QList<sync::Client>& clients);

// The `client.create` payload of a new area: the trimmed name, its colour, and the key after
// the last area in area order.
QJsonObject areaCreatePayload(const QList<sync::Client>& clients, const QString& name, i18n::Language language);

// What leaving the notes field stores: nothing when the text equals the stored notes, null
// for blank text, else the text as typed.
std::optional<QJsonValue> areaNotesCommit(const QString& typed, const std::optional<QString>& stored);

// The custom lists of an area (or, with `inArea` false, every other list), in list order.
QList<const sync::TaskList*> areaLists(const QList<sync::TaskList>& lists, QStringView clientId, bool inArea);

} // namespace kelu::projects

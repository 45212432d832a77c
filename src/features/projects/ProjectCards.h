#pragma once

// How the projects views show a project as a card (the list, an area's detail) and the texts
// they share.

#include "features/projects/ProjectStatus.h"
#include "i18n/Language.h"

#include <QVariantMap>

namespace kelu::projects
{

// A text of the tables in `language`.
QString projectsText(i18n::Language language, const QString& key, const QVariantMap& values = {});

// id, name, color, statusText (with " · manuell" for a manual status), statusTone, manual,
// progress (0–1), progressText, openText, targetText, label. Dates leave out `currentYear`.
QVariantMap projectCard(const ProjectSummary& summary, i18n::Language language, int currentYear);

} // namespace kelu::projects

/*
 * Checks how projects are grouped under areas and what is written when an area is created or its
 * notes are edited. Groups are flattened to one string each, so a single comparison covers the
 * order of areas, the order of projects and which areas are left out. The functions under test
 * take plain lists and return values, so no store is involved.
 */
#include "ProjectsTestSupport.h"

#include "features/projects/ProjectAreas.h"
#include "features/projects/ProjectTemplates.h"

namespace kelu::projects
{
namespace
{

using namespace test;
constexpr auto De = i18n::Language::German;

// The sort key is a separate argument because the order of the areas depends on it; the edit adds
// dates or other fields.
sync::Client area(const QString& id, const QString& name, const QString& key,
                  const std::function<void(sync::Client&)>& edit = {})
{
    sync::Client c;
    c.id = id;
    c.name = name;
    c.sortKey = key;
    if (edit)
        edit(c);
    return c;
}

// "Area: p1, p2" per group, "—" for the group without area.
QStringList shape(const QList<ProjectGroup>& groups)
{
    QStringList out;
    for (const ProjectGroup& g : groups) {
        QStringList ids;
        for (const ProjectSummary& s : g.projects)
            ids << s.project->id;
        // A group without a client is the one for projects that have no area.
        out << (g.client ? g.client->name : u"—"_s) + u": "_s + ids.join(u", "_s);
    }
    return out;
}

QList<ProjectSummary> summaries(const QList<sync::Project>& projects)
{
    QList<ProjectSummary> out;
    // The summaries point into the caller's list, so that list must be a named variable that
    // outlives them; iterating by reference keeps the addresses those of the list's own elements.
    for (const sync::Project& p : projects)
        out.append({&p, {}, ProjectStatus::OnTrack, ProjectStatus::OnTrack});
    return out;
}

TEST(ProjectGroups, AreasInTheirOrderThenTheProjectsWithoutArea)
{
    // Arbeit and Büro share the key a1, so the name decides between them, while Zuhause with a0
    // comes first. Alt is archived and empty and drops out; the other archived area stays because
    // p3 is still in it.
    const QList<sync::Client> clients{
        area(u"c-b"_s, u"Büro"_s, u"a1"_s),
        area(u"c-z"_s, u"Zuhause"_s, u"a0"_s),
        area(u"c-a"_s, u"Arbeit"_s, u"a1"_s),
        area(u"c-old"_s, u"Alt"_s, u"a2"_s, [](sync::Client& c) { c.archivedAt = u"2025-01-01T00:00:00Z"_s; }),
        area(u"c-keep"_s, u"Archiviert, mit Projekt"_s, u"a3"_s,
             [](sync::Client& c) { c.archivedAt = u"2025-01-01T00:00:00Z"_s; }),
        area(u"c-gone"_s, u"Gelöscht"_s, u"a4"_s, [](sync::Client& c) { c.deletedAt = u"2025-01-01T00:00:00Z"_s; }),
    };
    const QList<sync::Project> projects{
        project(u"p1"_s, [](sync::Project& p) { p.clientId = u"c-a"_s; }),
        project(u"p2"_s),
        project(u"p3"_s, [](sync::Project& p) { p.clientId = u"c-keep"_s; }),
        project(u"p4"_s, [](sync::Project& p) { p.clientId = u"c-gone"_s; }),
        project(u"p5"_s, [](sync::Project& p) { p.clientId = u"c-a"_s; }),
    };
    // p4 points to a deleted area and therefore lands beside p2, which never had one. Within a
    // group the projects keep the order of the input.
    EXPECT_EQ(shape(projectGroups(clients, summaries(projects), De)),
              (QStringList{u"Zuhause: "_s, u"Arbeit: p1, p5"_s, u"Büro: "_s, u"Archiviert, mit Projekt: p3"_s,
                           u"—: p2, p4"_s}));
}

TEST(ProjectGroups, WithoutAreasOneGroupHoldsEverything)
{
    const QList<sync::Project> projects{project(u"p1"_s), project(u"p2"_s)};
    EXPECT_EQ(shape(projectGroups({}, summaries(projects), De)), QStringList{u"—: p1, p2"_s});
    // Even with no projects there is one group, so a caller gets an empty group and not an empty
    // list.
    EXPECT_EQ(shape(projectGroups({}, {}, De)), QStringList{u"—: "_s});
    // Only archived, empty areas: as if there were none.
    const QList<sync::Client> archived{
        area(u"c"_s, u"Alt"_s, u"a0"_s, [](sync::Client& c) { c.archivedAt = u"2025-01-01T00:00:00Z"_s; })};
    EXPECT_EQ(shape(projectGroups(archived, summaries(projects), De)), QStringList{u"—: p1, p2"_s});
    // An area without projects still groups; then no group without area is needed.
    const QList<sync::Client> one{area(u"c"_s, u"Arbeit"_s, u"a0"_s)};
    const QList<sync::Project> filed{project(u"p1"_s, [](sync::Project& p) { p.clientId = u"c"_s; })};
    EXPECT_EQ(shape(projectGroups(one, summaries(filed), De)), QStringList{u"Arbeit: p1"_s});
}

} // namespace
} // namespace kelu::projects

namespace kelu::projects
{
namespace
{

using namespace test;

TEST(NewAreas, ColourRotatesThroughThePaletteAndTheKeyGoesLast)
{
    // The list grows by one area per round, and both the colour and the key of the next area are
    // derived from it.
    QList<sync::Client> clients;
    QStringList colours;
    for (int i = 0; i < 7; ++i) {
        // The padded name checks that the payload carries it trimmed.
        const QJsonObject payload = areaCreatePayload(clients, u"  Bereich %1 "_s.arg(i), i18n::Language::German);
        EXPECT_EQ(payload.value(u"name"_s).toString(), u"Bereich %1"_s.arg(i));
        colours << payload.value(u"color"_s).toString();
        sync::Client c;
        c.id = u"c%1"_s.arg(i);
        c.name = payload.value(u"name"_s).toString();
        c.sortKey = payload.value(u"sort_key"_s).toString();
        if (!clients.isEmpty()) {
            // Keys are compared as strings, so each new area sorts after the one created before
            // it.
            EXPECT_GT(c.sortKey, clients.last().sortKey);
        }
        clients.append(c);
    }
    EXPECT_EQ(colours[3], QString::fromLatin1(kPalette[3])); // the fourth area, the fourth colour
    EXPECT_EQ(colours[6], QString::fromLatin1(kPalette[0])); // the seventh, the first again
}

TEST(NewAreas, NotesAreStoredOnlyWhenTheyChange)
{
    struct Case {
        const char* name;
        QString typed;
        std::optional<QString> stored;
        // Two kinds of nothing: std::nullopt means no write at all, while a JSON null is a write
        // that clears the stored notes. Blank input gives null only if there was text to clear;
        // otherwise the input is kept with its surrounding spaces.
        std::optional<QJsonValue> expected;
    };
    const Case cases[] = {
        {"unchanged", u"Ansprechpartner: Lena"_s, u"Ansprechpartner: Lena"_s, std::nullopt},
        {"blank stays none", u"   "_s, std::nullopt, std::nullopt},
        {"cleared", u"  \n"_s, u"Alt"_s, QJsonValue(QJsonValue::Null)},
        {"new text as typed", u" Ziele 2025 "_s, std::nullopt, QJsonValue(u" Ziele 2025 "_s)},
        {"changed", u"Neu"_s, u"Alt"_s, QJsonValue(u"Neu"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(areaNotesCommit(c.typed, c.stored), c.expected);
    }
}

} // namespace
} // namespace kelu::projects

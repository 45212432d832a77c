#include "ProjectsTestSupport.h"

#include "features/projects/ProjectAreas.h"

namespace kelu::projects
{
namespace
{

using namespace test;
constexpr auto De = i18n::Language::German;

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
        out << (g.client ? g.client->name : u"—"_s) + u": "_s + ids.join(u", "_s);
    }
    return out;
}

QList<ProjectSummary> summaries(const QList<sync::Project>& projects)
{
    QList<ProjectSummary> out;
    for (const sync::Project& p : projects)
        out.append({&p, {}, ProjectStatus::OnTrack, ProjectStatus::OnTrack});
    return out;
}

TEST(ProjectGroups, AreasInTheirOrderThenTheProjectsWithoutArea)
{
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
    EXPECT_EQ(shape(projectGroups(clients, summaries(projects), De)),
              (QStringList{u"Zuhause: "_s, u"Arbeit: p1, p5"_s, u"Büro: "_s, u"Archiviert, mit Projekt: p3"_s,
                           u"—: p2, p4"_s}));
}

TEST(ProjectGroups, WithoutAreasOneGroupHoldsEverything)
{
    const QList<sync::Project> projects{project(u"p1"_s), project(u"p2"_s)};
    EXPECT_EQ(shape(projectGroups({}, summaries(projects), De)), QStringList{u"—: p1, p2"_s});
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

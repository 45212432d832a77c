/*
 * Checks how projects are narrowed down for the "/" token. projectCandidates first drops archived
 * and deleted projects and attaches client names; searchProjects then ranks those candidates for a
 * query, and resolveProject accepts one only on an exact, unambiguous name. Both lookups work on
 * the candidate list, so what the first step removes can be neither found nor cause a clash. The
 * small builders and idsOf keep the tables down to ids.
 */
#include "features/tasks/ProjectSearch.h"

#include <gtest/gtest.h>

namespace kelu::tasks
{
namespace
{

sync::Project project(const QString& id, const QString& name, std::optional<QString> clientId = {})
{
    sync::Project p;
    p.id = id;
    p.name = name;
    p.clientId = std::move(clientId);
    return p;
}

sync::Client client(const QString& id, const QString& name)
{
    sync::Client c;
    c.id = id;
    c.name = name;
    return c;
}

// Keeps the order of the matches, so comparing the ids checks the ranking as well as the
// selection.
QStringList idsOf(const QList<ProjectMatch>& matches)
{
    QStringList ids;
    for (const ProjectMatch& m : matches)
        ids << m.project.id;
    return ids;
}

QStringList idsOf(const QList<ProjectCandidate>& candidates)
{
    QStringList ids;
    for (const ProjectCandidate& c : candidates)
        ids << c.id;
    return ids;
}

TEST(ProjectSearch, CandidatesAreActiveProjectsWithLiveClients)
{
    sync::Project archived = project("p-archived", "Alt");
    archived.archivedAt = "2025-01-01T00:00:00.000Z";
    sync::Project deleted = project("p-deleted", "Weg");
    deleted.deletedAt = "2025-01-01T00:00:00.000Z";
    sync::Client gone = client("c-gone", "Gone GmbH");
    gone.deletedAt = "2025-01-01T00:00:00.000Z";

    const QList<ProjectCandidate> candidates = projectCandidates(
        {project("p-web", "Website", "c-acme"), archived, project("p-home", "Haus", "c-gone"), deleted,
         project("p-free", "Frei", "c-unknown")},
        {client("c-acme", "Acme"), gone});

    // A deleted or unknown client does not cost the project its place; it just leaves the client
    // name empty.
    EXPECT_EQ(idsOf(candidates), (QStringList{"p-web", "p-home", "p-free"}));
    EXPECT_EQ(candidates[0].clientName, "Acme");
    EXPECT_EQ(candidates[1].clientName, "");
    EXPECT_EQ(candidates[2].clientName, "");
}

class ProjectSearchTest : public ::testing::Test
{
protected:
    // Chosen so that "web" hits one project by name and another by client, the two Alphas tie, and
    // "Straßenfest" needs its ß normalised.
    const QList<ProjectCandidate> candidates = projectCandidates(
        {project("p-relaunch", "Relaunch", "c-web"), project("p-website", "Website"),
         project("p-alpha-1", "Alpha"), project("p-alpha-2", "Alpha"), project("p-garden", "Garten"),
         project("p-strasse", QString::fromUtf8("Straßenfest"))},
        {client("c-web", "Webagentur")});
};

TEST_F(ProjectSearchTest, ScoresRankNameAboveHalfTheClient)
{
    const QList<ProjectMatch> matches = searchProjects(candidates, u"web");
    ASSERT_EQ(idsOf(matches), (QStringList{"p-website", "p-relaunch"}));
    // "website": start of text 30, text starts with the query 40, length 10 - 0.7.
    EXPECT_DOUBLE_EQ(matches[0].score, 30 + 40 + 9.3);
    // Only the client "webagentur" matches, at half its score.
    EXPECT_DOUBLE_EQ(matches[1].score, (30 + 40 + 9.0) / 2);
}

TEST_F(ProjectSearchTest, QueriesAndOrder)
{
    struct Case {
        // Case, ß and trailing blanks do not matter: "STRASSE" and "strasse  " both find
        // "Straßenfest".
        const char* query;
        QStringList expected;
    };
    const Case cases[] = {
        // Equal scores keep the given order.
        {"alpha", {"p-alpha-1", "p-alpha-2"}},
        {"STRASSE", {"p-strasse"}},
        {"strasse  ", {"p-strasse"}},
        // Each text must hold every word: the name one, the client the other is no match.
        {"relaunch webagentur", {}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(idsOf(searchProjects(candidates, QString::fromUtf8(c.query))), c.expected);
    }
}

TEST(ProjectSearch, AtMostEightWithOrWithoutQuery)
{
    QList<sync::Project> projects;
    // Two more than the limit. The names are equally long, so "projekt" scores them all alike and
    // the given order decides which eight remain.
    for (int i = 0; i < 10; ++i)
        projects << project(QStringLiteral("p%1").arg(i), QStringLiteral("Projekt %1").arg(i));
    const QList<ProjectCandidate> candidates = projectCandidates(projects, {});

    const QStringList firstEight{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"};
    EXPECT_EQ(idsOf(searchProjects(candidates, u"")), firstEight);
    // A query of blanks counts as empty and lists the first candidates instead of matching
    // nothing.
    EXPECT_EQ(idsOf(searchProjects(candidates, u"  ")), firstEight);
    EXPECT_EQ(idsOf(searchProjects(candidates, u"projekt")), firstEight);
}

TEST(ProjectSearch, ExactResolutionNeedsOneActiveProjectOfThatName)
{
    // Dropped when the candidates are built, so resolveProject meets a single "Kelu" and has no
    // clash to settle.
    sync::Project archivedTwin = project("p-old-kelu", "Kelu");
    archivedTwin.archivedAt = "2024-01-01T00:00:00.000Z";
    const QList<ProjectCandidate> candidates =
        projectCandidates({project("p-kelu", "Kelu"), archivedTwin, project("p-garden-1", "Garten"),
                           project("p-garden-2", "GÄRTEN"), project("p-garden-3", "garten"),
                           project("p-cafe", QString::fromUtf8("Café"))},
                          {});

    struct Case {
        // Compared in normalised form and as a whole. "gärten" differs from "GÄRTEN" only in case,
        // yet resolves to nothing because "Garten" normalises to the same text. An empty query
        // names no project.
        const char* query;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"kelu", "p-kelu"}, // an archived project of the same name does not count
        {"KELU", "p-kelu"},       {"cafe", "p-cafe"},
        {"garten", std::nullopt},                        // two active projects normalise to "garten"
        {"gärten", std::nullopt}, {"kel", std::nullopt}, // a prefix is no name
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::optional<ProjectCandidate> found = resolveProject(candidates, QString::fromUtf8(c.query));
        // Reduced to the id, with nullopt for no result, so a wrong project and a missing one both
        // fail.
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.expected);
    }
}

} // namespace
} // namespace kelu::tasks

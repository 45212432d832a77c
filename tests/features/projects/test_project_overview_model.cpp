/*
 * Runs the view models for the overview and the area detail against the fixture's data service,
 * from stored rows to the German texts a view would show. Edits go through the shared actions,
 * which a test can make refuse, and their effect is checked in three places: the model's own
 * output, the rows in the store and the collected toasts. Time moves only when a test advances the
 * scheduler, so the pause before a moved card changes column can be checked to the last step.
 */
#include "features/projects/AreaDetailModel.h"
#include "features/projects/ProjectOverviewModel.h"
#include "features/projects/ProjectsViewModel.h"
#include "ProjectsViewFixture.h"

#include <QDateTime>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace kelu::projects
{
namespace
{

using namespace Qt::StringLiterals;

using namespace test;

// Reads one field from each map as text, so numbers and booleans can be compared as strings too; a
// missing field gives an empty string.
QStringList names(const QVariantList& items, const QString& field = u"name"_s)
{
    QStringList out;
    for (const QVariant& item : items)
        out << item.toMap().value(field).toString();
    return out;
}

// The overview and the area detail, their toasts collected.
class Overview : public ProjectsData
{
protected:
    Overview()
    {
        // One sink serves both models, so their toasts land in one list in the order they appear.
        // The mutation is overwritten by each toast and belongs to the latest one.
        const auto sink = [this](QString text, std::optional<sync::Mutation> mutation) {
            toasts << text;
            lastMutation = std::move(mutation);
        };
        overview.setToastSink(sink);
        area.setToastSink(sink);
    }

    // "status: title (meta)…" per column, a held card marked with "*".
    QStringList board() const
    {
        QStringList out;
        for (const QVariant& c : overview.columns()) {
            QStringList cards;
            for (const QVariant& card : c.toMap().value(u"cards"_s).toList()) {
                const QVariantMap m = card.toMap();
                QString shown = m.value(u"title"_s).toString();
                // The brackets are left out when a card has no meta text, so a task without a date
                // shows as its title alone.
                if (!m.value(u"metaText"_s).toString().isEmpty())
                    shown += u" ("_s + m.value(u"metaText"_s).toString() + u")"_s;
                if (m.value(u"held"_s).toBool())
                    shown += u"*"_s;
                cards << shown;
            }
            out << c.toMap().value(u"status"_s).toString() + u": "_s + cards.join(u", "_s);
        }
        return out;
    }
    QString field(const QString& table, const QString& id, const QString& name) const
    {
        for (const QJsonObject& row : session->store().all(table))
            if (row.value(u"id"_s).toString() == id)
                return row.value(name).toVariant().toString();
        return u"<none>"_s;
    }

    QStringList toasts;
    std::optional<sync::Mutation> lastMutation;
    // As members of the derived class, the models are built after the fixture's actions, clock and
    // scheduler and destroyed before them.
    ProjectOverviewModel overview{actions, clock, scheduler};
    AreaDetailModel area{actions, clock};
};

TEST_F(Overview, ThePortfolioShowsFiguresRowsAndTheTimeline)
{
    EXPECT_TRUE(overview.empty());
    const QString move = addProject(1, u"Umzug"_s, {{u"target_date"_s, u"2025-03-31"_s}});
    addTask(2, u"Alt"_s, move, {{u"due_date"_s, u"2025-01-10"_s}}); // five days overdue: critical
    put(u"milestones"_s, 3, {{u"project_id"_s, move}, {u"title"_s, u"Übergabe"_s}, {u"due_date"_s, u"2026-02-01"_s},
                             {u"sort_key"_s, u"a0"_s}});
    const QString site = addProject(4, u"Website"_s, {{u"target_date"_s, u"2025-06-30"_s}});
    addTask(5, u"Texte"_s, site);
    // Archived projects count neither in the figures nor in the rows below.
    addProject(6, u"Archiv"_s, {{u"archived_at"_s, u"2025-01-02T10:00:00Z"_s}});

    EXPECT_EQ(overview.tab(), u"portfolio"_s);
    EXPECT_EQ(names(overview.figures(), u"label"_s),
              (QStringList{u"Aktive Projekte"_s, u"Offene Tasks"_s, u"Überfällig"_s, u"Brauchen Aufmerksamkeit"_s}));
    // Two active projects, two open tasks (Alt and Texte), one of them overdue, and one project
    // that needs attention because it is critical.
    EXPECT_EQ(names(overview.figures(), u"value"_s), (QStringList{u"2"_s, u"2"_s, u"1"_s, u"1"_s}));
    EXPECT_EQ(names(overview.figures(), u"tone"_s), (QStringList{u""_s, u""_s, u"danger"_s, u"warning"_s}));

    EXPECT_EQ(names(overview.rows()), (QStringList{u"Umzug"_s, u"Website"_s}));
    const QVariantMap first = overview.rows().first().toMap();
    // The open milestone takes the place of the target date in the subline. It falls in 2026, so
    // the year is shown, while the target date in 2025 further down has none.
    EXPECT_EQ(first.value(u"subline"_s).toString(), u"Übergabe · 1. Feb. 2026"_s);
    EXPECT_EQ(first.value(u"statusText"_s).toString(), u"Kritisch"_s);
    EXPECT_EQ(first.value(u"label"_s).toString(), u"„Umzug“ im Board öffnen"_s);
    // Window: 1 January to 30 April (120 days); 31 March is day 89.
    EXPECT_DOUBLE_EQ(first.value(u"targetPosition"_s).toDouble(), 89.5 / 120);
    EXPECT_EQ(first.value(u"targetLabel"_s).toString(), u"Zieldatum Mo., 31. März"_s);
    const QVariantMap second = overview.rows().last().toMap();
    EXPECT_EQ(second.value(u"subline"_s).toString(), u"Ziel 30. Juni"_s);
    // The window ends on 30 April, and the row uses -1 to say that there is no marker.
    EXPECT_EQ(second.value(u"targetPosition"_s).toDouble(), -1); // beyond the four months
    // 15 January is fourteen days after the start, plus half a day to reach the middle of it.
    EXPECT_DOUBLE_EQ(overview.todayPosition(), 14.5 / 120);
    EXPECT_EQ(names(overview.months(), u"label"_s), (QStringList{u"Jan"_s, u"Feb"_s, u"Mär"_s, u"Apr"_s}));

    // The texts follow the language at once, without any change to the rows.
    overview.setLanguage(u"en"_s);
    EXPECT_EQ(overview.rows().first().toMap().value(u"subline"_s).toString(), u"Übergabe · Feb 1, 2026"_s);
    EXPECT_EQ(overview.rows().last().toMap().value(u"subline"_s).toString(), u"Due Jun 30"_s);
    EXPECT_EQ(names(overview.figures(), u"label"_s).last(), u"Need attention"_s);
}

TEST_F(Overview, ARowOpensItsProjectOnTheBoardWhereCardsMoveAndHoldTheirPlace)
{
    const QString move = addProject(1, u"Umzug"_s);
    const QString other = addProject(2, u"Website"_s);
    addTask(3, u"Kisten"_s, move, {{u"due_date"_s, u"2025-01-15"_s}});
    addTask(4, u"Möbel"_s, move, {{u"due_date"_s, u"2025-01-13"_s}});
    addTask(5, u"Keller"_s, move, {{u"status"_s, u"done"_s}, {u"completed_at"_s, u"2025-01-14T09:00:00Z"_s}});
    addTask(6, u"Texte"_s, other);

    // Sets both the tab and the project of the board in one call.
    overview.openOnBoard(move);
    EXPECT_EQ(overview.tab(), u"board"_s);
    EXPECT_EQ(overview.boardProjectId(), move);
    EXPECT_EQ(names(overview.boardProjects(), u"chosen"_s), (QStringList{u"true"_s, u"false"_s}));
    // Möbel was stored after Kisten but is due earlier, so it leads. A done card shows that it is
    // done and not a date, and the task of the other project is absent.
    EXPECT_EQ(board(), (QStringList{u"todo: Möbel (Mo., 13. Jan. · überfällig), Kisten (Heute)"_s, u"doing: "_s,
                                    u"done: Keller (Erledigt)"_s}));
    const QVariantList moves =
        overview.columns().first().toMap().value(u"cards"_s).toList().first().toMap().value(u"moves"_s).toList();
    EXPECT_EQ(names(moves, u"label"_s), QStringList{u"„Möbel“ nach „In Arbeit“ verschieben"_s});

    // Into "In Arbeit": the card stays where it was for the hold, then moves.
    ASSERT_TRUE(overview.moveCard(rowId(4), u"doing"_s));
    // Taken off the list, so that the count further down sees only later toasts.
    EXPECT_EQ(toasts.takeLast(), u"„Möbel“ nach „In Arbeit“ verschoben"_s);
    // The write happens at once; only the display lags behind, with the card marked as held in its
    // old column.
    EXPECT_EQ(field(u"tasks"_s, rowId(4), u"status"_s), u"doing"_s);
    EXPECT_EQ(board().first(), u"todo: Möbel (Mo., 13. Jan. · überfällig)*, Kisten (Heute)"_s);
    // One step before the end the target column is still empty. The next step completes the 700
    // and the card changes column.
    scheduler.advance(699);
    EXPECT_EQ(board()[1], u"doing: "_s);
    scheduler.advance(1);
    EXPECT_EQ(board(), (QStringList{u"todo: Kisten (Heute)"_s, u"doing: Möbel (Mo., 13. Jan. · überfällig)"_s,
                                    u"done: Keller (Erledigt)"_s}));

    // Onto its own column: nothing. A done card dragged back to "Offen" is reopened.
    EXPECT_FALSE(overview.moveCard(rowId(4), u"doing"_s));
    ASSERT_TRUE(overview.moveCard(rowId(5), u"todo"_s));
    EXPECT_EQ(actions.dispatched.last(), u"task.reopen"_s);
    // A refused move holds nothing and says nothing.
    actions.refuse = true;
    EXPECT_FALSE(overview.moveCard(rowId(3), u"done"_s));
    // The one toast is that of the reopened card, so the refused move has added none.
    EXPECT_EQ(toasts.size(), 1);
    // Kisten sits in the first column, so a hold left over from the refused move would show its
    // mark there.
    EXPECT_FALSE(board().first().contains(u'*'));
    actions.refuse = false;

    // A card of another project cannot be moved from this board.
    EXPECT_FALSE(overview.moveCard(rowId(6), u"doing"_s));
    overview.chooseBoardProject(other);
    EXPECT_EQ(board(), (QStringList{u"todo: Texte"_s, u"doing: "_s, u"done: "_s}));
    EXPECT_EQ(overview.columns().last().toMap().value(u"emptyText"_s).toString(), u"Keine Karten"_s);

    overview.reset();
    EXPECT_EQ(overview.tab(), u"portfolio"_s);
}

TEST_F(Overview, ANewCardGoesAfterTheProjectsTasks)
{
    const QString move = addProject(1, u"Umzug"_s);
    addTask(2, u"Kisten"_s, move, {{u"sort_key"_s, u"a5"_s}});
    // The project is created as an argument and thus stored before the task that refers to it. Its
    // key a8 is the greatest of all tasks and would push the new card further back if keys were
    // compared across projects.
    addTask(3, u"Fremd"_s, addProject(4, u"Website"_s), {{u"sort_key"_s, u"a8"_s}});
    overview.openOnBoard(move);
    EXPECT_EQ(overview.addCardLabel(), u"Karte in „Umzug“ anlegen"_s);
    // A title of spaces only is refused before anything is created; the next one is accepted and
    // trimmed.
    EXPECT_FALSE(overview.addCard(u"   "_s));
    ASSERT_TRUE(overview.addCard(u" Lampen "_s));
    EXPECT_EQ(toasts.takeLast(), u"„Lampen“ angelegt"_s);
    // The new card's id is not known beforehand and is taken from the mutation that came with the
    // toast, so addCard has to succeed first.
    const QString id = lastMutation->entityIds.value(0);
    EXPECT_EQ(field(u"tasks"_s, id, u"project_id"_s), move);
    EXPECT_GT(field(u"tasks"_s, id, u"sort_key"_s), u"a5"_s);
    EXPECT_LT(field(u"tasks"_s, id, u"sort_key"_s), u"a8"_s); // only this project's keys count
    EXPECT_EQ(field(u"tasks"_s, id, u"due_date"_s), QString());
}

TEST_F(Overview, AnAreaIsCreatedAndManagedInItsDetail)
{
    // Works on the same actions as the area detail, so an area created in one model can be opened
    // in the other. It has no sink here and its toast is read from the model itself.
    ProjectsViewModel projects{actions, clock, scheduler};
    const QString move = addProject(1, u"Umzug"_s);
    const QString site = addProject(2, u"Website"_s);
    const QString list = put(u"lists"_s, 3, {{u"name"_s, u"Einkauf"_s}, {u"owner_id"_s, kUser}, {u"sort_key"_s, u"a0"_s}});

    ASSERT_TRUE(projects.createArea(u"  Arbeit "_s));
    EXPECT_EQ(projects.toastText(), u"Bereich „Arbeit“ angelegt"_s);
    // A successful create moves the view straight into the new area, and its id is then handed to
    // the detail.
    EXPECT_EQ(projects.state(), u"area"_s);
    area.setAreaId(projects.areaId());
    ASSERT_TRUE(area.exists());
    EXPECT_EQ(area.name(), u"Arbeit"_s);
    EXPECT_EQ(area.projectCountText(), u"0 Projekte"_s);
    // Both projects are still without an area and are therefore offered for assignment.
    EXPECT_EQ(names(area.otherProjects()), (QStringList{u"Umzug"_s, u"Website"_s}));

    struct Step {
        const char* name;
        std::function<bool()> edit;
        QString toast; // "" when nothing may be dispatched
    };
    // The steps build on each other and must run in this order: assigning or renaming a second
    // time changes nothing only because the step before already did it, and the archive toasts use
    // the new name.
    const Step steps[] = {
        {"assign a project", [&] { return area.assignProject(move); }, u"„Umzug“ zugeordnet"_s},
        {"assign it again", [&] { return area.assignProject(move); }, QString()},
        {"assign a list", [&] { return area.assignList(list); }, u"„Einkauf“ zugeordnet"_s},
        {"rename", [&] { return area.rename(u" Büro "_s); }, u"Umbenannt in „Büro“"_s},
        {"same name", [&] { return area.rename(u"Büro"_s); }, QString()},
        {"notes", [&] { return area.commitNotes(u"Lena, Ziele"_s); }, u"Notizen gespeichert"_s},
        {"same notes", [&] { return area.commitNotes(u"Lena, Ziele"_s); }, QString()},
        {"archive", [&] { return area.setArchived(true); }, u"„Büro“ archiviert"_s},
        {"restore", [&] { return area.setArchived(false); }, u"„Büro“ wiederhergestellt"_s},
        {"unassign the list", [&] { return area.unassignList(list); }, u"„Einkauf“ gelöst"_s},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The index at which the next toast will appear, if there is one.
        const qsizetype before = toasts.size();
        // An edit returns true exactly when it is expected to show a toast; one without effect
        // returns false and stays silent.
        EXPECT_EQ(step.edit(), !step.toast.isEmpty());
        if (!step.toast.isEmpty()) {
            // QList::value gives an empty string when the toast is missing, so the check fails
            // without reading past the end.
            EXPECT_EQ(toasts.value(before), step.toast);
        } else {
            EXPECT_EQ(toasts.size(), before);
        }
    }
    // What is left of all the steps: one project assigned, the other still on offer, the notes
    // kept through archiving and restoring, and the list released again.
    EXPECT_EQ(names(area.projects()), QStringList{u"Umzug"_s});
    EXPECT_EQ(area.projectCountText(), u"1 Projekt"_s);
    EXPECT_EQ(area.projects().first().toMap().value(u"unassignLabel"_s).toString(), u"„Umzug“ vom Bereich lösen"_s);
    EXPECT_EQ(names(area.otherProjects()), QStringList{u"Website"_s});
    EXPECT_EQ(area.notes(), u"Lena, Ziele"_s);
    EXPECT_TRUE(area.lists().isEmpty());

    // Deleting keeps the projects' area id; the detail is done.
    QSignalSpy removed(&area, &AreaDetailModel::removed);
    // The signal spy has to be in place before this call to catch the signal.
    ASSERT_TRUE(area.remove());
    EXPECT_EQ(toasts.last(), u"Bereich „Büro“ gelöscht, Projekte und Listen bleiben"_s);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_FALSE(area.exists());
    // The project still carries the id of the area that is gone, and the other project, never
    // assigned, still has none.
    EXPECT_EQ(field(u"projects"_s, move, u"client_id"_s), projects.areaId());
    EXPECT_EQ(field(u"projects"_s, site, u"client_id"_s), QString());

    // A refused create keeps the view where it was.
    projects.showList();
    actions.refuse = true;
    EXPECT_FALSE(projects.createArea(u"Privat"_s));
    EXPECT_EQ(projects.state(), u"list"_s);
}

} // namespace
} // namespace kelu::projects

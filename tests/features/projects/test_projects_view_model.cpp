/*
 * Runs the view model of the projects page on top of the data fixture and checks what the page
 * would display. A test adds rows, calls show to enter the list, the form or a project's detail,
 * and then edits through the model. Each edit is judged by its returned bool, its toast and the
 * maps the model offers afterwards, which follow changes without another call to show. Edits pass
 * through the fixture's actions, which can be told to refuse and which record what was dispatched.
 * Texts are German until a test switches the language.
 */
#include "features/projects/ProjectsViewModel.h"
#include "features/projects/ProjectTemplates.h"
#include "ProjectsViewFixture.h"

#include <QDateTime>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace kelu::projects
{
namespace
{

using namespace Qt::StringLiterals;

using namespace test;

// The view over the real data service.
class ProjectsView : public ProjectsData
{
protected:
    // Searches all groups, so it works whether or not the list is grouped, and returns the first
    // card with that name. A missing card is reported with ADD_FAILURE because ASSERT macros only
    // work in functions that return void; the empty map then lets the test carry on.
    QVariantMap cardOf(const QString& name) const
    {
        for (const QVariant& g : model.groups())
            for (const QVariant& c : g.toMap().value(u"cards"_s).toList())
                if (c.toMap().value(u"name"_s) == name)
                    return c.toMap();
        ADD_FAILURE() << "no card " << name.toStdString();
        return {};
    }
    // An entry that lacks the field gives an empty string, so a misspelt field shows up in the
    // comparison instead of being skipped.
    QStringList detailList(const QString& key, const QString& field = u"title"_s) const
    {
        QStringList out;
        for (const QVariant& v : model.detail().value(key).toList())
            out << v.toMap().value(field).toString();
        return out;
    }
    // Flattens each group to one line such as "Offen · 2: Alt, Kartons", so a single comparison
    // covers the groups, their counts and the order of the tasks.
    QStringList groupTitles() const
    {
        QStringList out;
        for (const QVariant& g : model.detail().value(u"groups"_s).toList()) {
            QStringList tasks;
            for (const QVariant& t : g.toMap().value(u"tasks"_s).toList())
                tasks << t.toMap().value(u"title"_s).toString();
            out << g.toMap().value(u"title"_s).toString() + u": "_s + tasks.join(u", "_s);
        }
        return out;
    }
    // As a member of the derived class, the model is built after the fixture's actions, clock and
    // scheduler and destroyed before them, so its references stay valid.
    ProjectsViewModel model{actions, clock, scheduler};
};

TEST_F(ProjectsView, TheListShowsActiveProjectsAsCardsAndTheArchive)
{
    const QString move = addProject(1, u"Umzug"_s, {{u"target_date"_s, u"2025-01-31"_s}});
    addTask(2, u"Kisten"_s, move, {{u"status"_s, u"done"_s}, {u"completed_at"_s, u"2025-01-14T09:00:00Z"_s}});
    addTask(3, u"Möbel"_s, move, {{u"due_date"_s, u"2025-01-14"_s}});
    addTask(4, u"Unteraufgabe"_s, move, {{u"parent_task_id"_s, rowId(3)}}); // never counts
    const QString old = addProject(5, u"Alt"_s, {{u"archived_at"_s, u"2025-01-02T10:00:00Z"_s}});
    // An empty argument opens the list; a project id opens its detail, and an object with "create"
    // opens the form.
    model.show({});
    EXPECT_EQ(model.state(), u"list"_s);
    EXPECT_EQ(model.countText(), u"1 aktives Projekt"_s);
    EXPECT_FALSE(model.grouped());
    EXPECT_FALSE(model.empty());
    // Two top-level tasks count, one of them done, hence 50 % and one open. The open one was due
    // yesterday, which is at risk. Counting the subtask would give one of three.
    const QVariantMap card = cardOf(u"Umzug"_s);
    EXPECT_EQ(card.value(u"statusText"_s).toString(), u"Gefährdet"_s);
    EXPECT_EQ(card.value(u"statusTone"_s).toString(), u"warning"_s);
    // A no-break space stands before the percent sign, so an ordinary space here would fail.
    EXPECT_EQ(card.value(u"progressText"_s).toString(), u"50\u00A0% erledigt"_s);
    EXPECT_EQ(card.value(u"openText"_s).toString(), u"1 offen"_s);
    EXPECT_EQ(card.value(u"targetText"_s).toString(), u"Ziel 31. Jan."_s);
    EXPECT_EQ(card.value(u"label"_s).toString(), u"Projekt „Umzug“ öffnen"_s);

    // While the archive is hidden, the button carries the number of archived projects; once shown,
    // it only offers to hide it.
    EXPECT_EQ(model.archiveToggleText(), u"Archiv anzeigen (1)"_s);
    model.setArchiveShown(true);
    EXPECT_EQ(model.archiveToggleText(), u"Archiv ausblenden"_s);
    // Restoring moves the project across at once: the active count goes from 1 to 2 and the
    // archive empties.
    ASSERT_TRUE(model.setArchived(old, false));
    EXPECT_EQ(model.toastText(), u"„Alt“ wiederhergestellt"_s);
    EXPECT_EQ(model.countText(), u"2 aktive Projekte"_s);
    EXPECT_TRUE(model.archive().isEmpty());

    model.setLanguage(u"en"_s);
    // Switching the language rebuilds texts that were already on display, including the date
    // format on the cards.
    EXPECT_EQ(model.countText(), u"2 active projects"_s);
    EXPECT_EQ(cardOf(u"Umzug"_s).value(u"targetText"_s).toString(), u"Due Jan 31"_s);
}

TEST_F(ProjectsView, WithoutProjectsTheListInvitesToStartOne)
{
    model.show({});
    EXPECT_TRUE(model.empty());
    EXPECT_EQ(model.countText(), u"0 aktive Projekte"_s);
    // An area, even an empty one, groups the list instead.
    put(u"clients"_s, 9, {{u"name"_s, u"Arbeit"_s}, {u"owner_id"_s, kUser}, {u"sort_key"_s, u"a0"_s}, {u"color"_s, u"#5CCB8A"_s}});
    // There is still no project, but a group to show is enough to replace the invitation.
    EXPECT_FALSE(model.empty());
    EXPECT_TRUE(model.grouped());
    EXPECT_EQ(model.groups().first().toMap().value(u"countText"_s).toString(), u"0 Projekte"_s);
}

TEST_F(ProjectsView, CreatingFromATemplateOpensTheDetailAndOneUndoRemovesItAll)
{
    model.show(QJsonObject{{u"create"_s, u"Website"_s}});
    EXPECT_EQ(model.state(), u"create"_s);
    EXPECT_EQ(model.createName(), u"Website"_s);
    // Today is 15 January, so 16 days remain and the end of this month is still the first choice.
    const QString monthEnd = model.targetChoices().first().toMap().value(u"date"_s).toString();
    EXPECT_EQ(monthEnd, u"2025-01-31"_s);
    model.setCreateTarget(monthEnd);
    // The label stays empty for a date that is already among the offered choices.
    EXPECT_TRUE(model.createPickedLabel().isEmpty());

    // A name of spaces counts as blank, so nothing is created and the form stays open.
    EXPECT_FALSE(model.submitCreate(u"   "_s, 0, u"client"_s));
    EXPECT_EQ(model.state(), u"create"_s);
    // Simulates the data service turning the action down. The flag has to be reset afterwards, or
    // the real submit below would fail too.
    actions.refuse = true;
    EXPECT_FALSE(model.submitCreate(u"Website"_s, 1, u"client"_s));
    EXPECT_EQ(model.state(), u"create"_s); // the form keeps its input
    EXPECT_FALSE(model.toastVisible());
    actions.refuse = false;

    // The surrounding spaces are trimmed from the name, and 1 is the index of the colour in the
    // palette.
    ASSERT_TRUE(model.submitCreate(u" Website "_s, 1, u"client"_s));
    EXPECT_EQ(model.state(), u"detail"_s);
    EXPECT_EQ(model.toastText(), u"Projekt „Website“ angelegt"_s);
    const QVariantMap detail = model.detail();
    EXPECT_EQ(detail.value(u"name"_s).toString(), u"Website"_s);
    EXPECT_EQ(detail.value(u"color"_s).toString(), QString::fromLatin1(kPalette[1]));
    // Dated milestones come before undated ones. The last milestone of the template received the
    // target date, so it moves ahead of the first, which has none.
    EXPECT_EQ(detailList(u"milestones"_s), (QStringList{u"Abnahme"_s, u"Angebot angenommen"_s}));
    EXPECT_EQ(detailList(u"milestones"_s, u"dateText"_s), (QStringList{u"31. Jan."_s, u"Kein Datum"_s}));
    EXPECT_EQ(groupTitles(), QStringList{u"Offen · 4: Kick-off, Anforderungen, Angebot, Zugänge"_s});
    // One project, four tasks and two milestones make seven rows.
    EXPECT_EQ(rows(u"tasks"_s) + rows(u"milestones"_s) + rows(u"projects"_s), 7);

    model.undoToast();
    // The project was created as a single mutation, so one undo takes back all seven rows.
    EXPECT_EQ(rows(u"tasks"_s) + rows(u"milestones"_s) + rows(u"projects"_s), 0);
    // The detail stays open after the undo and reports that its project no longer exists.
    EXPECT_EQ(model.detail().value(u"exists"_s), false);
}

TEST_F(ProjectsView, DetailEditsEachToastAndUndo)
{
    const QString p = addProject(1, u"Umzug"_s);
    addTask(2, u"Alt"_s, p, {{u"due_date"_s, u"2025-01-10"_s}}); // five days overdue: critical
    model.show(p);
    ASSERT_EQ(model.state(), u"detail"_s);
    EXPECT_EQ(model.detail().value(u"statusText"_s).toString(), u"Kritisch"_s);
    EXPECT_EQ(model.detail().value(u"overdue"_s), 1);
    // The first entry returns to the automatic status and names what that would be; the fixed
    // statuses follow from worst to best.
    EXPECT_EQ(detailList(u"statusOptions"_s, u"name"_s),
              (QStringList{u"Automatisch (Kritisch)"_s, u"Kritisch"_s, u"Gefährdet"_s, u"Im Plan"_s}));

    // An empty toast stands for an edit that must do nothing, so this one field gives both the
    // expected text and the expected return value.
    struct Step {
        const char* name;
        std::function<bool()> edit;
        QString toast; // "" for none
    };
    // The steps run in this order on the same project and build on each other: repeating a status
    // needs the one set before, and the archive toast uses the new name. Moving or removing a step
    // changes what later ones expect.
    const Step steps[] = {
        {"status override", [&] { return model.setStatus(u"on_track"_s); }, u"Status geändert"_s},
        {"same status again", [&] { return model.setStatus(u"on_track"_s); }, QString()},
        {"unknown status", [&] { return model.setStatus(u"fine"_s); }, QString()},
        {"rename", [&] { return model.rename(u" Umzug 2025 "_s); }, u"Umbenannt in „Umzug 2025“"_s},
        {"unchanged name", [&] { return model.rename(u"Umzug 2025"_s); }, QString()},
        {"milestone", [&] { return model.addMilestone(u"Schlüssel"_s); }, u"Meilenstein „Schlüssel“ hinzugefügt"_s},
        {"blank milestone", [&] { return model.addMilestone(u"  "_s); }, QString()},
        {"task", [&] { return model.addTask(u"Kartons"_s); }, u"„Kartons“ angelegt"_s},
        {"archive", [&] { return model.setArchived(p, true); }, u"„Umzug 2025“ archiviert"_s},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Without this, the toast of the previous step would still be visible and a step without
        // effect would seem to have produced one.
        model.closeToast();
        EXPECT_EQ(step.edit(), !step.toast.isEmpty());
        EXPECT_EQ(model.toastText(), step.toast);
        EXPECT_EQ(model.toastVisible(), !step.toast.isEmpty());
    }
    // The override still holds although the task is five days overdue, and the text marks it as
    // manual.
    EXPECT_EQ(model.detail().value(u"statusText"_s).toString(), u"Im Plan · manuell"_s);
    // Archiving keeps the detail open, and the milestone and target edits below still succeed on
    // the archived project.
    EXPECT_EQ(model.detail().value(u"archived"_s), true);
    EXPECT_EQ(groupTitles(), QStringList{u"Offen · 2: Alt, Kartons"_s});

    // The milestone: ticked with its toast, dated through the picker, deleted.
    const QString milestone = model.detail().value(u"milestones"_s).toList().first().toMap().value(u"id"_s).toString();
    ASSERT_TRUE(model.toggleMilestone(milestone));
    EXPECT_EQ(model.toastText(), u"Meilenstein „Schlüssel“ erreicht"_s);
    // This call has to come first, since it decides what the picker changes; pickDay itself
    // receives only a date.
    model.pickMilestoneDate(milestone);
    model.picker()->pickDay(u"2025-01-20"_s);
    EXPECT_EQ(model.toastText(), u"Verschoben"_s);
    EXPECT_EQ(detailList(u"milestones"_s, u"dateText"_s), QStringList{u"20. Jan."_s});
    ASSERT_TRUE(model.deleteMilestone(milestone));
    EXPECT_EQ(model.toastText(), u"Meilenstein „Schlüssel“ gelöscht"_s);
    EXPECT_TRUE(detailList(u"milestones"_s).isEmpty());

    // The target date through the picker; "no date" clears it.
    model.pickTarget();
    model.picker()->pickDay(u"2025-01-05"_s); // past dates are allowed here
    EXPECT_EQ(model.toastText(), u"Zieldatum geändert"_s);
    EXPECT_EQ(model.detail().value(u"targetLabel"_s).toString(), u"Zieldatum ändern: 5. Jan."_s);
    // The picker is opened anew for each change, as the target is set once and then cleared.
    model.pickTarget();
    model.picker()->pickNone();
    EXPECT_EQ(model.detail().value(u"targetText"_s).toString(), u"Ohne Zieldatum"_s);

    // Ctrl+Z undoes the newest change: the target comes back.
    ASSERT_TRUE(model.undoShortcut());
    EXPECT_EQ(model.detail().value(u"targetText"_s).toString(), u"5. Jan."_s);
}

TEST_F(ProjectsView, ProjectTasksTickWithTheListsToastsAndRefusalsStaySilent)
{
    const QString p = addProject(1, u"Umzug"_s);
    const QString t = addTask(2, u"Kisten"_s, p);
    model.show(p);
    ASSERT_TRUE(model.toggleTask(t));
    EXPECT_EQ(model.toastText(), u"„Kisten“ erledigt"_s);
    // Groups without tasks are left out, so after ticking the only task just the done group
    // remains.
    EXPECT_EQ(groupTitles(), QStringList{u"Erledigt · 1: Kisten"_s});
    ASSERT_TRUE(model.toggleTask(t));
    EXPECT_EQ(model.toastText(), u"„Kisten“ wieder offen"_s);

    // The toast from ticking has to go first, so that one visible at the end could only come from
    // a refused edit.
    model.closeToast();
    actions.refuse = true;
    EXPECT_FALSE(model.addTask(u"Neu"_s));
    EXPECT_FALSE(model.toggleTask(t));
    EXPECT_FALSE(model.toastVisible());
}

TEST_F(ProjectsView, AViewerSeesTheProjectAndChangesNothing)
{
    const QString p = addProject(1, u"Umzug"_s);
    const QString t = addTask(2, u"Kisten"_s, p);
    model.show(p);
    model.setOwnRole(u"viewer"_s);
    EXPECT_EQ(model.detail().value(u"canEdit"_s), false);
    // The count is compared after the attempts, because returning false is not enough: a viewer's
    // edit must not reach the actions at all.
    const qsizetype before = actions.dispatched.size();
    EXPECT_FALSE(model.rename(u"Anders"_s));
    EXPECT_FALSE(model.setStatus(u"critical"_s));
    EXPECT_FALSE(model.setArchived(p, true));
    EXPECT_FALSE(model.addMilestone(u"Schlüssel"_s));
    EXPECT_FALSE(model.addTask(u"Neu"_s));
    EXPECT_FALSE(model.toggleTask(t));
    EXPECT_EQ(actions.dispatched.size(), before);

    model.setOwnRole(u"editor"_s);
    EXPECT_EQ(model.detail().value(u"canEdit"_s), true);
    // The same rename that failed for the viewer now works, so the role was what blocked it.
    EXPECT_TRUE(model.rename(u"Anders"_s));
    // Another project starts without a known role.
    model.setOwnRole(u"viewer"_s);
    const QString other = addProject(3, u"Garten"_s);
    // Opening another project drops the viewer role of the previous one, and an unknown role does
    // not block editing.
    model.openDetail(other);
    EXPECT_EQ(model.detail().value(u"canEdit"_s), true);
}

TEST_F(ProjectsView, AnUnknownProjectShowsItIsGone)
{
    model.show(u"0190a000-0000-7000-8000-00000000ffff"_s);
    EXPECT_EQ(model.state(), u"detail"_s);
    EXPECT_EQ(model.detail().value(u"exists"_s), false);
    // With no project behind the detail, an edit is turned down just like a refused one, and the
    // way back to the list still works.
    EXPECT_FALSE(model.rename(u"X"_s));
    model.showList();
    EXPECT_EQ(model.state(), u"list"_s);
}

} // namespace
} // namespace kelu::projects

// The pages over models the test owns (see PageHarness.h): what a person sees and does, and
// what reaches the data and the process's services.

#include "PageHarness.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;

class Pages : public ::testing::Test
{
protected:
    QString status(const QString& title) const
    {
        const auto task = pages.taskTitled(title);
        return task ? task->value(u"status").toString() : u"(none)"_s;
    }
    QJsonValue due(const QString& title) const
    {
        const auto task = pages.taskTitled(title);
        return task ? task->value(u"due_date") : QJsonValue(u"(none)"_s);
    }

    PageHarness pages;
};

// The road of one task through the tasks view: typed into the composer with a date word,
// completed from its row, taken back with Ctrl+Z, dragged onto the "later" tab.
TEST_F(Pages, TasksViewCreatesCompletesUndoesAndMovesByDragging)
{
    ASSERT_TRUE(pages.load("Kelu.Tasks", "TasksPage"));
    pages.tasks.show();
    pages.settle();

    // The title has the keyboard; "@morgen" and a space become the date, Enter creates.
    pages.type(u"Einkaufen @morgen "_s);
    pages.key(Qt::Key_Return);
    EXPECT_EQ(due(u"Einkaufen"_s), QJsonValue(u"2025-06-05"_s));
    EXPECT_EQ(status(u"Einkaufen"_s), u"todo"_s);

    // Tomorrow is in this week's list; its row's box completes it.
    ASSERT_TRUE(pages.click(pages.find(u"tasks-tab-week"_s)));
    EXPECT_EQ(pages.tasks.property("listKey"), u"week"_s);
    QQuickItem* row = pages.find(u"task-row"_s, "title", u"Einkaufen"_s);
    ASSERT_TRUE(row) << "no row for the new task in this week's list";
    ASSERT_TRUE(pages.click(PageHarness::findIn(row, u"task-checkbox"_s)));
    EXPECT_EQ(status(u"Einkaufen"_s), u"done"_s);

    // Ctrl+Z takes it back.
    pages.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(status(u"Einkaufen"_s), u"todo"_s);

    // Dropped on "later", the task loses its date and stays open. The row is taken where its
    // dragged copy's hot spot is, so the drop lands where the pointer is let go.
    row = pages.find(u"task-row"_s, "title", u"Einkaufen"_s);
    ASSERT_TRUE(row);
    ASSERT_TRUE(pages.drag(row, {24, row->height() / 2}, pages.find(u"tasks-tab-later"_s)));
    EXPECT_EQ(due(u"Einkaufen"_s), QJsonValue(QJsonValue::Null)) << "the drop did not take the date away";
    EXPECT_EQ(status(u"Einkaufen"_s), u"todo"_s);
}

// The create button follows the title: off while it is empty, and a click creates like Enter.
TEST_F(Pages, TasksViewCreateButtonWantsATitle)
{
    ASSERT_TRUE(pages.load("Kelu.Tasks", "TasksPage"));
    QQuickItem* create = pages.find(u"tasks-create"_s);
    ASSERT_TRUE(create);
    EXPECT_FALSE(create->isEnabled());
    pages.type(u"Brief"_s);
    EXPECT_TRUE(create->isEnabled());
    ASSERT_TRUE(pages.click(create));
    EXPECT_EQ(status(u"Brief"_s), u"todo"_s);
    EXPECT_FALSE(create->isEnabled()) << "the title was not cleared after creating";
}

// The page follows the panel's language at once.
TEST_F(Pages, TasksViewRedrawsInTheOtherLanguage)
{
    ASSERT_TRUE(pages.load("Kelu.Tasks", "TasksPage"));
    QQuickItem* name = pages.find(u"tasks-list-name"_s);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text"), u"Heute"_s);
    i18n::I18n::forEngine(pages.engine)->panel()->setLanguage(i18n::Language::English);
    pages.settle();
    EXPECT_EQ(name->property("text"), u"Today"_s);
}

// The root page draws the dock for the window labelled "dock" and the panel for any other
// label; the panel, signed in with its data ready, shows the tasks view with the keyboard in
// the composer after a show.
TEST_F(Pages, RootPageDrawsTheDockOrThePanelByTheWindowLabel)
{
    ASSERT_TRUE(pages.load("Kelu.Ui", "Main", {{u"windowLabel"_s, u"dock"_s}}));
    EXPECT_TRUE(pages.find(u"dock"_s));
    EXPECT_FALSE(pages.find(u"panel"_s));

    for (const QString& label : {u"panel"_s, u"sidebar"_s, QString(), u"Dock"_s}) {
        SCOPED_TRACE(label.toStdString());
        ASSERT_TRUE(pages.load("Kelu.Ui", "Main", {{u"windowLabel"_s, label}}));
        EXPECT_EQ(pages.root->property("window"), u"panel"_s);
        EXPECT_TRUE(pages.find(u"panel"_s));
        EXPECT_FALSE(pages.find(u"dock"_s));
    }

    pages.dockPanel.sendShow({u"tasks"_s});
    pages.settle();
    ASSERT_TRUE(pages.find(u"tasks"_s)) << "the panel shows " << pages.frame.property("body").toString().toStdString();
    pages.type(u"Anruf"_s);
    pages.key(Qt::Key_Return);
    EXPECT_EQ(status(u"Anruf"_s), u"todo"_s) << "the composer did not have the keyboard after the show";
}

// Changing a hotkey in the settings: while a row records, the hotkeys are paused (so the
// program's own combination is a key like any other); the process's answer, a duplicate with
// suggestions, shows as an alert under the row, and a suggestion is one click away.
TEST_F(Pages, SettingsRecordAHotkeyAndTakeASuggestion)
{
    ASSERT_TRUE(pages.load("Kelu.Ui", "SettingsPage"));
    QQuickItem* keys = pages.find(u"hotkey-keys-capture"_s);
    ASSERT_TRUE(keys);

    ASSERT_TRUE(pages.click(pages.find(u"hotkey-change-capture"_s)));
    EXPECT_EQ(pages.hotkeys.calls.last(), u"hotkeysPause true"_s) << "recording leaves the hotkeys live";
    EXPECT_TRUE(keys->hasActiveFocus()) << "the row does not take the next key";

    services::HotkeyStatuses duplicate = pages.hotkeys.statuses;
    duplicate[1].problem = services::HotkeyProblem::Duplicate;
    duplicate[1].suggestions = {u"Ctrl+Shift+Alt+N"_s, u"Ctrl+Alt+A"_s};
    pages.hotkeys.nextAnswer = duplicate;
    pages.key(Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(pages.hotkeys.calls.contains(u"hotkeysSet capture Ctrl+Alt+Space"_s))
        << pages.hotkeys.calls.join(u", "_s).toStdString();
    EXPECT_TRUE(pages.hotkeys.calls.contains(u"hotkeysPause false"_s)) << "the hotkeys stayed paused";
    QQuickItem* problem = pages.find(u"hotkey-problem-capture"_s);
    ASSERT_TRUE(problem) << "no alert for the duplicate";
    EXPECT_FALSE(problem->property("text").toString().isEmpty());

    ASSERT_TRUE(pages.click(pages.find(u"hotkey-suggestion-capture-0"_s)));
    EXPECT_EQ(pages.hotkeys.calls.last(), u"hotkeysSet capture Ctrl+Shift+Alt+N"_s);
    EXPECT_FALSE(pages.find(u"hotkey-problem-capture"_s)) << "the alert stayed after the suggestion was taken";
}

} // namespace
} // namespace kelu::test

// The images the pages load, and their textures, stay in Qt Quick's process-wide pixmap
// cache, which the leak checker at exit reports when the cache has not expired yet. Only
// allocations made under that cache's loader and texture factory are let through; telling
// them apart needs full stacks, which cost this small binary a few seconds.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:QQuickPixmap::load\n"
           "leak:QSGRenderContext::textureForFactory\n";
}

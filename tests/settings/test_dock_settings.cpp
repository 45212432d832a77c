/*
 * Tests the dock section of the settings against a fake dock that logs the calls it gets. A change
 * goes to the dock first and, if the dock accepts it, on to the profile writer; a change made
 * elsewhere comes back as a mode event that is delivered later. The fixture writes the profile
 * calls into the same log as the dock calls, so one list comparison checks both the calls and
 * their order. A section has to be started before its values are read, and drainEvents() has to
 * run before an event's effect is checked.
 */
#include "settings/DockSettings.h"

#include "support/FakeServices.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;
using settings::DockSettings;

// The process's dock; the profile writes go into the log of its calls, so the order of both
// shows.
class DockSettingsTest : public ::testing::Test
{
protected:
    // Gives the two callbacks of a profile, one for profile fields and one for settings keys. They
    // capture the fixture, so a section using them must not outlive the test.
    settings::ProfileWriter writer()
    {
        return {[this](const QString& field, const QJsonValue& value) {
                    dock.calls.append(u"profile "_s + field + u'=' + value.toVariant().toString());
                    return true;
                },
                [this](const QString& key, const QJsonValue& value) {
                    dock.calls.append(u"setting "_s + key + u'=' + value.toVariant().toString());
                    return true;
                }};
    }
    // The section, started; what it read to start is not part of the log.
    std::unique_ptr<DockSettings> started(settings::ProfileWriter profile)
    {
        // The section is handed out by pointer because a QObject can be neither copied nor moved.
        auto section = std::make_unique<DockSettings>(dock, std::move(profile));
        section->start();
        drainEvents();
        dock.calls.clear();
        return section;
    }

    FakeDockPanel dock;
};

// The single dockModeGet in the log shows that the later change was taken from the event's own
// payload, without asking the dock again.
TEST_F(DockSettingsTest, ReadsTheModeOnceAndFollowsItsEvent)
{
    dock.mode.side = services::DockSide::Left;
    DockSettings section(dock, writer());
    section.start();
    EXPECT_EQ(section.side(), u"left"_s);

    dock.sendMode({false, true, services::DockSide::Right, true});
    EXPECT_EQ(section.side(), u"left"_s) << "the change arrives later";
    drainEvents();
    EXPECT_EQ(section.side(), u"right"_s);
    EXPECT_TRUE(section.autoHide());
    EXPECT_EQ(dock.calls, QStringList{u"dockModeGet"_s});
}

TEST_F(DockSettingsTest, TheProcessMovesFirstAndTheProfileFollows)
{
    const auto section = started(writer());

    section->chooseSide(u"left"_s);
    section->setAutoHide(true);
    EXPECT_EQ(dock.calls, (QStringList{u"dockSetSide left"_s, u"profile dock_side=left"_s,
                                       u"dockSetAutoHide true"_s, u"setting autoHide=true"_s}));
    // No drainEvents() runs before these checks, so the new values must be in place as soon as the
    // calls return.
    EXPECT_EQ(section->side(), u"left"_s);
    EXPECT_TRUE(section->autoHide());

    // Choosing what is already there asks nobody.
    dock.calls.clear();
    section->chooseSide(u"left"_s);
    EXPECT_TRUE(dock.calls.isEmpty());
}

TEST_F(DockSettingsTest, ARefusedChangeKeepsTheLastValueAndStaysOffTheProfile)
{
    const auto section = started(writer());
    // Refusals are listed by call name without the argument. The fake still logs a refused call,
    // which is why the cases below expect it in the log.
    dock.refusing = {u"dockSetAutoHide"_s, u"dockSetSide"_s};
    struct Case {
        const char* name;
        std::function<void()> change;
        QStringList calls;
    };
    const Case cases[] = {
        {"auto-hide refused by the process",
         [&] { section->setAutoHide(true); },
         {u"dockSetAutoHide true"_s}},
        {"side refused by the process", [&] { section->chooseSide(u"left"_s); }, {u"dockSetSide left"_s}},
        // No such edge: the dock is not even asked.
        {"unknown side", [&] { section->chooseSide(u"top"_s); }, {}},
    };
    // The cases share one section, which works because each must leave it at side right without
    // auto-hide, the state the next one starts from. The spy is made anew in each round, so its
    // count belongs to that case alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dock.calls.clear();
        QSignalSpy changed(section.get(), &DockSettings::changed);
        c.change();
        EXPECT_EQ(dock.calls, c.calls) << "nothing goes to the profile";
        EXPECT_FALSE(section->autoHide());
        EXPECT_EQ(section->side(), u"right"_s);
        // The control is told to show the old value again.
        EXPECT_EQ(changed.count(), 1);
    }
}

TEST_F(DockSettingsTest, WithoutAProfileTheDockStillChanges)
{
    // The empty writer has no callbacks to call, so the section must get by without them.
    const auto section = started({});
    section->chooseSide(u"left"_s);
    EXPECT_EQ(section->side(), u"left"_s);
    EXPECT_EQ(dock.mode.side, services::DockSide::Left);
}

} // namespace
} // namespace kelu::test

#include "settings/DockSettings.h"

#include "store/CommandTable.h"
#include "store/EventBus.h"

#include "support/QtPrinters.h"
#include "support/RecordingBridge.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;
using settings::DockSettings;

// The process's dock commands, with the order of every call and profile write in one log.
class DockSettingsTest : public ::testing::Test
{
protected:
    DockSettingsTest()
    {
        commands.addSync(u"dock_mode_get"_s,
                         [this](const store::Args&) { return store::CommandResult::success(mode.toJson()); });
        commands.addSync(u"dock_set_side"_s, [this](const store::Args& args) {
            const QString side = args.string(u"side"_s);
            log.append(u"dock_set_side "_s + side);
            if (side != u"left" && side != u"right")
                return store::CommandResult::failure(u"unbekannte Seite"_s);
            mode.side = side;
            return store::CommandResult::success(mode.toJson());
        });
        commands.addSync(u"dock_set_auto_hide"_s, [this](const store::Args& args) {
            log.append(u"dock_set_auto_hide"_s);
            if (refuseAutoHide)
                return store::CommandResult::failure(u"kaputt"_s);
            mode.autoHide = args.boolean(u"enabled"_s);
            return store::CommandResult::success(mode.toJson());
        });
    }

    settings::ProfileWriter writer()
    {
        return {[this](const QString& field, const QJsonValue& value) {
                    log.append(u"profile "_s + field + u'=' + value.toVariant().toString());
                    return true;
                },
                [this](const QString& key, const QJsonValue& value) {
                    log.append(u"setting "_s + key + u'=' + value.toVariant().toString());
                    return true;
                }};
    }

    store::CommandTable commands;
    store::EventBus events;
    RecordingBridge bridge{commands, events};
    bridge::DockMode mode{false, false, u"right"_s, false};
    bool refuseAutoHide = false;
    QStringList log;
};

TEST_F(DockSettingsTest, ReadsTheModeOnceAndFollowsItsEvent)
{
    mode.side = u"left"_s;
    DockSettings section(bridge, writer());
    section.start();
    drainEvents();
    EXPECT_EQ(section.side(), u"left"_s);

    bridge::DockMode moved{false, true, u"right"_s, true};
    events.send(u"dock:mode"_s, moved.toJson());
    drainEvents();
    EXPECT_EQ(section.side(), u"right"_s);
    EXPECT_TRUE(section.autoHide());
}

TEST_F(DockSettingsTest, TheProcessMovesFirstAndTheProfileFollows)
{
    DockSettings section(bridge, writer());
    section.start();
    drainEvents();

    section.chooseSide(u"left"_s);
    section.setAutoHide(true);
    drainEvents();
    EXPECT_EQ(log, (QStringList{u"dock_set_side left"_s, u"profile dock_side=left"_s, u"dock_set_auto_hide"_s,
                                u"setting autoHide=true"_s}));
    EXPECT_EQ(section.side(), u"left"_s);
    EXPECT_TRUE(section.autoHide());

    // Choosing what is already there asks nobody.
    log.clear();
    section.chooseSide(u"left"_s);
    drainEvents();
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(DockSettingsTest, ARefusedChangeKeepsTheLastValueAndStaysOffTheProfile)
{
    DockSettings section(bridge, writer());
    section.start();
    drainEvents();
    refuseAutoHide = true;
    QSignalSpy changed(&section, &DockSettings::changed);

    section.setAutoHide(true);
    section.chooseSide(u"top"_s);
    drainEvents();
    EXPECT_EQ(log, (QStringList{u"dock_set_auto_hide"_s, u"dock_set_side top"_s}));
    EXPECT_FALSE(section.autoHide());
    EXPECT_EQ(section.side(), u"right"_s);
    // The controls were told to show the old values again.
    EXPECT_GE(changed.count(), 2);
}

TEST_F(DockSettingsTest, WithoutAProfileTheDockStillChanges)
{
    DockSettings section(bridge, {});
    section.start();
    drainEvents();
    section.chooseSide(u"left"_s);
    drainEvents();
    EXPECT_EQ(section.side(), u"left"_s);
    EXPECT_EQ(mode.side, u"left"_s);
}

} // namespace
} // namespace kelu::test

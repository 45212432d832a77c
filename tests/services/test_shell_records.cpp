// The texts of the records' enumerations: the settings files and the pages read them, so a
// text that does not come back as its value would lose a setting or a choice.
#include "services/ShellRecords.h"

#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;

TEST(ShellRecordTexts, EachValueComesBackFromItsText)
{
    for (const services::DockSide side : {services::DockSide::Left, services::DockSide::Right})
        EXPECT_EQ(services::dockSideFromString(services::toString(side)), side);
    EXPECT_EQ(services::toString(services::DockSide::Left), u"left"_s);
    EXPECT_EQ(services::toString(services::DockSide::Right), u"right"_s);

    QStringList actions;
    for (const services::HotkeyAction action : services::kHotkeyActions) {
        EXPECT_EQ(services::hotkeyActionFromString(services::toString(action)), action);
        actions << services::toString(action);
    }
    EXPECT_EQ(actions, (QStringList{u"panel"_s, u"capture"_s, u"command"_s}));
}

TEST(ShellRecordTexts, OtherTextsAreNoValue)
{
    for (const QString& text : {u""_s, u"top"_s, u"Left"_s, u" right"_s})
        EXPECT_EQ(services::dockSideFromString(text), std::nullopt) << text.toStdString();
    for (const QString& text : {u""_s, u"agent"_s, u"Panel"_s})
        EXPECT_EQ(services::hotkeyActionFromString(text), std::nullopt) << text.toStdString();
}

} // namespace
} // namespace kelu::test

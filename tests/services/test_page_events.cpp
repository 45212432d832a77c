#include "services/PageEvents.h"

#include "support/TestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace kelu::test
{
namespace
{

using namespace Qt::StringLiterals;

// Every page hears each broadcast, never while the sender is still broadcasting, and all
// broadcasts in the order they were made, whatever their kind.
TEST(PageEvents, BroadcastsReachEveryPageLaterAndInOrder)
{
    services::PageEvents events;
    QStringList heard;
    QObject dock;
    QObject panel;
    QObject::connect(&events, &services::PageEvents::localeChanged, &dock,
                     [&](const QString& locale) { heard << u"dock locale "_s + locale; });
    QObject::connect(
        &events, &services::PageEvents::gameHintChanged, &dock,
        [&](const services::GameHint& hint) { heard << u"dock hint "_s + QString::number(hint.roundsLeft); });
    QObject::connect(&events, &services::PageEvents::localeChanged, &panel,
                     [&](const QString& locale) { heard << u"panel locale "_s + locale; });

    events.broadcastLocale(QStringLiteral("en"));
    events.broadcastGameHint({true, 2});
    events.broadcastLocale(QStringLiteral("de"));
    EXPECT_TRUE(heard.isEmpty());

    drainEvents();
    EXPECT_EQ(heard, (QStringList{u"dock locale en"_s, u"panel locale en"_s, u"dock hint 2"_s,
                                  u"dock locale de"_s, u"panel locale de"_s}));
}

} // namespace
} // namespace kelu::test

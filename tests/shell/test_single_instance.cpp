#include "shell/SingleInstance.h"
#include "support/TestSupport.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QtConcurrent>
#include <gtest/gtest.h>

using namespace kelu::shell;

namespace
{

QString uniqueName()
{
    return QStringLiteral("kelu-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(std::rand());
}

TEST(SingleInstance, SecondLaunchHandsItsArgumentsToTheRunningOne)
{
    const QString name = uniqueName();
    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy launched(&running, &SingleInstance::launched);

    // The second process blocks while it waits for the answer; run it off this thread so
    // the running one can answer.
    const QStringList args{"kelu-widget", "kelu-widget://invite?x=1"};
    auto forwarded = QtConcurrent::run([&] { return SingleInstance(name).forwardToRunning(args, "/tmp"); });
    ASSERT_TRUE(kelu::test::spinUntil([&] { return forwarded.isFinished(); }));
    EXPECT_TRUE(forwarded.result());
    ASSERT_EQ(launched.size(), 1);
    EXPECT_EQ(launched[0][0].toStringList(), args);
    EXPECT_EQ(launched[0][1].toString(), "/tmp");
}

TEST(SingleInstance, NobodyRunningMeansNoForward)
{
    EXPECT_FALSE(SingleInstance(uniqueName()).forwardToRunning({"x"}, "/", 200));
}

TEST(SingleInstance, SecondListenerIsRefusedWhileTheFirstLives)
{
    const QString name = uniqueName();
    SingleInstance first(name);
    ASSERT_TRUE(first.listen());
    // The probe connection of the second listener needs the first to accept it.
    auto second = QtConcurrent::run([&] { return SingleInstance(name).listen(); });
    ASSERT_TRUE(kelu::test::spinUntil([&] { return second.isFinished(); }));
    EXPECT_FALSE(second.result());
}

TEST(SingleInstance, StaleSocketOfACrashedProcessIsTakenOver)
{
    const QString name = uniqueName();
    {
        // A server whose socket file stays behind, as after a crash.
        QLocalServer stale;
        stale.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(stale.listen(name));
        stale.close(); // removes the file on Unix; recreate it to simulate the leftover
    }
    QFile leftover(QDir::temp().filePath(name));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    SingleInstance fresh(name);
    EXPECT_TRUE(fresh.listen()) << qPrintable(fresh.errorString());
}

} // namespace

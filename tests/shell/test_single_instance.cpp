#include "shell/SingleInstance.h"
#include "support/TestSupport.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace kelu::shell;

namespace
{

// A socket path in a folder of the test's own, as the program's lies in the runtime folder.
QString uniqueName()
{
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("kelu-test-%1").arg(std::rand()));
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
    QFile leftover(name);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    SingleInstance fresh(name);
    EXPECT_TRUE(fresh.listen()) << qPrintable(fresh.errorString());
}

// The program's socket lies in the user's private runtime folder, not in the shared /tmp
// where anybody could take the name first.
TEST(SingleInstance, TheSocketLiesInThePrivateRuntimeFolder)
{
    const QString name = SingleInstance::defaultName();
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ASSERT_FALSE(runtime.isEmpty());
    EXPECT_EQ(QFileInfo(name).absolutePath(), QFileInfo(runtime).absoluteFilePath());
    EXPECT_EQ(QFileInfo(runtime).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

// Each end checks that the other runs as the same user: a launch (which may carry a sign-in
// code) is neither sent to nor taken from a process of somebody else. Another user is played
// by expecting a user id that is not ours.
TEST(SingleInstance, ALaunchCrossesNoUserBoundary)
{
    const unsigned me = unsigned(geteuid());
    const struct {
        const char* name;
        unsigned listenerTrusts;
        unsigned launcherTrusts;
    } cases[] = {
        {"the running process is another user's", me, me + 1},
        {"the launch comes from another user", me + 1, me},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = uniqueName();
        SingleInstance running(name, c.listenerTrusts);
        ASSERT_TRUE(running.listen());
        QSignalSpy launched(&running, &SingleInstance::launched);
        auto forwarded = QtConcurrent::run(
            [&] { return SingleInstance(name, c.launcherTrusts).forwardToRunning({"kelu-widget", "secret"}, "/", 1000); });
        ASSERT_TRUE(kelu::test::spinUntil([&] { return forwarded.isFinished(); }));
        EXPECT_FALSE(forwarded.result());
        kelu::test::drainEvents();
        EXPECT_EQ(launched.size(), 0);
    }
}

} // namespace

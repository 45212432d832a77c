// The X11 platform against a real X server (Xvfb, one 1920x1080 screen) at a scale factor
// of 1.5, where logical and physical pixels differ and do not always divide evenly, and
// against a private D-Bus session bus.
#include "X11TestSupport.h"
#include "platform/x11/X11Platform.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

using namespace kelu;
using platform::Monitor;
using platform::X11Platform;
namespace x11 = kelu::test::x11;

namespace
{

// The platform object is a member, so it is built before SetUp checks the session, and each test
// gets a new one.
class X11Display : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under run-desktop-session.sh";
        ASSERT_NE(x11::connection(), nullptr);
        // 1920 / 1.5 = 1280 and 1080 / 1.5 = 720. The physical numbers in the tests below hold
        // only at this scale.
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 720))
            << "expects QT_SCALE_FACTOR=1.5 on a 1920x1080 screen";
    }
    X11Platform platform;
};

TEST_F(X11Display, MonitorIsTheScreenInPhysicalPixels)
{
    const QList<Monitor> monitors = platform.monitors();
    ASSERT_EQ(monitors.size(), 1);
    const Monitor& m = monitors.first();
    EXPECT_EQ(m.bounds, QRect(0, 0, 1920, 1080));
    // With no work area announced on the root window, the whole screen counts as usable.
    EXPECT_EQ(m.workArea, QRect(0, 0, 1920, 1080));
    EXPECT_DOUBLE_EQ(m.scale, 1.5);
    EXPECT_FALSE(m.name.isEmpty());
    EXPECT_EQ(m.name, QGuiApplication::primaryScreen()->name());
    EXPECT_EQ(platform.primaryMonitor(), m);
}

// A panel 41 px wide on the left and 37 px high at the bottom, announced the way window
// managers do: neither divides by 1.5, so a detour through logical pixels shows.
TEST_F(X11Display, WorkAreaFollowsTheWindowManagersAnnouncement)
{
    const xcb_atom_t workArea = x11::atom("_NET_WORKAREA");
    // Left, top, width and height in physical pixels: 1920 - 41 = 1879 and 1080 - 37 = 1043.
    // Rounded to logical pixels, 41 would become 27 and come back as 40.5.
    const uint32_t area[] = {41, 0, 1879, 1043};
    xcb_change_property(x11::connection(), XCB_PROP_MODE_REPLACE, x11::root(), workArea, XCB_ATOM_CARDINAL,
                        32, 4, area);
    xcb_flush(x11::connection());
    // The flush only sends the request and does not wait for the server, so the new value has to
    // be waited for.
    EXPECT_TRUE(test::spinUntil([&] {
        return platform.primaryMonitor()->workArea == QRect(41, 0, 1879, 1043);
    })) << "work area "
        << platform.primaryMonitor()->workArea.x() << "," << platform.primaryMonitor()->workArea.y() << " "
        << platform.primaryMonitor()->workArea.width() << "x" << platform.primaryMonitor()->workArea.height();
    EXPECT_EQ(platform.primaryMonitor()->bounds, QRect(0, 0, 1920, 1080));

    // The property sits on the root window and outlives this test; left there, it would change the
    // work area other tests see.
    xcb_delete_property(x11::connection(), x11::root(), workArea);
    xcb_flush(x11::connection());
    EXPECT_TRUE(
        test::spinUntil([&] { return platform.primaryMonitor()->workArea == QRect(0, 0, 1920, 1080); }));
}

TEST_F(X11Display, WindowGeometryRoundTripsInPhysicalPixels)
{
    QWindow window;
    // Without a frame there is only one rectangle to compare, with no borders or title bar to
    // account for.
    window.setFlags(Qt::FramelessWindowHint);
    // One window goes through all cases in order: the first places it before it has been shown,
    // the later ones move it while it is visible. Only the third divides evenly by 1.5, with 300,
    // 600, 420 and 300 becoming 200, 400, 280 and 200.
    const struct {
        const char* what;
        QRect physical;
        bool showFirst;
    } cases[] = {
        {"before the first show", QRect(101, 203, 641, 481), false},
        {"while shown", QRect(1001, 51, 333, 777), true},
        {"even numbers", QRect(300, 600, 420, 300), true},
        {"partly off the screen", QRect(1800, 1000, 301, 201), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.showFirst) {
            window.show();
            ASSERT_TRUE(test::spinUntil([&] { return x11::isViewable(window); }));
        }
        platform.setWindowGeometry(window, c.physical);
        window.show();
        // The server is asked directly, so that an error made alike in the platform's setting and
        // reading cannot cancel itself out.
        EXPECT_TRUE(test::spinUntil([&] { return x11::serverGeometry(window) == c.physical; }))
            << "server has " << x11::serverGeometry(window).value_or(QRect()).x() << ","
            << x11::serverGeometry(window).value_or(QRect()).y() << " "
            << x11::serverGeometry(window).value_or(QRect()).width() << "x"
            << x11::serverGeometry(window).value_or(QRect()).height();
        EXPECT_TRUE(test::spinUntil([&] { return platform.windowGeometry(window) == c.physical; }));
        // Qt's own idea of the window agrees, to the rounding of logical pixels.
        const QRect logical = window.geometry();
        // Logical coordinates are whole numbers: 101 / 1.5 is 67.33, kept as 67, which is 100.5
        // when scaled back.
        EXPECT_NEAR(logical.x() * 1.5, c.physical.x(), 1.0);
        EXPECT_NEAR(logical.width() * 1.5, c.physical.width(), 1.0);
        // Holds for the last case as well, where only 120x80 px of the window are still on the
        // screen.
        EXPECT_EQ(platform.monitorOf(window)->name, platform.primaryMonitor()->name);
    }
    // Set through Qt and therefore logical: -2000 is -3000 in physical pixels, far outside the
    // only monitor.
    window.setGeometry(-2000, -2000, 100, 100);
    EXPECT_TRUE(test::spinUntil([&] { return !platform.monitorOf(window).has_value(); }))
        << "a window on no monitor has none";
}

// Stands in for a file manager on the session bus.
class FakeFileManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
    bool refuse = false;
public slots:
    // Exported over D-Bus by its name and parameter types, so renaming the slot or changing its
    // parameters changes the method callers find.
    void ShowItems(const QStringList& uris, const QString& /*startupId*/)
    {
        if (refuse) {
            // Works only while a call from the bus is being handled, which is what QDBusContext
            // gives access to. The error takes the place of the normal reply.
            sendErrorReply(QDBusError::AccessDenied, "not now");
            return;
        }
        shown += uris;
    }
};

TEST(X11Reveal, AsksTheFileManagerOnTheSessionBus)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under run-desktop-session.sh";
    X11Platform platform;
    const QString file = "/tmp/Kelu Exporte/zeiterfassung-2026-01-31 (2).csv";

    // Nothing owns the name and nothing can be started for it.
    EXPECT_FALSE(test::await(platform.revealInFileManager(file)));

    FakeFileManager manager;
    // A second connection to the same bus, so that the call travels over the bus as it would to
    // another process.
    QDBusConnection managerBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
    // The object comes before the name: as soon as the name has an owner, calls can arrive and
    // need something to answer them.
    ASSERT_TRUE(managerBus.registerObject("/org/freedesktop/FileManager1", &manager,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(managerBus.registerService("org.freedesktop.FileManager1"));

    EXPECT_TRUE(test::await(platform.revealInFileManager(file)));
    // The path becomes a file URI with its blanks as %20, while the parentheses stay as they are.
    // A single entry also shows that the first attempt, made without an owner, was not delivered
    // later.
    EXPECT_EQ(manager.shown, QStringList{"file:///tmp/Kelu%20Exporte/zeiterfassung-2026-01-31%20(2).csv"});

    manager.refuse = true;
    EXPECT_FALSE(test::await(platform.revealInFileManager(file)));

    // Gives the name up again, so that later tests on this bus find no file manager.
    managerBus.unregisterService("org.freedesktop.FileManager1");
    QDBusConnection::disconnectFromBus("fake-file-manager");
}

TEST(X11Reveal, AnswersFalseWithoutABus)
{
    // Qt keeps the failed connection under its name, and the platform below is told to use that
    // name in place of the session bus.
    const QDBusConnection none =
        QDBusConnection::connectToBus("unix:path=/nonexistent/kelu-bus", "kelu-no-bus");
    ASSERT_FALSE(none.isConnected());
    X11Platform platform("kelu-no-bus");
    EXPECT_FALSE(test::await(platform.revealInFileManager("/tmp/x.csv")));
    QDBusConnection::disconnectFromBus("kelu-no-bus");
}

} // namespace

#include "test_x11_display.moc"

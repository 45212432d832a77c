// Global hotkeys under a real X server (Xvfb): keys pressed through the server with xdotool
// (XTEST), and grabs held by another client on a connection of the test's own.
#include "X11TestSupport.h"
#include "platform/x11/X11GlobalHotkeys.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace kelu;
using platform::HotkeyRegistration;
namespace x11 = kelu::test::x11;

namespace
{

constexpr xcb_keysym_t kN = 0x6e;
constexpr uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
// NumLock is Mod2 in the X server's default map (checked where it matters).
constexpr uint16_t kNumLock = XCB_MOD_MASK_2;
constexpr uint16_t kLockForms[] = {0, XCB_MOD_MASK_LOCK, kNumLock, XCB_MOD_MASK_LOCK | kNumLock};

// Another X client, which may hold grabs of its own.
class OtherClient
{
public:
    OtherClient() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(m_c); }

    bool grab(xcb_keycode_t keycode, uint16_t modifiers)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        xcb_generic_error_t* error =
            xcb_request_check(m_c, xcb_grab_key_checked(m_c, 0, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                                        XCB_GRAB_MODE_ASYNC));
        free(error);
        return !error;
    }
    void ungrabAll(xcb_keycode_t keycode)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        xcb_ungrab_key(m_c, keycode, root, XCB_MOD_MASK_ANY);
        free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

private:
    xcb_connection_t* m_c;
};

class X11Hotkeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under run-desktop-session.sh";
        n = x11::keycodeOf(kN);
        ASSERT_NE(n, 0);
    }

    // Presses keys the way a keyboard does, through the server, and waits until everything
    // the server sent for them has been handled here.
    void type(const char* keys)
    {
        ASSERT_EQ(QProcess::execute("xdotool", {"key", keys}), 0) << keys;
        x11::roundTrip();
        test::drainEvents();
    }
    QList<int> pressedIds() const
    {
        QList<int> ids;
        for (const QList<QVariant>& args : spy)
            ids << args.at(0).toInt();
        return ids;
    }

    platform::X11GlobalHotkeys hotkeys;
    QSignalSpy spy{&hotkeys, &platform::GlobalHotkeys::pressed};
    xcb_keycode_t n = 0;
};

TEST_F(X11Hotkeys, APressReachesTheIdOfItsCombinationOnly)
{
    ASSERT_EQ(hotkeys.registerHotkey(7, "Ctrl+Alt+N"), HotkeyRegistration::Registered);
    type("ctrl+alt+n");
    ASSERT_TRUE(test::spinUntil([&] { return spy.size() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).toInt(), 7);
    const quint32 time = spy.at(0).at(1).toUInt();
    EXPECT_NE(time, 0u) << "the server's time of the press";
    // Read at once, the press is at most the few seconds of xdotool's run old; an age
    // taken on a clock other than the server's would come out unknown.
    const auto age = hotkeys.msSincePress(time);
    ASSERT_TRUE(age.has_value()) << "the server's clock is not the monotonic clock";
    EXPECT_LT(*age, 10'000);

    type("ctrl+n");
    type("ctrl+shift+alt+n");
    type("ctrl+alt+m");
    EXPECT_EQ(spy.size(), 1) << "modifiers must match exactly, the key too";

    // The release of the first press was taken for what it is: the next press counts.
    type("ctrl+alt+n");
    EXPECT_TRUE(test::spinUntil([&] { return spy.size() == 2; }));

    hotkeys.unregisterHotkey(7);
    type("ctrl+alt+n");
    EXPECT_EQ(pressedIds(), (QList<int>{7, 7}));
}

TEST_F(X11Hotkeys, NumLockAndCapsLockDoNotStandInTheWay)
{
    ASSERT_EQ(hotkeys.registerHotkey(1, "Ctrl+Alt+N"), HotkeyRegistration::Registered);
    type("Num_Lock");
    ASSERT_EQ(x11::modifierState() & kNumLock, kNumLock) << "NumLock on";
    type("ctrl+alt+n");
    EXPECT_TRUE(test::spinUntil([&] { return spy.size() == 1; }));

    type("Caps_Lock");
    ASSERT_EQ(x11::modifierState() & XCB_MOD_MASK_LOCK, XCB_MOD_MASK_LOCK) << "CapsLock on as well";
    type("ctrl+alt+n");
    EXPECT_TRUE(test::spinUntil([&] { return spy.size() == 2; }));
}

TEST_F(X11Hotkeys, ACombinationAnotherClientHoldsIsAConflictAndLeavesNoGrabBehind)
{
    OtherClient other;
    // The other client holds only the NumLock form: ours would work half the time.
    ASSERT_TRUE(other.grab(n, kCtrlAlt | kNumLock));
    EXPECT_EQ(hotkeys.registerHotkey(1, "Ctrl+Alt+N"), HotkeyRegistration::Conflict);
    EXPECT_TRUE(other.grab(n, kCtrlAlt)) << "the forms granted before the refusal were given back";
    other.ungrabAll(n);

    ASSERT_EQ(hotkeys.registerHotkey(1, "Ctrl+Alt+N"), HotkeyRegistration::Registered);
    for (const uint16_t locks : kLockForms)
        EXPECT_FALSE(other.grab(n, kCtrlAlt | locks)) << "form " << locks << " is ours";

    hotkeys.unregisterHotkey(1);
    for (const uint16_t locks : kLockForms)
        EXPECT_TRUE(other.grab(n, kCtrlAlt | locks)) << "form " << locks << " was given back";
}

TEST_F(X11Hotkeys, OurOwnCombinationUnderAnotherIdIsAConflict)
{
    ASSERT_EQ(hotkeys.registerHotkey(1, "Ctrl+Alt+N"), HotkeyRegistration::Registered);
    EXPECT_EQ(hotkeys.registerHotkey(2, "ctrl + alt + n"), HotkeyRegistration::Conflict);
    EXPECT_EQ(hotkeys.registerHotkey(3, "Ctrl+Alt+Hyper"), HotkeyRegistration::Invalid);
    type("ctrl+alt+n");
    ASSERT_TRUE(test::spinUntil([&] { return spy.size() == 1; }));
    EXPECT_EQ(pressedIds(), QList<int>{1}) << "the first holder keeps it";
}

// What the settings write when a key is pressed, with every modifier: all of it must be
// grabbed, F13 to F24 too, which the usual keyboard maps give other keysyms.
TEST_F(X11Hotkeys, EveryKeyTheSettingsCanRecordIsRegistrable)
{
    QStringList keys{"Space", "Enter",  "Tab",      "Backspace", "Delete", "Insert", "Home",
                     "End",   "PageUp", "PageDown", "Up",        "Down",   "Left",   "Right",
                     "Comma", "Period", "Slash",    "Minus",     "Equal"};
    for (char c = 'A'; c <= 'Z'; ++c)
        keys << QString(QChar(c));
    for (char c = '0'; c <= '9'; ++c)
        keys << QString(QChar(c));
    for (int i = 1; i <= 24; ++i)
        keys << QStringLiteral("F%1").arg(i);
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(hotkeys.registerHotkey(1, "Ctrl+Alt+Shift+Super+" + key), HotkeyRegistration::Registered);
        hotkeys.unregisterHotkey(1);
    }
}

} // namespace

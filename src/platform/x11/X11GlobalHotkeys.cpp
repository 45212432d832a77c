#include "platform/x11/X11GlobalHotkeys.h"

#include "platform/Accelerator.h"
#include "platform/Logging.h"
#include "platform/x11/XcbConnection.h"

#include <QCoreApplication>
#include <QScreen>
#include <qpa/qplatformnativeinterface.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace kelu::platform
{

namespace
{

// Keysyms of the modifier keys, to find which Mod bit each one sits on.
constexpr xcb_keysym_t kNumLock = 0xff7f;
constexpr xcb_keysym_t kAltL = 0xffe9, kAltR = 0xffea, kMetaL = 0xffe7, kMetaR = 0xffe8;
constexpr xcb_keysym_t kSuperL = 0xffeb, kSuperR = 0xffec;

// The Shift, Lock, Control and Mod1 to Mod5 bits of a key event's state; the rest are
// pointer buttons.
constexpr uint16_t kModifierBits = 0xff;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// The server's keyboard map: the keysyms of every keycode, one row per keycode.
class KeyboardMap
{
public:
    explicit KeyboardMap(xcb_connection_t* c)
    {
        const xcb_setup_t* setup = xcb_get_setup(c);
        m_min = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        Reply<xcb_get_keyboard_mapping_reply_t> reply(
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, m_min, uint8_t(count)), nullptr));
        if (!reply)
            return;
        m_perKeycode = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
        m_syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
    }

    // The key that carries the keysym, preferring one where it needs no Shift or other
    // level key (the first column), as XKeysymToKeycode does.
    std::optional<xcb_keycode_t> keycodeOf(xcb_keysym_t keysym) const
    {
        for (int column = 0; column < m_perKeycode; ++column)
            for (size_t row = 0; (row + 1) * m_perKeycode <= m_syms.size(); ++row)
                if (m_syms[row * m_perKeycode + column] == keysym)
                    return xcb_keycode_t(m_min + row);
        return std::nullopt;
    }

    // Whether the map has a row for the keycode.
    bool covers(xcb_keycode_t keycode) const
    {
        return m_perKeycode > 0 && keycode >= m_min &&
               size_t(keycode - m_min + 1) * m_perKeycode <= m_syms.size();
    }

    bool carries(xcb_keycode_t keycode, std::initializer_list<xcb_keysym_t> keysyms) const
    {
        if (!covers(keycode))
            return false;
        const size_t row = keycode - m_min;
        for (int column = 0; column < m_perKeycode; ++column)
            for (const xcb_keysym_t k : keysyms)
                if (m_syms[row * m_perKeycode + column] == k)
                    return true;
        return false;
    }

private:
    xcb_keycode_t m_min = 0;
    int m_perKeycode = 0;
    std::vector<xcb_keysym_t> m_syms;
};

// Which Mod bits Alt, Super and NumLock are on. Alt and Super are nearly always Mod1 and
// Mod4 and keep those when the map does not say; a keyboard without NumLock gives 0.
struct ModifierBits {
    uint16_t alt = XCB_MOD_MASK_1;
    uint16_t super = XCB_MOD_MASK_4;
    uint16_t numLock = 0;
};

ModifierBits readModifierBits(xcb_connection_t* c, const KeyboardMap& map)
{
    ModifierBits out;
    Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!reply)
        return out;
    const int perModifier = reply->keycodes_per_modifier;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    const auto bitCarrying = [&](std::initializer_list<xcb_keysym_t> keysyms) -> std::optional<uint16_t> {
        // Only Mod1 to Mod5 (indexes 3 to 7): Shift, Lock and Control are fixed.
        for (int modifier = 3; modifier < 8; ++modifier)
            for (int i = 0; i < perModifier; ++i)
                if (const xcb_keycode_t k = keycodes[modifier * perModifier + i];
                    k && map.carries(k, keysyms))
                    return uint16_t(1u << modifier);
        return std::nullopt;
    };
    out.alt = bitCarrying({kAltL, kAltR, kMetaL, kMetaR}).value_or(out.alt);
    out.super = bitCarrying({kSuperL, kSuperR}).value_or(out.super);
    out.numLock = bitCarrying({kNumLock}).value_or(0);
    return out;
}

// Window managers refuse to hand the focus to a window that asks with a time stamp older
// than the user's last input. The press reached us through a grab, not through one of
// Qt's windows, so Qt has not seen its time; the panel shown for it asks with this one.
void rememberUserTime(xcb_timestamp_t time)
{
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!native || !screen)
        return;
    using SetTime = void (*)(QScreen*, xcb_timestamp_t);
    for (const char* name : {"setapptime", "setappusertime"})
        // The plugin hands its functions out under one generic type, whatever their own.
        if (auto f = reinterpret_cast<SetTime>(
                reinterpret_cast<void*>(native->nativeResourceFunctionForScreen(name))))
            f(screen, time);
}

} // namespace

X11GlobalHotkeys::X11GlobalHotkeys(QObject* parent) : GlobalHotkeys(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

X11GlobalHotkeys::~X11GlobalHotkeys()
{
    for (const Grab& grab : std::as_const(m_grabs))
        ungrab(grab);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

void X11GlobalHotkeys::ungrab(const Grab& grab)
{
    xcb_connection_t* c = xcbConnection();
    if (!c)
        return;
    for (const uint16_t mask : grab.grabbedMasks)
        xcb_ungrab_key(c, grab.keycode, rootWindow(c), mask);
    // Waits for the server to have done it: another application that is told the
    // combination is free must be able to take it at once.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

HotkeyRegistration X11GlobalHotkeys::registerHotkey(int id, const QString& accelerator)
{
    unregisterHotkey(id);
    const auto combination = parseAccelerator(accelerator);
    if (!combination)
        return HotkeyRegistration::Invalid;
    xcb_connection_t* c = xcbConnection();
    if (!c) {
        qCWarning(lcPlatform) << "no X connection to grab" << accelerator << "on";
        return HotkeyRegistration::Conflict;
    }

    // The map is read again each time: the user may have switched layouts since.
    const KeyboardMap map(c);
    auto keycode = map.keycodeOf(combination->keysym);
    // Evdev keycodes are the Linux input codes plus 8; the key is then found by where it
    // sits, as the key the user pressed in the settings was.
    if (!keycode && combination->inputCode && map.covers(xcb_keycode_t(combination->inputCode + 8)))
        keycode = xcb_keycode_t(combination->inputCode + 8);
    if (!keycode) {
        qCInfo(lcPlatform) << "no key of this keyboard carries" << accelerator;
        return HotkeyRegistration::Conflict;
    }
    const ModifierBits bits = readModifierBits(c, map);
    m_lockMasks = uint16_t(XCB_MOD_MASK_LOCK | bits.numLock);

    Grab grab;
    grab.keycode = *keycode;
    const Modifiers m = combination->modifiers;
    grab.modifiers =
        uint16_t((m.testFlag(Modifier::Ctrl) ? XCB_MOD_MASK_CONTROL : 0) |
                 (m.testFlag(Modifier::Shift) ? XCB_MOD_MASK_SHIFT : 0) |
                 (m.testFlag(Modifier::Alt) ? bits.alt : 0) | (m.testFlag(Modifier::Super) ? bits.super : 0));
    // The server would let us grab our own combination a second time and move it to the
    // newer id; another action already holds it, so it counts as taken.
    for (const Grab& held : std::as_const(m_grabs))
        if (held.keycode == grab.keycode && held.modifiers == grab.modifiers)
            return HotkeyRegistration::Conflict;

    QList<uint16_t> masks;
    for (const uint16_t locks :
         {uint16_t(0), uint16_t(XCB_MOD_MASK_LOCK), bits.numLock, uint16_t(XCB_MOD_MASK_LOCK | bits.numLock)})
        if (!masks.contains(grab.modifiers | locks))
            masks.append(grab.modifiers | locks);

    const xcb_window_t root = rootWindow(c);
    std::vector<xcb_void_cookie_t> cookies;
    for (const uint16_t mask : masks)
        // owner_events off: the press is reported to the root window even when one of our
        // own windows has the focus, so it is handled the same way everywhere.
        cookies.push_back(
            xcb_grab_key_checked(c, 0, root, mask, grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::optional<uint8_t> refusal;
    for (size_t i = 0; i < cookies.size(); ++i) {
        if (Reply<xcb_generic_error_t> error{xcb_request_check(c, cookies[i])})
            refusal = error->error_code;
        else
            grab.grabbedMasks.append(masks[int(i)]);
    }
    if (refusal) {
        // Half a combination would fire with NumLock on and not without it.
        ungrab(grab);
        qCInfo(lcPlatform) << "the X server refused" << accelerator << "with error" << *refusal
                           << "(10: another client holds it)";
        return HotkeyRegistration::Conflict;
    }
    m_grabs.insert(id, grab);
    return HotkeyRegistration::Registered;
}

void X11GlobalHotkeys::unregisterHotkey(int id)
{
    const auto it = m_grabs.constFind(id);
    if (it == m_grabs.constEnd())
        return;
    ungrab(*it);
    m_grabs.erase(it);
}

std::optional<qint64> X11GlobalHotkeys::msSincePress(quint32 time) const
{
    // The X.Org server stamps events with the monotonic clock in milliseconds, cut to 32
    // bits. A server on another machine has another clock, which the plausibility check of
    // ageOnClock catches.
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return std::nullopt;
    const auto ms = quint64(now.tv_sec) * 1000 + quint64(now.tv_nsec) / 1'000'000;
    return ageOnClock(quint32(ms), time);
}

bool X11GlobalHotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_grabs.isEmpty() || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t kind = event->response_type & ~0x80;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
        return false;
    // Press and release events share one layout.
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    xcb_connection_t* c = xcbConnection();
    if (!c || key->event != rootWindow(c))
        return false;

    bool ours = false;
    if (kind == XCB_KEY_RELEASE) {
        // Whatever modifiers are still held: the user may let go of them first.
        for (Grab& grab : m_grabs) {
            if (grab.keycode == key->detail) {
                grab.down = false;
                grab.lastRelease = key->time;
                ours = true;
            }
        }
        return ours;
    }
    const uint16_t modifiers = key->state & kModifierBits & ~m_lockMasks;
    for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) {
        Grab& grab = *it;
        if (grab.keycode != key->detail || grab.modifiers != modifiers)
            continue;
        // A held key repeats: as more presses where the server detects repeats (Qt asks it
        // to), as a release and a press at the same instant where it does not.
        const bool repeat = grab.down || (grab.lastRelease != 0 && grab.lastRelease == key->time);
        grab.down = true;
        if (!repeat) {
            const int id = it.key();
            const xcb_timestamp_t time = key->time;
            rememberUserTime(time);
            // Not from inside Qt's event processing: what a press starts shows windows.
            QMetaObject::invokeMethod(
                this, [this, id, time] { emit pressed(id, time); }, Qt::QueuedConnection);
        }
        return true;
    }
    return false;
}

} // namespace kelu::platform

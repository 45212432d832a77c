// Another application that holds a key combination, as a hotkey tool does: a passive grab of
// KEYSYM with MODIFIERS on the root window, so nobody else can grab it. Each press is handed
// on to the window with the focus (the grab is synchronous and every press is replayed), so
// the combination can still be typed into a window; that is how a test records it in the
// settings while it stays taken.
// Usage: kelu-test-key-holder KEYSYM MODIFIERS   (numbers, e.g. 0x74 0xc for Ctrl+Alt+T)
// Prints "held" once the grab is in place, "pressed" for every press; runs until killed.

#include "support/XcbKeycode.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s KEYSYM MODIFIERS\n", argv[0]);
        return 2;
    }
    const auto keysym = xcb_keysym_t(std::strtoul(argv[1], nullptr, 0));
    const auto modifiers = uint16_t(std::strtoul(argv[2], nullptr, 0));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_keycode_t keycode = kelu::test::keycodeOf(c, keysym);
    if (!keycode) {
        std::fprintf(stderr, "no key gives keysym 0x%x\n", keysym);
        return 1;
    }
    Reply<xcb_generic_error_t> error(
        xcb_request_check(
            c, xcb_grab_key_checked(c, 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC)),
        &std::free);
    if (error) {
        std::fprintf(stderr, "the grab was refused (X error %d)\n", error->error_code);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);

    while (Reply<xcb_generic_event_t> event{xcb_wait_for_event(c), &std::free}) {
        if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
            continue;
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        // The keyboard waits for us; the press goes on to the focused window as if the grab
        // were not there.
        xcb_allow_events(c, XCB_ALLOW_REPLAY_KEYBOARD, press->time);
        xcb_flush(c);
        std::printf("pressed\n");
        std::fflush(stdout);
    }
    return 0;
}

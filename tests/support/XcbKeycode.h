#pragma once

// Key codes by keysym for tests that talk to an X server over xcb alone.

#include <xcb/xcb.h>

#include <cstdlib>

namespace kelu::test
{

// The first key that carries the keysym in any column of the keyboard map, as `xdotool`
// presses it; 0 when no key does.
inline xcb_keycode_t keycodeOf(xcb_connection_t* c, xcb_keysym_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    xcb_keycode_t out = 0;
    if (reply) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int n = xcb_get_keyboard_mapping_keysyms_length(reply);
        for (int i = 0; i < n && !out; ++i)
            if (syms[i] == keysym)
                out = xcb_keycode_t(setup->min_keycode + i / reply->keysyms_per_keycode);
    }
    std::free(reply);
    return out;
}

} // namespace kelu::test

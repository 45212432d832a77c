#pragma once

// Direct questions to the X server, so that tests check what the server did rather than
// what Qt remembers it asked for.

#include "support/XcbKeycode.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QRect>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace kelu::test::x11
{

inline xcb_connection_t* connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

inline xcb_atom_t atom(const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

// The 32-bit values of a property, empty when it is not set.
inline std::vector<uint32_t> cardinals(xcb_window_t window, const char* name, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, window, atom(name), type, 0, 1024), nullptr);
    std::vector<uint32_t> out;
    if (reply && reply->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        out.assign(v, v + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return out;
}

// The window's rectangle on the screen as the server has it.
inline std::optional<QRect> serverGeometry(const QWindow& window)
{
    xcb_connection_t* c = connection();
    const auto id = xcb_window_t(window.winId());
    xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    xcb_translate_coordinates_reply_t* pos =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root(), 0, 0), nullptr);
    std::optional<QRect> out;
    if (geo && pos)
        out = QRect(pos->dst_x, pos->dst_y, geo->width, geo->height);
    free(geo);
    free(pos);
    return out;
}

inline bool isViewable(const QWindow& window)
{
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
        connection(), xcb_get_window_attributes(connection(), xcb_window_t(window.winId())), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    return viewable;
}

// The window the window manager calls active, or none.
inline xcb_window_t activeWindow()
{
    const auto v = cardinals(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return v.empty() ? xcb_window_t(XCB_WINDOW_NONE) : v.front();
}

// The first key that carries the keysym, as `xdotool` presses it.
inline xcb_keycode_t keycodeOf(xcb_keysym_t keysym)
{
    return test::keycodeOf(connection(), keysym);
}

// The modifier and lock bits the server holds now.
inline uint16_t modifierState()
{
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection(), xcb_query_pointer(connection(), root()), nullptr);
    const uint16_t mask = reply ? reply->mask & 0xff : 0;
    free(reply);
    return mask;
}

// Returns once the server has answered a request sent now: the events it sent before are
// then in Qt's queue.
inline void roundTrip()
{
    free(xcb_get_input_focus_reply(connection(), xcb_get_input_focus(connection()), nullptr));
}

inline bool windowManagerRunning()
{
    return !cardinals(root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty();
}

} // namespace kelu::test::x11

#pragma once

#include <QGuiApplication>
#include <xcb/xcb.h>

namespace kelu::platform
{

// The connection of Qt's xcb plugin; none under another platform plugin.
inline xcb_connection_t* xcbConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

inline xcb_window_t rootWindow(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

} // namespace kelu::platform

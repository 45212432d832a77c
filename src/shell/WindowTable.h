#pragma once

#include <QSize>
#include <QString>
#include <array>

namespace kelu::shell
{

// The program's two windows and how each is created. Sizes are logical pixels; the
// placements give them their real position and size after creation.
struct WindowSpec {
    const char* label;
    QSize initialSize;
    bool visibleAfterCreation;
};

inline constexpr std::array<WindowSpec, 2> kWindowTable{{
    {"dock", QSize(56, 356), true},
    {"panel", QSize(420, 720), false},
}};
// Shared by both: no frame or title bar, transparent background, always on top, not in
// the taskbar, not resizable by the user, not focused when created (but can take focus),
// no shadow. Drag and drop is the pages' own business: no host handles file drops.

} // namespace kelu::shell

#pragma once

#include "shell/DockStore.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kelu::shell
{

// The process's state of the dock and the panel. Only the GUI thread touches it: the
// services answering the pages, the hotkeys, the watchers and the focus check all run on
// its event loop, so none of this needs a lock.

struct DockState {
    DockStore store;
    QString path; // dock.json
    bool peek = false;

    bool dragging = false;
    int startY = 0;
};

struct PanelState {
    std::optional<QString> view; // the view last shown
    std::optional<QDateTime> lastHidden;
    bool visible = false;
    bool focusMode = false;
    // Counts the shows, so a focus loss can tell whether the panel was shown again since.
    quint64 shows = 0;
};

} // namespace kelu::shell

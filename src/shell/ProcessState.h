#pragma once

#include "shell/DockStore.h"

#include <QDateTime>
#include <QMutex>
#include <QString>
#include <atomic>
#include <optional>

namespace kelu::shell
{

// Process state shared by commands and threads. Each part has its own lock, held only
// while its fields are read or written, never across a window operation.

struct DockState {
    QMutex storeLock;
    DockStore store;
    QString path; // dock.json

    QMutex peekLock;
    bool peek = false;

    QMutex dragLock;
    bool dragging = false;
    int startY = 0;
};

struct PanelState {
    QMutex lock;
    std::optional<QString> view; // the view last shown
    std::optional<QDateTime> lastHidden;
    bool visible = false;
    bool focusMode = false;
    // Counts the shows, so a focus loss can tell whether the panel was shown again since.
    quint64 shows = 0;
};

// The language of the tray's menu and tooltip: "de" or "en", German until a page says
// otherwise.
struct TrayState {
    QMutex lock;
    QString locale = QStringLiteral("de");
};

// The crash-report consent of this computer, kept in diagnostics.json.
struct DiagnosticsState {
    std::atomic<bool> consent{false};
    QString path;
};

} // namespace kelu::shell

#pragma once

#include "shell/WindowTable.h"

#include <QPointer>
#include <QQuickView>
#include <QUrl>
#include <memory>
#include <optional>

class QQmlEngine;

namespace kelu::platform
{
class Platform;
}

namespace kelu::shell
{

// Creates the dock and panel windows from the window table, each loading the same page
// with its window label.
class ShellWindows
{
public:
    ShellWindows(platform::Platform& platform);
    ~ShellWindows();

    // Answers an error text when a page cannot be loaded.
    std::optional<QString> create(QQmlEngine& engine, const QUrl& page);

    // Shows the windows that are visible after creation, without taking focus. Called
    // once the start-up has placed them, so nothing appears at a provisional position.
    void showInitial();

    QQuickView* dock() const { return m_dock.get(); }
    QQuickView* panel() const { return m_panel.get(); }

private:
    std::unique_ptr<QQuickView> makeWindow(QQmlEngine& engine, const QUrl& page, const WindowSpec& spec,
                                           QString* error);

    platform::Platform& m_platform;
    std::unique_ptr<QQuickView> m_dock;
    std::unique_ptr<QQuickView> m_panel;
};

// Moves and resizes a window whose size the user cannot change: the size limits follow
// the new size.
void setFixedGeometry(platform::Platform& platform, QWindow& window, const QRect& physical);

} // namespace kelu::shell

import QtQuick

Rectangle {
    objectName: "dock"
    color: Theme.dockBg
    border.color: Theme.dockBorder
    border.width: 1
    radius: Theme.radius
    Accessible.role: Accessible.ToolBar
    Accessible.name: "Widget-Dock"
}

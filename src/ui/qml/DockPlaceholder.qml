import QtQuick
import Kelu.Ui

Rectangle {
    objectName: "dock"
    color: Theme.colorDockBg
    border.color: Theme.colorDockBorder
    border.width: 1
    radius: Theme.radiusPanel
    Accessible.role: Accessible.ToolBar
    Accessible.name: "Widget-Dock"
}

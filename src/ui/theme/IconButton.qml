import QtQuick
import Kelu.Theme

// A square button with one outline icon, reachable by keyboard; `name` is what assistive
// technology announces.
Rectangle {
    id: button

    property string icon
    property string name
    property bool current: false
    property bool pressedState: false
    property int iconSize: 18
    signal activated()

    implicitWidth: Theme.sizeControlHeightMd
    implicitHeight: Theme.sizeControlHeightMd
    radius: Theme.radiusSm
    color: current || pressedState ? Theme.colorDockItemActive
                                   : (mouse.containsMouse && enabled ? Theme.colorDockItemHover : "transparent")
    border.width: activeFocus ? 1 : 0
    border.color: Theme.colorBorderAccent
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.checkable: pressedState
    Accessible.checked: pressedState
    Accessible.onPressAction: if (enabled) activated()

    Behavior on color {
        enabled: !Theme.reducedMotion
        ColorAnimation { duration: 120 }
    }

    Image {
        anchors.centerIn: parent
        width: button.iconSize
        height: button.iconSize
        sourceSize: Qt.size(button.iconSize * 2, button.iconSize * 2)
        source: button.icon ? "qrc:/kelu/ui/icons/" + button.icon + ".svg" : ""
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (button.enabled) button.activated()
    }

    Keys.onPressed: event => {
        if (button.enabled && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            button.activated()
            event.accepted = true
        }
    }
}

import QtQuick
import Kelu.Theme

// One entry of a small menu: a line of text, reachable by keyboard, greyed out when disabled.
Rectangle {
    id: entry

    property string text
    property bool checked: false
    signal activated()

    implicitWidth: Math.max(200, label.implicitWidth + 2 * Theme.space3)
    implicitHeight: Theme.sizeControlHeightSm + 2
    radius: Theme.radiusXs
    color: (mouse.containsMouse || activeFocus) && enabled ? Theme.colorDockItemHover
         : checked ? Theme.colorDockItemActive : "transparent"
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: true
    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Accessible.checkable: checked
    Accessible.checked: checked
    Accessible.onPressAction: if (enabled) activated()

    Text {
        id: label
        anchors.left: parent.left
        anchors.leftMargin: Theme.space3
        anchors.verticalCenter: parent.verticalCenter
        text: entry.text
        color: Theme.colorTextPrimary
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: entry.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (entry.enabled) entry.activated()
    }
    Keys.onPressed: event => {
        if (entry.enabled && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            entry.activated()
            event.accepted = true
        }
    }
}

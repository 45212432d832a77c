import QtQuick
import Kelu.Ui

// A text button that may be one choice of a group (radio) or stand alone; reachable by
// keyboard, announced with its text or `name`.
Rectangle {
    id: button

    property string text
    property string name: text
    property bool checked: false
    property bool radio: false
    signal activated()

    implicitWidth: label.implicitWidth + 2 * Theme.space5
    implicitHeight: Theme.sizeControlHeightSm
    radius: Theme.radiusSm
    color: checked ? Theme.colorDockItemActive
                   : (mouse.containsMouse && enabled ? Theme.colorDockItemHover : Theme.colorSurfaceDefault)
    border.width: 1
    border.color: activeFocus ? Theme.colorBorderAccent : (checked ? Theme.colorBorderAccent : Theme.colorBorderDefault)
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: true

    Accessible.role: radio ? Accessible.RadioButton : Accessible.Button
    Accessible.name: name
    Accessible.checkable: radio
    Accessible.checked: checked
    Accessible.onPressAction: if (enabled) activated()

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        color: button.checked ? Theme.colorTextPrimary : Theme.colorTextSecondary
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
        font.weight: Theme.fontWeightMedium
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

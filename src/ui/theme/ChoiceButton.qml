import QtQuick
import Kelu.Theme

// A text button that may be one choice of a group (radio), the primary action of a view or
// a plain button; reachable by keyboard, announced with its text or `name`.
Rectangle {
    id: button

    property string text
    property string name: text
    property bool checked: false
    property bool radio: false
    property bool primary: false
    signal activated()

    implicitWidth: label.implicitWidth + 2 * Theme.space5
    implicitHeight: primary ? Theme.sizeControlHeightMd : Theme.sizeControlHeightSm
    radius: Theme.radiusSm
    color: primary ? (mouse.containsMouse && enabled ? Theme.colorAccentHover : Theme.colorAccentDefault)
                   : checked ? Theme.colorDockItemActive
                   : (mouse.containsMouse && enabled ? Theme.colorDockItemHover : Theme.colorSurfaceDefault)
    border.width: primary && !activeFocus ? 0 : 1
    border.color: activeFocus ? (primary ? Theme.colorAccentSoft : Theme.colorBorderAccent)
                              : (checked ? Theme.colorBorderAccent : Theme.colorBorderDefault)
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
        color: button.primary ? Theme.colorTextOnAccent
                              : button.checked ? Theme.colorTextPrimary : Theme.colorTextSecondary
        font.family: Theme.fontFamilySans
        font.pixelSize: button.primary ? Theme.fontSizeMd : Theme.fontSizeSm
        font.weight: button.primary ? Theme.fontWeightSemibold : Theme.fontWeightMedium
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

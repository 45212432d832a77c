import QtQuick
import Kelu.Theme

// A labelled on/off switch with an optional hint below; the whole row toggles it.
Item {
    id: row

    property string text
    property string hint
    property bool checked: false
    signal toggled(bool on)

    implicitHeight: column.implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.description: hint
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: row.toggled(!row.checked)
    Accessible.onPressAction: row.toggled(!row.checked)

    Column {
        id: column
        width: parent.width
        spacing: Theme.space2

        Item {
            width: parent.width
            height: Math.max(label.implicitHeight, track.height)

            Text {
                id: label
                anchors.left: parent.left
                anchors.right: track.left
                anchors.rightMargin: Theme.space4
                anchors.verticalCenter: parent.verticalCenter
                text: row.text
                wrapMode: Text.WordWrap
                color: Theme.colorTextPrimary
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeMd
            }
            Rectangle {
                id: track
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 20
                radius: height / 2
                color: row.checked ? Theme.colorAccentDefault : Theme.colorSurfaceSunken
                border.width: 1
                border.color: row.activeFocus ? Theme.colorBorderAccent : Theme.colorBorderDefault

                Rectangle {
                    width: 14
                    height: 14
                    radius: 7
                    anchors.verticalCenter: parent.verticalCenter
                    x: row.checked ? parent.width - width - 3 : 3
                    color: row.checked ? Theme.colorTextOnAccent : Theme.colorTextMuted
                    Behavior on x {
                        enabled: !Theme.reducedMotion
                        NumberAnimation { duration: 120 }
                    }
                }
            }
        }
        Text {
            visible: row.hint.length > 0
            width: parent.width
            text: row.hint
            wrapMode: Text.WordWrap
            color: Theme.colorTextMuted
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeSm
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.toggled(!row.checked)
    }
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            row.toggled(!row.checked)
            event.accepted = true
        }
    }
}

import QtQuick
import Kelu.Theme

// A chip in the title input: an icon or a colour dot, a short text and a remove button.
Rectangle {
    id: chip

    property string icon
    property string dotColor
    property string text
    property string removeName
    signal remove()

    implicitWidth: content.implicitWidth + Theme.space2 * 2
    implicitHeight: 22
    radius: Theme.radiusXs
    color: Theme.colorSurfaceAccentTint
    border.width: 1
    border.color: Theme.colorBorderAccent

    Row {
        id: content
        anchors.centerIn: parent
        spacing: Theme.space1

        Image {
            visible: chip.icon.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            sourceSize: Qt.size(24, 24)
            source: chip.icon ? "qrc:/kelu/ui/icons/" + chip.icon + ".svg" : ""
        }
        Rectangle {
            visible: chip.dotColor.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: chip.dotColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            color: Theme.colorTextPrimary
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeXs
            font.weight: Theme.fontWeightMedium
        }
        IconButton {
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 16
            implicitHeight: 16
            iconSize: 10
            icon: "close"
            name: chip.removeName
            onActivated: chip.remove()
        }
    }
}

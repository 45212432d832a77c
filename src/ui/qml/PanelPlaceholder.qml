import QtQuick
import Kelu.Ui

Rectangle {
    objectName: "panel"
    color: Theme.colorPanelBg
    border.color: Theme.colorPanelBorder
    border.width: 1
    radius: Theme.radiusPanel
    Accessible.role: Accessible.Pane
    Accessible.name: "Kelu Widget"

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 8
        Text {
            width: parent.width
            text: "Kelu Widget"
            color: Theme.colorTextPrimary
            font.pixelSize: 18
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: parent.width
            text: "Diese Ansicht wird gerade gebaut. Esc oder ein Klick außerhalb schließt das Panel."
            color: Theme.colorTextMuted
            font.pixelSize: 13
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}

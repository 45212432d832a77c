import QtQuick

Rectangle {
    objectName: "panel"
    color: Theme.panelBg
    border.color: Theme.panelBorder
    border.width: 1
    radius: Theme.radius
    Accessible.role: Accessible.Pane
    Accessible.name: "Kelu Widget"

    Column {
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 8
        Text {
            width: parent.width
            text: "Kelu Widget"
            color: Theme.textPrimary
            font.pixelSize: 18
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: parent.width
            text: "Diese Ansicht wird gerade gebaut. Esc oder ein Klick außerhalb schließt das Panel."
            color: Theme.textMuted
            font.pixelSize: 13
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}

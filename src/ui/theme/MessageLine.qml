import QtQuick
import Kelu.Theme

// A line telling the user how something went: an alert or a status, with an icon, the text
// and a button that closes it. Hidden while `text` is empty.
Rectangle {
    id: line

    property string text
    property bool alert: false
    property string closeName
    signal closed()

    visible: text.length > 0
    implicitHeight: Math.max(label.implicitHeight, closeButton.implicitHeight) + 2 * Theme.space2
    radius: Theme.radiusSm
    color: alert ? Theme.colorStatusDangerBg : Theme.colorStatusSuccessBg
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Image {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: Theme.space4
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        sourceSize: Qt.size(32, 32)
        source: "qrc:/kelu/ui/icons/" + (line.alert ? "alert" : "info") + ".svg"
    }
    Text {
        id: label
        anchors.left: icon.right
        anchors.leftMargin: Theme.space3
        anchors.right: closeButton.left
        anchors.rightMargin: Theme.space2
        anchors.verticalCenter: parent.verticalCenter
        wrapMode: Text.WordWrap
        color: line.alert ? Theme.colorStatusDanger : Theme.colorStatusSuccess
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
        text: line.text
    }
    IconButton {
        id: closeButton
        anchors.right: parent.right
        anchors.rightMargin: Theme.space1
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: Theme.sizeControlHeightSm
        implicitHeight: Theme.sizeControlHeightSm
        iconSize: 14
        icon: "close"
        name: line.closeName
        onActivated: line.closed()
    }
}

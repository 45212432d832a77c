import QtQuick
import Kelu.Theme

// A view's toast at its bottom edge: the message, "Rückgängig" when the action can be undone,
// and a close button. It rises in each time a new message arrives (call play()).
ToastEntry {
    id: entry

    // Names the toast and its undo button (`name` + "-undo") for tests.
    property string name
    property string text
    property bool canUndo: false
    property string undoText
    property string closeText
    signal undo()
    signal dismissed()

    height: toast.height

    Rectangle {
        id: toast
        objectName: entry.name
        width: parent.width
        height: Theme.sizeControlHeightLg
        radius: Theme.radiusMd
        color: Theme.colorSurfaceRaised
        border.width: 1
        border.color: Theme.colorBorderDefault
        Accessible.role: Accessible.AlertMessage
        Accessible.name: toastText.text

        Text {
            id: toastText
            anchors.left: parent.left
            anchors.leftMargin: Theme.space5
            anchors.right: toastButtons.left
            anchors.rightMargin: Theme.space3
            anchors.verticalCenter: parent.verticalCenter
            text: entry.text
            elide: Text.ElideRight
            color: Theme.colorTextPrimary
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeSm
        }
        Row {
            id: toastButtons
            anchors.right: parent.right
            anchors.rightMargin: Theme.space3
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.space1
            ChoiceButton {
                objectName: entry.name + "-undo"
                visible: entry.canUndo
                text: entry.undoText
                onActivated: entry.undo()
            }
            IconButton {
                implicitWidth: Theme.sizeControlHeightSm
                implicitHeight: Theme.sizeControlHeightSm
                iconSize: 14
                icon: "close"
                name: entry.closeText
                onActivated: entry.dismissed()
            }
        }
    }
}

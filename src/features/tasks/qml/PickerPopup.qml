import QtQuick
import QtQuick.Controls.Basic
import Kelu.Theme

// A date picker in a popover. Choosing a day closes it; changing time or duration keeps it
// open; closing it any other way commits, Escape cancels.
Popup {
    id: popup

    required property var picker
    // The popover has gone; typing goes back where it was.
    signal done()

    padding: Theme.space5
    focus: true
    closePolicy: Popup.CloseOnPressOutside
    background: Rectangle {
        color: Theme.colorSurfaceRaised
        radius: Theme.radiusMd
        border.width: 1
        border.color: Theme.colorBorderDefault
    }

    contentItem: DatePicker {
        id: content
        implicitWidth: 300
        picker: popup.picker
        Keys.onShortcutOverride: event => { if (event.key === Qt.Key_Escape) event.accepted = true }
        Keys.onEscapePressed: popup.picker.cancel()
    }

    onOpened: content.focusGrid()
    onClosed: {
        if (popup.picker.open)
            popup.picker.close()
        popup.done()
    }
    Connections {
        target: popup.picker
        function onPicked() { popup.close() }
        function onCancelled() { popup.close() }
    }
}

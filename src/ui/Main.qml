import QtQuick

// The page both windows load; the window label decides what it draws: the dock strip for
// "dock", the panel for anything else.
Item {
    id: page
    objectName: "page"

    required property string windowLabel
    // Mirrors the label the page settled on, for styling and for UI tests.
    readonly property string window: windowLabel === "dock" ? "dock" : "panel"

    Loader {
        anchors.fill: parent
        source: page.window === "dock" ? "DockPage.qml" : "PanelPage.qml"
    }
}

pragma Singleton
import QtQuick

// The few colours the start-up pages draw with.
QtObject {
    readonly property color panelBg: "#14181F"
    readonly property color panelBorder: "#2A303B"
    readonly property color dockBg: "#12151B"
    readonly property color dockBorder: "#2A303B"
    readonly property color textPrimary: "#E9ECF1"
    readonly property color textMuted: "#9AA3B2"
    readonly property int radius: 12
}

import QtQuick
import Kelu.Theme

// A thin progress bar in a given colour, announced with its name and value text.
Rectangle {
    id: bar

    property real value: 0 // 0–1
    property color fill: Theme.colorAccentDefault
    property string name
    property string valueText

    implicitHeight: 6
    radius: height / 2
    color: Theme.colorSurfaceSunken
    Accessible.role: Accessible.ProgressBar
    Accessible.name: name
    Accessible.description: valueText

    Rectangle {
        width: Math.max(0, Math.min(1, bar.value)) * parent.width
        height: parent.height
        radius: parent.radius
        color: bar.fill
    }
}

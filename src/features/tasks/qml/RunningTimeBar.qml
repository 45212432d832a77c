import QtQuick
import Kelu.I18n
import Kelu.Tasks
import Kelu.Theme

// The running timer at the top of the panel: which task runs, its clock, and the button that
// stops every running timer of the user. RunningTime (the view model) decides what shows.
Rectangle {
    id: bar
    objectName: "running-bar"
    readonly property var texts: I18n.panel

    Binding {
        target: RunningTime
        property: "language"
        value: bar.texts.language
    }

    implicitHeight: Math.max(stopButton.implicitHeight, running.implicitHeight) + 2 * Theme.space2
    radius: Theme.radiusSm
    color: Theme.colorSurfaceAccentTint
    border.width: 1
    border.color: Theme.colorBorderAccent
    Accessible.role: Accessible.Grouping
    Accessible.name: RunningTime.label

    Image {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: Theme.space4
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        sourceSize: Qt.size(32, 32)
        source: "qrc:/kelu/ui/icons/clock.svg"
        Accessible.ignored: true
    }
    Text {
        id: running
        objectName: "running-bar-text"
        anchors.left: icon.right
        anchors.leftMargin: Theme.space3
        anchors.right: clock.left
        anchors.rightMargin: Theme.space3
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: RunningTime.runningText
        color: Theme.colorTextPrimary
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
        font.weight: Theme.fontWeightMedium
    }
    Text {
        id: clock
        objectName: "running-bar-clock"
        anchors.right: stopButton.left
        anchors.rightMargin: Theme.space3
        anchors.verticalCenter: parent.verticalCenter
        text: RunningTime.clockText
        color: Theme.colorTextSecondary
        font.family: Theme.fontFamilyMono
        font.pixelSize: Theme.fontSizeSm
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    ChoiceButton {
        id: stopButton
        objectName: "running-bar-stop"
        anchors.right: parent.right
        anchors.rightMargin: Theme.space2
        anchors.verticalCenter: parent.verticalCenter
        text: bar.texts.t("time.stop")
        name: RunningTime.stopLabel
        onActivated: RunningTime.stopAll()
    }
}

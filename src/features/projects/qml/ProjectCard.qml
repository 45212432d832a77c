import QtQuick
import Kelu.I18n
import Kelu.Theme

// A project as a card: colour dot, name and status badge, the progress bar in the project's
// colour, then the open count and the target date. The whole card is a button.
Rectangle {
    id: card

    // One card of Projects.groups.
    required property var project
    readonly property var texts: I18n.panel
    signal activated()

    implicitHeight: content.implicitHeight + 2 * Theme.space4
    radius: Theme.radiusMd
    color: mouse.containsMouse ? Theme.colorSurfaceRaised : Theme.colorSurfaceDefault
    border.width: 1
    border.color: activeFocus ? Theme.colorBorderAccent : Theme.colorBorderSubtle
    activeFocusOnTab: true
    objectName: "project-card"
    Accessible.role: Accessible.Button
    Accessible.name: project.label
    Accessible.onPressAction: card.activated()
    Keys.onReturnPressed: card.activated()
    Keys.onEnterPressed: card.activated()
    Keys.onSpacePressed: card.activated()

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Theme.space4
        spacing: Theme.space3

        Item {
            width: parent.width
            height: Math.max(name.implicitHeight, badge.implicitHeight)
            Rectangle {
                id: dot
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                radius: 5
                color: card.project.color
            }
            Text {
                id: name
                anchors.left: dot.right
                anchors.leftMargin: Theme.space3
                anchors.right: badge.left
                anchors.rightMargin: Theme.space3
                anchors.verticalCenter: parent.verticalCenter
                text: card.project.name
                elide: Text.ElideRight
                color: Theme.colorTextPrimary
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeMd
                font.weight: Theme.fontWeightSemibold
            }
            StatusBadge {
                id: badge
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: card.project.statusText
                tone: card.project.statusTone
                hint: card.project.manual ? card.texts.t("projects.manualHint") : ""
            }
        }
        ProgressBar {
            width: parent.width
            value: card.project.progress
            fill: card.project.color
            name: card.texts.t("projects.progress")
            valueText: card.project.progressText
        }
        Text {
            width: parent.width
            elide: Text.ElideRight
            text: card.project.openText + " · " + card.project.targetText
            color: Theme.colorTextMuted
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeXs
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.activated()
    }
}

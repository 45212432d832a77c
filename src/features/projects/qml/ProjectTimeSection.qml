import QtQuick
import Kelu.I18n
import Kelu.Projects
import Kelu.Theme

// The project detail's time tracking: the total (and the user's part when others have time
// too), the time per task, the CSV export and how it went. ProjectTime (the view model)
// follows the project the detail shows.
Column {
    id: section
    objectName: "project-time"
    readonly property var texts: I18n.panel
    spacing: Theme.space3

    Binding {
        target: ProjectTime
        property: "language"
        value: section.texts.language
    }

    Item {
        width: parent.width
        height: heading.implicitHeight
        SectionLabel {
            id: heading
            text: section.texts.t("time.project.title")
        }
        Text {
            objectName: "project-time-total"
            anchors.right: parent.right
            anchors.verticalCenter: heading.verticalCenter
            text: ProjectTime.totalText
            color: Theme.colorTextPrimary
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeSm
            font.weight: Theme.fontWeightSemibold
        }
    }
    Text {
        objectName: "project-time-mine"
        visible: ProjectTime.mineText !== ""
        text: ProjectTime.mineText
        color: Theme.colorTextSecondary
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
    }
    Text {
        objectName: "project-time-offline"
        visible: ProjectTime.offline
        text: section.texts.t("time.project.offline")
        color: Theme.colorStatusWarning
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
    }
    Text {
        visible: ProjectTime.rows.length === 0
        width: parent.width
        wrapMode: Text.WordWrap
        text: section.texts.t("time.project.empty")
        color: Theme.colorTextMuted
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
    }
    Repeater {
        model: ProjectTime.rows
        Item {
            required property var modelData
            width: section.width
            height: 28
            Accessible.role: Accessible.ListItem
            Accessible.name: modelData.title + ": " + modelData.durationText
            Text {
                anchors.left: parent.left
                anchors.right: rowTime.left
                anchors.rightMargin: Theme.space3
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: modelData.title
                color: Theme.colorTextPrimary
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeMd
            }
            Text {
                id: rowTime
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.durationText
                color: Theme.colorTextSecondary
                font.family: Theme.fontFamilyMono
                font.pixelSize: Theme.fontSizeSm
            }
        }
    }
    ChoiceButton {
        objectName: "project-time-export"
        text: section.texts.t("time.project.export")
        enabled: ProjectTime.canExport
        onActivated: ProjectTime.exportCsv()
    }
    Text {
        objectName: "project-time-result"
        visible: ProjectTime.resultText !== ""
        width: parent.width
        wrapMode: Text.WrapAnywhere
        text: ProjectTime.resultText
        color: ProjectTime.resultFailed ? Theme.colorStatusDanger : Theme.colorStatusSuccess
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
        Accessible.role: ProjectTime.resultFailed ? Accessible.AlertMessage : Accessible.StaticText
        Accessible.name: text
    }
}

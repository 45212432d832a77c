import QtQuick
import Kelu.I18n
import Kelu.Projects
import Kelu.Theme

// The project's public status page: the address with copy, open and revoke, or the button
// that makes one. StatusPage decides; while offline making and revoking are disabled.
Column {
    id: section
    objectName: "status-page-section"
    readonly property var texts: I18n.panel

    spacing: Theme.space3
    Accessible.role: Accessible.Grouping
    Accessible.name: texts.t("sharing.status.title")

    SectionLabel { text: section.texts.t("sharing.status.title") }
    Text {
        width: parent.width
        wrapMode: Text.WordWrap
        text: section.texts.t("sharing.status.lead")
        color: Theme.colorTextMuted
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
    }
    MessageLine {
        width: parent.width
        visible: StatusPage.offline
        text: StatusPage.offline ? section.texts.t("sharing.offline") : ""
    }
    ChoiceButton {
        objectName: "status-page-create"
        visible: !StatusPage.hasLink
        enabled: !StatusPage.offline && !StatusPage.busy
        text: section.texts.t("sharing.status.create")
        onActivated: StatusPage.create()
    }
    Column {
        visible: StatusPage.hasLink
        width: parent.width
        spacing: Theme.space2
        Rectangle {
            width: parent.width
            height: Theme.sizeControlHeightMd
            radius: Theme.radiusSm
            color: Theme.colorSurfaceSunken
            border.width: 1
            border.color: address.activeFocus ? Theme.colorBorderAccent : Theme.colorBorderDefault
            TextInput {
                id: address
                objectName: "status-page-address"
                anchors.fill: parent
                anchors.leftMargin: Theme.space4
                anchors.rightMargin: Theme.space4
                verticalAlignment: TextInput.AlignVCenter
                readOnly: true
                activeFocusOnTab: true
                clip: true
                text: StatusPage.address
                color: Theme.colorTextPrimary
                selectionColor: Theme.colorAccentDefault
                selectedTextColor: Theme.colorTextOnAccent
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeSm
                Accessible.role: Accessible.EditableText
                Accessible.name: section.texts.t("sharing.status.link")
                onActiveFocusChanged: if (activeFocus) selectAll()
                // The address reads from its start.
                onTextChanged: cursorPosition = 0
            }
        }
        Row {
            spacing: Theme.space2
            ChoiceButton {
                text: section.texts.t("sharing.status.copy")
                onActivated: StatusPage.copyAddress()
            }
            ChoiceButton {
                text: section.texts.t("sharing.status.openLink")
                onActivated: StatusPage.openAddress()
            }
            IconButton {
                enabled: !StatusPage.offline && !StatusPage.busy
                icon: "close"
                iconSize: 14
                name: section.texts.t("sharing.status.revokeLabel")
                onActivated: StatusPage.revoke()
            }
        }
        Text {
            text: StatusPage.untilText
            color: Theme.colorTextMuted
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeXs
        }
    }
    MessageLine {
        objectName: "status-page-message"
        width: parent.width
        text: StatusPage.messageText
        alert: StatusPage.messageAlert
        closeName: section.texts.t("common.close")
        onClosed: StatusPage.closeMessage()
    }
}

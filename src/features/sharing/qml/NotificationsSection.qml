import QtQuick
import Kelu.I18n
import Kelu.Sharing
import Kelu.Theme

// The unread notifications, newest first: each with its text, "Accept" on invitations,
// "Open" where the task or project is there, and a dismiss button; the section's own message
// line tells how an acceptance went. Hidden without notifications and without a message.
Column {
    id: section
    objectName: "notifications"
    readonly property var texts: I18n.panel

    visible: Notifications.shown
    spacing: Theme.space2

    Binding {
        target: Notifications
        property: "language"
        value: section.texts.language
    }

    SectionLabel {
        text: section.texts.t("notifications.title") + " · " + Notifications.count
        visible: Notifications.count > 0
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    MessageLine {
        objectName: "notifications-message"
        width: parent.width
        text: Notifications.messageText
        alert: Notifications.messageAlert
        closeName: section.texts.t("common.close")
        onClosed: Notifications.closeMessage()
    }

    Repeater {
        model: Notifications.rows
        delegate: Rectangle {
            id: row
            required property var modelData
            objectName: "notification-" + modelData.id
            width: section.width
            implicitHeight: Math.max(rowText.implicitHeight, buttons.implicitHeight) + 2 * Theme.space2
            radius: Theme.radiusSm
            color: Theme.colorSurfaceDefault
            border.width: 1
            border.color: Theme.colorBorderSubtle
            Accessible.role: Accessible.ListItem
            Accessible.name: modelData.text

            Text {
                id: rowText
                anchors.left: parent.left
                anchors.leftMargin: Theme.space4
                anchors.right: buttons.left
                anchors.rightMargin: Theme.space2
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.WordWrap
                color: Theme.colorTextPrimary
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeSm
                text: row.modelData.text
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: Theme.space1
                anchors.verticalCenter: parent.verticalCenter
                spacing: Theme.space1

                ChoiceButton {
                    objectName: "notification-accept"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.modelData.canAccept
                    enabled: !row.modelData.accepting
                    text: section.texts.t("notifications.accept")
                    onActivated: Notifications.accept(row.modelData.id)
                }
                ChoiceButton {
                    objectName: "notification-open"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.modelData.canOpen
                    text: section.texts.t("notifications.open")
                    onActivated: Notifications.open(row.modelData.id)
                }
                IconButton {
                    objectName: "notification-dismiss"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "close"
                    iconSize: 14
                    name: section.texts.t("notifications.dismissLabel")
                    onActivated: Notifications.dismiss(row.modelData.id)
                }
            }
        }
    }
}

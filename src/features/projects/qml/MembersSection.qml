import QtQuick
import Kelu.I18n
import Kelu.Projects
import Kelu.Tasks
import Kelu.Theme

// The members of the shown project: each with role (a choice and remove for the owner), the
// pending invitations and the invitation form for the owner, a hint for everyone else.
// ProjectMembers decides; while offline every changing control is disabled.
Column {
    id: section
    objectName: "members-section"
    readonly property var texts: I18n.panel
    readonly property var roleChoices: [
        { id: "editor", name: texts.t("sharing.role.editor") },
        { id: "viewer", name: texts.t("sharing.role.viewer") }
    ]
    property string inviteRole: "editor"

    spacing: Theme.space3
    Accessible.role: Accessible.Grouping
    Accessible.name: texts.t("sharing.members.title")

    SectionLabel { text: section.texts.t("sharing.members.title") }

    MessageLine {
        width: parent.width
        visible: ProjectMembers.offline
        text: ProjectMembers.offline ? section.texts.t("sharing.offline") : ""
        alert: false
    }
    Text {
        visible: !ProjectMembers.loaded && !ProjectMembers.loadFailed
        text: section.texts.t("common.loading")
        color: Theme.colorTextSubtle
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
    }
    Row {
        visible: ProjectMembers.loadFailed
        spacing: Theme.space3
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: section.texts.t("sharing.members.loadError")
            color: Theme.colorStatusDanger
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeSm
        }
        ChoiceButton {
            text: section.texts.t("sharing.members.retry")
            onActivated: ProjectMembers.reload()
        }
    }

    Repeater {
        model: ProjectMembers.members
        Column {
            id: member
            required property var modelData
            objectName: "member-row"
            width: section.width
            spacing: Theme.space2
            Item {
                width: parent.width
                height: Theme.sizeControlHeightMd
                Rectangle {
                    id: avatar
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    radius: 14
                    color: Theme.colorSurfaceAccentTint
                    Text {
                        anchors.centerIn: parent
                        text: member.modelData.initial
                        color: Theme.colorAccentSoft
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeSm
                        font.weight: Theme.fontWeightSemibold
                    }
                }
                Text {
                    anchors.left: avatar.right
                    anchors.leftMargin: Theme.space3
                    anchors.right: controls.left
                    anchors.rightMargin: Theme.space2
                    anchors.verticalCenter: parent.verticalCenter
                    text: member.modelData.name
                    elide: Text.ElideRight
                    color: Theme.colorTextPrimary
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeMd
                }
                Row {
                    id: controls
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.space1
                    Text {
                        visible: !member.modelData.editable
                        anchors.verticalCenter: parent.verticalCenter
                        text: member.modelData.roleText
                        color: Theme.colorTextMuted
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeSm
                    }
                    Select {
                        visible: member.modelData.editable
                        enabled: !ProjectMembers.offline
                        name: section.texts.t("sharing.members.roleLabel", { name: member.modelData.name })
                        choices: section.roleChoices
                        value: member.modelData.role
                        onChosen: id => ProjectMembers.setRole(member.modelData.userId, id)
                    }
                    IconButton {
                        visible: member.modelData.editable
                        enabled: !ProjectMembers.offline
                        icon: "close"
                        iconSize: 14
                        name: section.texts.t("sharing.members.remove", { name: member.modelData.name })
                        onActivated: ProjectMembers.askRemoval(member.modelData.userId)
                    }
                }
            }
            // The removal waits for a yes.
            Row {
                visible: ProjectMembers.confirmingRemoval === member.modelData.userId
                spacing: Theme.space2
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, section.width - 200)
                    wrapMode: Text.WordWrap
                    text: section.texts.t("sharing.members.removeConfirm", { name: member.modelData.name })
                    color: Theme.colorTextSecondary
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeSm
                }
                ChoiceButton {
                    primary: true
                    enabled: !ProjectMembers.offline
                    text: section.texts.t("sharing.members.removeYes")
                    onActivated: ProjectMembers.confirmRemoval()
                }
                ChoiceButton {
                    text: section.texts.t("common.cancel")
                    onActivated: ProjectMembers.cancelRemoval()
                }
            }
        }
    }

    // Pending invitations, for the owner.
    SectionLabel {
        visible: ProjectMembers.isOwner && ProjectMembers.invites.length > 0
        text: section.texts.t("sharing.invites.title")
    }
    Repeater {
        model: ProjectMembers.isOwner ? ProjectMembers.invites : []
        Item {
            id: invite
            required property var modelData
            width: section.width
            height: Theme.sizeControlHeightMd
            Column {
                anchors.left: parent.left
                anchors.right: withdraw.left
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    text: invite.modelData.email
                    color: Theme.colorTextPrimary
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeSm
                }
                Text {
                    text: invite.modelData.text
                    color: Theme.colorTextMuted
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeXs
                }
            }
            IconButton {
                id: withdraw
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                enabled: !ProjectMembers.offline
                icon: "close"
                iconSize: 14
                name: section.texts.t("sharing.invites.cancel", { email: invite.modelData.email })
                onActivated: ProjectMembers.cancelInvite(invite.modelData.id)
            }
        }
    }

    // The invitation form, for the owner; a hint for everyone else.
    Row {
        visible: ProjectMembers.isOwner
        width: parent.width
        spacing: Theme.space2
        enabled: !ProjectMembers.offline && !ProjectMembers.sending
        LineForm {
            id: inviteForm
            objectName: "invite-form"
            width: parent.width - roleSelect.width - parent.spacing
            label: section.texts.t("sharing.invite.email")
            placeholder: section.texts.t("sharing.invite.emailPlaceholder")
            maxLength: ProjectMembers.emailMaxLength
            submitText: ProjectMembers.sending ? section.texts.t("sharing.invite.sending")
                                               : section.texts.t("sharing.invite.submit")
            onSubmitted: text => ProjectMembers.submitInvite(text, section.inviteRole)
        }
        Select {
            id: roleSelect
            name: section.texts.t("sharing.invite.role")
            choices: section.roleChoices
            value: section.inviteRole
            onChosen: id => section.inviteRole = id
        }
    }
    // A sent invitation empties the field.
    Connections {
        target: ProjectMembers
        function onInviteSent() { inviteForm.text = "" }
    }
    Text {
        visible: !ProjectMembers.isOwner && ProjectMembers.loaded
        width: parent.width
        wrapMode: Text.WordWrap
        text: section.texts.t("sharing.members.ownerHint")
        color: Theme.colorTextMuted
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
    }
    MessageLine {
        objectName: "members-message"
        width: parent.width
        text: ProjectMembers.messageText
        alert: ProjectMembers.messageAlert
        closeName: section.texts.t("common.close")
        onClosed: ProjectMembers.closeMessage()
    }
}

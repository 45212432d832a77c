import QtQuick
import QtQuick.Controls.Basic
import Kelu.I18n
import Kelu.Projects
import Kelu.Tasks
import Kelu.Theme

// The detail of one area: head with its menu (rename, archive or restore, delete), the notes,
// its projects and lists with the choices to assign others, then its members. AreaDetail
// decides; this lays it out.
Flickable {
    id: view
    objectName: "area-detail"
    readonly property var texts: I18n.panel
    property bool renaming: false
    signal openProject(string projectId)

    function start() {
        renaming = false
        back.forceActiveFocus()
        contentY = 0
    }
    function t(key, values) { return view.texts.t("projects.clients." + key, values) }

    contentHeight: column.implicitHeight + Theme.space8
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: view.width
        spacing: Theme.space4

        ChoiceButton {
            id: back
            objectName: "area-detail-back"
            text: "← " + view.texts.t("projects.create.back")
            name: view.texts.t("projects.create.back")
            onActivated: Projects.showList()
        }

        Text {
            objectName: "area-not-found"
            visible: !AreaDetail.exists
            width: parent.width
            wrapMode: Text.WordWrap
            text: view.t("detail.notFound")
            color: Theme.colorTextMuted
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeMd
        }

        Column {
            width: parent.width
            spacing: Theme.space5
            visible: AreaDetail.exists

            // Head: colour, name (or the rename form), archived badge and menu.
            Item {
                width: parent.width
                height: Theme.sizeControlHeightMd
                visible: !view.renaming
                Rectangle {
                    id: dot
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    radius: 6
                    color: AreaDetail.color || Theme.colorAccentDefault
                }
                Text {
                    objectName: "area-detail-name"
                    anchors.left: dot.right
                    anchors.leftMargin: Theme.space3
                    anchors.right: badge.left
                    anchors.rightMargin: Theme.space3
                    anchors.verticalCenter: parent.verticalCenter
                    text: AreaDetail.name
                    elide: Text.ElideRight
                    color: Theme.colorTextPrimary
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeLg
                    font.weight: Theme.fontWeightSemibold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                StatusBadge {
                    id: badge
                    anchors.right: menuButton.left
                    anchors.rightMargin: Theme.space2
                    anchors.verticalCenter: parent.verticalCenter
                    visible: AreaDetail.archived
                    text: view.t("detail.archived")
                    tone: "neutral"
                }
                IconButton {
                    id: menuButton
                    objectName: "area-detail-menu"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "more"
                    iconSize: 16
                    name: AreaDetail.menuLabel
                    onActivated: menu.open()
                    Popup {
                        id: menu
                        x: menuButton.width - width
                        y: menuButton.height + Theme.space1
                        padding: Theme.space2
                        focus: true
                        background: Rectangle {
                            color: Theme.colorSurfaceRaised
                            radius: Theme.radiusSm
                            border.width: 1
                            border.color: Theme.colorBorderDefault
                        }
                        contentItem: Column {
                            spacing: 2
                            MenuEntry {
                                text: view.t("detail.rename")
                                onActivated: {
                                    menu.close()
                                    view.renaming = true
                                    renameForm.start(AreaDetail.name)
                                }
                            }
                            MenuEntry {
                                text: view.t(AreaDetail.archived ? "detail.restore" : "detail.archive")
                                onActivated: {
                                    menu.close()
                                    AreaDetail.setArchived(!AreaDetail.archived)
                                }
                            }
                            MenuEntry {
                                objectName: "area-detail-delete"
                                text: view.t("detail.delete")
                                onActivated: {
                                    menu.close()
                                    AreaDetail.remove()
                                }
                            }
                        }
                    }
                }
            }
            LineForm {
                id: renameForm
                width: parent.width
                visible: view.renaming
                label: view.t("name")
                maxLength: AreaDetail.nameMaxLength
                submitText: view.texts.t("projects.detail.save")
                cancelText: view.texts.t("projects.detail.cancel")
                onSubmitted: text => { view.renaming = false; AreaDetail.rename(text) }
                onCancelled: view.renaming = false
            }

            // Notes: stored when the field is left; Escape puts back what is stored.
            Column {
                width: parent.width
                spacing: Theme.space2
                SectionLabel { text: view.t("detail.notes") }
                Rectangle {
                    width: parent.width
                    height: Math.max(88, notesInput.implicitHeight + 2 * Theme.space3)
                    radius: Theme.radiusSm
                    color: Theme.colorSurfaceSunken
                    border.width: 1
                    border.color: notesInput.activeFocus ? Theme.colorBorderAccent : Theme.colorBorderDefault
                    TextEdit {
                        id: notesInput
                        objectName: "area-notes"
                        activeFocusOnTab: true
                        anchors.fill: parent
                        anchors.margins: Theme.space3
                        wrapMode: TextEdit.Wrap
                        text: AreaDetail.notes
                        color: Theme.colorTextPrimary
                        selectionColor: Theme.colorAccentDefault
                        selectedTextColor: Theme.colorTextOnAccent
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeMd
                        Accessible.role: Accessible.EditableText
                        Accessible.name: view.t("detail.notes")
                        Text {
                            visible: notesInput.text.length === 0
                            text: view.t("detail.notesPlaceholder")
                            color: Theme.colorTextPlaceholder
                            font: notesInput.font
                        }
                        onTextChanged: if (activeFocus && length > AreaDetail.notesMaxLength) remove(AreaDetail.notesMaxLength, length)
                        onActiveFocusChanged: {
                            if (!activeFocus) {
                                AreaDetail.commitNotes(text)
                                text = Qt.binding(() => AreaDetail.notes)
                            }
                        }
                        Keys.onShortcutOverride: event => { if (event.key === Qt.Key_Escape) event.accepted = true }
                        Keys.onEscapePressed: {
                            text = Qt.binding(() => AreaDetail.notes)
                            back.forceActiveFocus()
                        }
                        Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus()
                        Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus()
                    }
                }
            }

            // Projects.
            Column {
                width: parent.width
                spacing: Theme.space3
                Row {
                    spacing: Theme.space2
                    SectionLabel { text: view.t("detail.projects") }
                    Text {
                        text: AreaDetail.projectCountText
                        color: Theme.colorTextSubtle
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeXs
                    }
                }
                Text {
                    visible: AreaDetail.projects.length === 0
                    text: view.t("detail.projectsEmpty")
                    color: Theme.colorTextMuted
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeSm
                }
                Repeater {
                    model: AreaDetail.projects
                    Item {
                        id: entry
                        required property var modelData
                        width: column.width
                        height: card.implicitHeight
                        ProjectCard {
                            id: card
                            project: entry.modelData
                            anchors.left: parent.left
                            anchors.right: unassign.left
                            anchors.rightMargin: Theme.space2
                            onActivated: view.openProject(entry.modelData.id)
                        }
                        ChoiceButton {
                            id: unassign
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: view.t("detail.unassign")
                            name: entry.modelData.unassignLabel
                            onActivated: AreaDetail.unassignProject(entry.modelData.id)
                        }
                    }
                }
                Row {
                    visible: AreaDetail.otherProjects.length > 0
                    spacing: Theme.space3
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: view.t("detail.assignProject")
                        color: Theme.colorTextSecondary
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeSm
                    }
                    Select {
                        objectName: "area-assign-project"
                        name: view.t("detail.assignProject")
                        placeholder: view.t("detail.assignProjectPlaceholder")
                        choices: AreaDetail.otherProjects
                        onChosen: id => AreaDetail.assignProject(id)
                    }
                }
            }

            // Lists.
            Column {
                width: parent.width
                spacing: Theme.space2
                SectionLabel { text: view.t("detail.lists") }
                Text {
                    visible: AreaDetail.lists.length === 0
                    text: view.t("detail.listsEmpty")
                    color: Theme.colorTextMuted
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeSm
                }
                Repeater {
                    model: AreaDetail.lists
                    Item {
                        id: listEntry
                        required property var modelData
                        width: column.width
                        height: Theme.sizeControlHeightMd
                        Text {
                            anchors.left: parent.left
                            anchors.right: listUnassign.left
                            anchors.verticalCenter: parent.verticalCenter
                            elide: Text.ElideRight
                            text: listEntry.modelData.name
                            color: Theme.colorTextPrimary
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeMd
                        }
                        ChoiceButton {
                            id: listUnassign
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: view.t("detail.unassign")
                            name: listEntry.modelData.unassignLabel
                            onActivated: AreaDetail.unassignList(listEntry.modelData.id)
                        }
                    }
                }
                Row {
                    visible: AreaDetail.otherLists.length > 0
                    spacing: Theme.space3
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: view.t("detail.assignList")
                        color: Theme.colorTextSecondary
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeSm
                    }
                    Select {
                        name: view.t("detail.assignList")
                        placeholder: view.t("detail.assignListPlaceholder")
                        choices: AreaDetail.otherLists
                        onChosen: id => AreaDetail.assignList(id)
                    }
                }
            }

            // Who shares the area.
            MembersSection { width: parent.width }
        }
    }
}

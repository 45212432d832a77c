import QtQuick
import QtQuick.Controls.Basic
import Kelu.I18n
import Kelu.Projects
import Kelu.Tasks
import Kelu.Theme

// The projects view: the list of active projects (grouped by area) with the archive, or in
// focus mode the overview; the create form, one project's detail, in which a task opens into
// the task detail, and one area's detail. Projects decides; this lays the states out and holds
// the toast and the date picker.
FocusScope {
    id: page
    objectName: "projects"
    readonly property var texts: I18n.panel
    // The wide panel: the overview takes the list's place.
    property bool focusMode: false
    signal focusModeRequested()
    signal narrowRequested()
    readonly property bool overviewShown: focusMode && Projects.state === "list"

    // The frame calls this on each show of the panel.
    function takeKeyboard() {
        if (Projects.state === "create")
            createForm.start()
        else if (Projects.state === "detail")
            detail.start()
        else if (Projects.state === "area")
            areaDetail.start()
        else if (page.overviewShown)
            overview.start()
        else
            addButton.forceActiveFocus()
    }
    // Each time the overview opens, it opens on the portfolio.
    onFocusModeChanged: {
        if (focusMode)
            ProjectOverview.reset()
        Qt.callLater(page.takeKeyboard)
    }
    Component.onCompleted: takeKeyboard()
    Connections {
        target: Projects
        function onStateChanged() { Qt.callLater(page.takeKeyboard) }
    }

    // Ctrl+Z outside the inputs undoes the newest action.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Z && (event.modifiers & Qt.ControlModifier) && !(event.modifiers & Qt.ShiftModifier)) {
            Projects.undoShortcut()
            event.accepted = true
        }
    }

    // --- The list ----------------------------------------------------------------------------
    Flickable {
        id: list
        objectName: "projects-list"
        anchors.fill: parent
        anchors.bottomMargin: toast.visible ? toast.height + Theme.space3 : 0
        visible: Projects.state === "list" && !page.overviewShown
        contentHeight: listColumn.implicitHeight + Theme.space6
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: listColumn
            width: list.width
            spacing: Theme.space4

            Item {
                width: parent.width
                height: Theme.sizeControlHeightMd
                Text {
                    objectName: "projects-count"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: Projects.countText
                    color: Theme.colorTextPrimary
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeBase
                    font.weight: Theme.fontWeightSemibold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ChoiceButton {
                    id: addButton
                    objectName: "projects-add"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    primary: true
                    text: "+ " + page.texts.t("projects.add")
                    name: page.texts.t("projects.addLabel")
                    onActivated: Projects.openCreate("")
                }
            }

            // The overview (in the wide panel) and a new area.
            Row {
                spacing: Theme.space2
                ChoiceButton {
                    objectName: "projects-overview"
                    text: page.texts.t("projects.overview.open")
                    name: page.texts.t("projects.overview.openLabel")
                    onActivated: page.focusModeRequested()
                }
                ChoiceButton {
                    id: areaButton
                    objectName: "projects-add-area"
                    text: "+ " + page.texts.t("projects.clients.add")
                    name: page.texts.t("projects.clients.addLabel")
                    checked: areaForm.visible
                    onActivated: {
                        areaForm.visible = !areaForm.visible
                        if (areaForm.visible)
                            areaForm.start("")
                    }
                }
            }
            LineForm {
                id: areaForm
                objectName: "projects-area-form"
                width: parent.width
                visible: false
                label: page.texts.t("projects.clients.name")
                placeholder: page.texts.t("projects.clients.namePlaceholder")
                maxLength: Projects.areaNameMaxLength
                submitText: page.texts.t("projects.clients.create")
                onSubmitted: text => {
                    if (Projects.createArea(text))
                        areaForm.visible = false
                }
                onCancelled: {
                    areaForm.visible = false
                    areaButton.forceActiveFocus()
                }
            }

            Text {
                objectName: "projects-empty"
                visible: Projects.ready && Projects.empty
                width: parent.width
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                topPadding: Theme.space6
                text: page.texts.t("projects.empty")
                color: Theme.colorTextMuted
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeMd
            }

            Repeater {
                model: Projects.groups
                Column {
                    id: group
                    required property var modelData
                    width: listColumn.width
                    spacing: Theme.space3
                    // The area's name opens its detail.
                    Item {
                        id: groupHead
                        objectName: "projects-group-head"
                        visible: Projects.grouped
                        width: groupRow.width
                        height: groupRow.height
                        readonly property bool opensArea: group.modelData.id.length > 0
                        activeFocusOnTab: opensArea
                        Accessible.role: opensArea ? Accessible.Button : Accessible.Heading
                        Accessible.name: opensArea ? group.modelData.label : group.modelData.name
                        Accessible.onPressAction: if (opensArea) Projects.openArea(group.modelData.id)
                        Keys.onReturnPressed: if (opensArea) Projects.openArea(group.modelData.id)
                        Keys.onEnterPressed: if (opensArea) Projects.openArea(group.modelData.id)
                        Keys.onSpacePressed: if (opensArea) Projects.openArea(group.modelData.id)
                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: -3
                            visible: groupHead.activeFocus
                            color: "transparent"
                            radius: Theme.radiusXs
                            border.width: 1
                            border.color: Theme.colorBorderAccent
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: groupHead.opensArea
                            cursorShape: Qt.PointingHandCursor
                            onClicked: Projects.openArea(group.modelData.id)
                        }
                        Row {
                            id: groupRow
                            spacing: Theme.space2
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: group.modelData.color.length > 0
                                width: 8
                                height: 8
                                radius: 4
                                color: group.modelData.color || "transparent"
                            }
                            Text {
                                id: groupName
                                text: group.modelData.name
                                color: Theme.colorTextSecondary
                                font.family: Theme.fontFamilySans
                                font.pixelSize: Theme.fontSizeSm
                                font.weight: Theme.fontWeightSemibold
                            }
                            Text {
                                text: group.modelData.countText
                                color: Theme.colorTextSubtle
                                font.family: Theme.fontFamilySans
                                font.pixelSize: Theme.fontSizeXs
                                anchors.baseline: groupName.baseline
                            }
                        }
                    }
                    Repeater {
                        model: group.modelData.cards
                        ProjectCard {
                            required property var modelData
                            project: modelData
                            width: group.width
                            onActivated: Projects.openDetail(modelData.id)
                        }
                    }
                }
            }

            ChoiceButton {
                objectName: "projects-archive-toggle"
                visible: Projects.archive.length > 0
                text: Projects.archiveToggleText
                checked: Projects.archiveShown
                onActivated: Projects.archiveShown = !Projects.archiveShown
            }
            Repeater {
                model: Projects.archiveShown ? Projects.archive : []
                Item {
                    id: archived
                    required property var modelData
                    width: listColumn.width
                    height: Theme.sizeControlHeightMd
                    Rectangle {
                        id: archivedDot
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: archived.modelData.color
                    }
                    Text {
                        anchors.left: archivedDot.right
                        anchors.leftMargin: Theme.space3
                        anchors.right: restore.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: archived.modelData.name
                        elide: Text.ElideRight
                        color: Theme.colorTextSecondary
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeMd
                    }
                    ChoiceButton {
                        id: restore
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.texts.t("projects.archive.restore")
                        name: archived.modelData.restoreLabel
                        onActivated: Projects.setArchived(archived.modelData.id, false)
                    }
                }
            }
        }
    }

    // --- Create and detail -------------------------------------------------------------------
    ProjectCreateForm {
        id: createForm
        anchors.fill: parent
        anchors.bottomMargin: list.anchors.bottomMargin
        visible: Projects.state === "create"
        onPickDate: anchor => page.openPicker(anchor)
    }
    ProjectDetailView {
        id: detail
        anchors.fill: parent
        anchors.bottomMargin: list.anchors.bottomMargin
        visible: Projects.state === "detail" && !TaskDetail.isOpen
        onPickDate: anchor => page.openPicker(anchor)
        onOpenTask: taskId => TaskDetail.open(taskId)
    }
    AreaDetailView {
        id: areaDetail
        anchors.fill: parent
        anchors.bottomMargin: list.anchors.bottomMargin
        visible: Projects.state === "area" && !TaskDetail.isOpen
        onOpenProject: projectId => Projects.openDetail(projectId)
    }
    ProjectOverviewView {
        id: overview
        anchors.fill: parent
        anchors.bottomMargin: list.anchors.bottomMargin
        visible: page.overviewShown && !TaskDetail.isOpen
        onNarrowRequested: page.narrowRequested()
    }
    // A task of the project, open in place of the project; closing it returns there.
    TaskDetailView {
        id: taskDetail
        anchors.fill: parent
        visible: TaskDetail.isOpen
        onDueClicked: anchor => {
            if (TaskInputs.openRowPicker(TaskDetail.taskId)) {
                const p = anchor.mapToItem(page, 0, anchor.height + Theme.space1)
                rowPicker.x = Math.max(0, Math.min(p.x, page.width - rowPicker.width))
                rowPicker.y = p.y
                rowPicker.open()
            }
        }
    }

    UndoToast {
        id: toast
        name: "projects-toast"
        anchors.bottom: parent.bottom
        width: parent.width
        visible: Projects.toastVisible && !TaskDetail.isOpen
        text: Projects.toastText
        canUndo: Projects.toastCanUndo
        undoText: page.texts.t("common.undo")
        closeText: page.texts.t("common.close")
        onUndo: Projects.undoToast()
        onDismissed: Projects.closeToast()
        Connections {
            target: Projects
            function onToastChanged() { if (Projects.toastVisible) toast.play() }
        }
    }

    // --- Date pickers ------------------------------------------------------------------------
    function openPicker(anchor) {
        const p = anchor.mapToItem(page, 0, anchor.height + Theme.space1)
        picker.x = Math.max(0, Math.min(p.x, page.width - picker.width))
        picker.y = Math.min(p.y, page.height - picker.height)
        picker.open()
    }
    PickerPopup {
        id: picker
        picker: Projects.picker
    }
    PickerPopup {
        id: rowPicker
        picker: TaskInputs.rowPicker
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Kelu.I18n
import Kelu.Projects
import Kelu.Tasks
import Kelu.Theme

// The detail of one project: head with its menu, figures, target date, status, area,
// milestones, tasks, then the sharing sections. Projects decides; this lays it out.
Flickable {
    id: view
    objectName: "project-detail"
    readonly property var texts: I18n.panel
    readonly property var p: Projects.detail
    // A viewer sees everything and changes nothing.
    readonly property bool canEdit: p.canEdit !== false
    property bool renaming: false
    // A date button was pressed: the page opens the picker beside it.
    signal pickDate(Item anchor)
    signal openTask(string taskId)

    function start() {
        renaming = false
        back.forceActiveFocus()
        contentY = 0
    }

    contentHeight: column.implicitHeight + Theme.space8
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: column
        width: view.width
        spacing: Theme.space4

        ChoiceButton {
            id: back
            objectName: "project-detail-back"
            text: "← " + view.texts.t("projects.create.back")
            name: view.texts.t("projects.create.back")
            onActivated: Projects.showList()
        }

        Text {
            objectName: "project-not-found"
            visible: view.p.exists === false
            width: parent.width
            wrapMode: Text.WordWrap
            text: view.texts.t("projects.detail.notFound")
            color: Theme.colorTextMuted
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeMd
        }

        Column {
            width: parent.width
            spacing: Theme.space5
            visible: view.p.exists === true

            // Head: colour, name (or the rename form), badge and menu.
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
                    color: view.p.color || Theme.colorAccentDefault
                }
                Text {
                    objectName: "project-detail-name"
                    anchors.left: dot.right
                    anchors.leftMargin: Theme.space3
                    anchors.right: badge.left
                    anchors.rightMargin: Theme.space3
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.p.name || ""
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
                    text: view.p.archived ? view.texts.t("projects.detail.archived") : (view.p.statusText || "")
                    tone: view.p.archived ? "neutral" : (view.p.statusTone || "neutral")
                    hint: view.p.manual ? view.texts.t("projects.manualHint") : ""
                }
                IconButton {
                    id: menuButton
                    objectName: "project-detail-menu"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "more"
                    iconSize: 16
                    name: view.p.menuLabel || ""
                    enabled: view.canEdit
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
                                text: view.texts.t("projects.detail.rename")
                                onActivated: {
                                    menu.close()
                                    view.renaming = true
                                    renameForm.start(view.p.name)
                                }
                            }
                            MenuEntry {
                                text: view.texts.t(view.p.archived ? "projects.detail.restore" : "projects.detail.archive")
                                onActivated: {
                                    menu.close()
                                    Projects.setArchived(view.p.id, !view.p.archived)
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
                label: view.texts.t("projects.create.name")
                maxLength: Projects.nameMaxLength
                submitText: view.texts.t("projects.detail.save")
                cancelText: view.texts.t("projects.detail.cancel")
                onSubmitted: text => { view.renaming = false; Projects.rename(text) }
                onCancelled: view.renaming = false
            }

            // Figures.
            Row {
                width: parent.width
                spacing: Theme.space4
                Figure {
                    width: (parent.width - 2 * parent.spacing) / 3
                    label: view.texts.t("projects.detail.progress")
                    value: view.p.progressPercent || ""
                    ProgressBar {
                        anchors.bottom: parent.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.margins: Theme.space3
                        value: view.p.progress || 0
                        fill: view.p.color || Theme.colorAccentDefault
                        name: view.texts.t("projects.progress")
                        valueText: view.p.progressText || ""
                    }
                }
                Figure {
                    width: (parent.width - 2 * parent.spacing) / 3
                    label: view.texts.t("projects.detail.open")
                    value: String(view.p.open || 0)
                }
                Figure {
                    width: (parent.width - 2 * parent.spacing) / 3
                    label: view.texts.t("projects.detail.overdue")
                    value: String(view.p.overdue || 0)
                    highlight: (view.p.overdue || 0) > 0
                }
            }

            // Target date, status, area.
            Grid {
                columns: 2
                columnSpacing: Theme.space4
                rowSpacing: Theme.space3
                verticalItemAlignment: Grid.AlignVCenter
                FieldLabel { text: view.texts.t("projects.detail.target") }
                ChoiceButton {
                    id: targetButton
                    objectName: "project-detail-target"
                    text: view.p.targetText || ""
                    name: view.p.targetLabel || ""
                    enabled: view.canEdit
                    onActivated: {
                        Projects.pickTarget()
                        view.pickDate(targetButton)
                    }
                }
                FieldLabel { text: view.texts.t("projects.detail.status") }
                Select {
                    objectName: "project-detail-status"
                    enabled: view.canEdit
                    name: view.texts.t("projects.detail.status")
                    choices: view.p.statusOptions || []
                    value: view.p.statusValue || ""
                    onChosen: id => Projects.setStatus(id)
                }
                FieldLabel { text: view.texts.t("projects.clients.field"); visible: view.p.hasAreas === true }
                Select {
                    visible: view.p.hasAreas === true
                    enabled: view.canEdit
                    name: view.texts.t("projects.clients.field")
                    choices: view.p.areas || []
                    value: view.p.areaId || ""
                    onChosen: id => Projects.setArea(id)
                }
            }

            // Milestones.
            Column {
                width: parent.width
                spacing: Theme.space2
                Item {
                    width: parent.width
                    height: Theme.sizeControlHeightSm
                    SectionLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        text: view.texts.t("projects.detail.milestones")
                    }
                    ChoiceButton {
                        objectName: "project-milestone-add"
                        anchors.right: parent.right
                        text: "+ " + view.texts.t("projects.detail.milestoneAdd")
                        name: view.texts.t("projects.detail.milestoneAddLabel")
                        enabled: view.canEdit
                        onActivated: {
                            milestoneForm.visible = true
                            milestoneForm.start("")
                        }
                    }
                }
                LineForm {
                    id: milestoneForm
                    objectName: "project-milestone-form"
                    width: parent.width
                    visible: false
                    label: view.texts.t("projects.detail.milestoneAddLabel")
                    placeholder: view.texts.t("projects.detail.milestonePlaceholder")
                    maxLength: Projects.milestoneMaxLength
                    submitText: view.texts.t("tasks.composer.create")
                    cancelText: view.texts.t("projects.detail.cancel")
                    onSubmitted: text => { milestoneForm.visible = false; Projects.addMilestone(text) }
                    onCancelled: milestoneForm.visible = false
                }
                Text {
                    visible: (view.p.milestones || []).length === 0
                    text: view.texts.t("projects.detail.milestonesEmpty")
                    color: Theme.colorTextSubtle
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeSm
                }
                Repeater {
                    model: view.p.milestones || []
                    Item {
                        id: milestone
                        required property var modelData
                        objectName: "project-milestone"
                        width: parent.width
                        height: Theme.sizeControlHeightMd
                        CheckBox {
                            id: milestoneCheck
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            enabled: view.canEdit
                            ticked: milestone.modelData.done
                            name: milestone.modelData.doneLabel
                            onToggled: Projects.toggleMilestone(milestone.modelData.id)
                        }
                        Text {
                            anchors.left: milestoneCheck.right
                            anchors.leftMargin: Theme.space3
                            anchors.right: milestoneDate.left
                            anchors.rightMargin: Theme.space2
                            anchors.verticalCenter: parent.verticalCenter
                            text: milestone.modelData.title
                            elide: Text.ElideRight
                            color: milestone.modelData.done ? Theme.colorTextMuted : Theme.colorTextPrimary
                            font.strikeout: milestone.modelData.done
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeMd
                        }
                        ChoiceButton {
                            id: milestoneDate
                            anchors.right: milestoneDelete.left
                            anchors.rightMargin: Theme.space1
                            anchors.verticalCenter: parent.verticalCenter
                            text: milestone.modelData.dateText
                            enabled: view.canEdit
                            onActivated: {
                                Projects.pickMilestoneDate(milestone.modelData.id)
                                view.pickDate(milestoneDate)
                            }
                        }
                        IconButton {
                            id: milestoneDelete
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "close"
                            iconSize: 14
                            name: milestone.modelData.deleteLabel
                            enabled: view.canEdit
                            onActivated: Projects.deleteMilestone(milestone.modelData.id)
                        }
                    }
                }
            }

            // Tasks.
            Column {
                width: parent.width
                spacing: Theme.space2
                Row {
                    spacing: Theme.space3
                    SectionLabel { text: view.texts.t("projects.detail.tasks") }
                    Text {
                        text: view.p.openText || ""
                        color: Theme.colorTextSubtle
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeXs
                    }
                }
                LineForm {
                    id: taskForm
                    objectName: "project-task-form"
                    width: parent.width
                    enabled: view.canEdit
                    label: view.p.taskLabel || ""
                    placeholder: view.texts.t("projects.detail.taskPlaceholder")
                    maxLength: Projects.taskMaxLength
                    submitText: view.texts.t("tasks.composer.create")
                    // Kept when the task is refused, cleared when it is made.
                    onSubmitted: text => { if (Projects.addTask(text)) taskForm.text = "" }
                }
                Text {
                    visible: (view.p.groups || []).length === 0
                    text: view.texts.t("projects.detail.tasksEmpty")
                    color: Theme.colorTextSubtle
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeSm
                }
                Repeater {
                    model: view.p.groups || []
                    Column {
                        id: group
                        required property var modelData
                        width: parent.width
                        spacing: 2
                        topPadding: Theme.space2
                        Text {
                            text: group.modelData.title
                            color: Theme.colorTextSecondary
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeXs
                            font.weight: Theme.fontWeightSemibold
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Repeater {
                            model: group.modelData.tasks
                            Item {
                                id: task
                                required property var modelData
                                objectName: "project-task"
                                width: group.width
                                height: 36
                                CheckBox {
                                    id: taskCheck
                                    anchors.left: parent.left
                                    anchors.verticalCenter: parent.verticalCenter
                                    enabled: view.canEdit
                                    ticked: task.modelData.done
                                    name: task.modelData.checkLabel
                                    onToggled: Projects.toggleTask(task.modelData.id)
                                }
                                Text {
                                    id: taskTitle
                                    anchors.left: taskCheck.right
                                    anchors.leftMargin: Theme.space3
                                    anchors.right: taskDate.left
                                    anchors.rightMargin: Theme.space2
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: task.modelData.title
                                    elide: Text.ElideRight
                                    color: task.modelData.done ? Theme.colorTextMuted : Theme.colorTextPrimary
                                    font.family: Theme.fontFamilySans
                                    font.pixelSize: Theme.fontSizeMd
                                    activeFocusOnTab: true
                                    Accessible.role: Accessible.Button
                                    Accessible.name: text
                                    Accessible.onPressAction: view.openTask(task.modelData.id)
                                    Keys.onReturnPressed: view.openTask(task.modelData.id)
                                    Keys.onEnterPressed: view.openTask(task.modelData.id)
                                    Rectangle {
                                        anchors.fill: parent
                                        anchors.margins: -2
                                        visible: taskTitle.activeFocus
                                        color: "transparent"
                                        radius: Theme.radiusXs
                                        border.width: 1
                                        border.color: Theme.colorBorderAccent
                                    }
                                    MouseArea {
                                        anchors.fill: parent
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: view.openTask(task.modelData.id)
                                    }
                                }
                                Text {
                                    id: taskDate
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: task.modelData.dateText
                                    color: task.modelData.overdue ? Theme.colorStatusDanger : Theme.colorTextSubtle
                                    font.family: Theme.fontFamilySans
                                    font.pixelSize: Theme.fontSizeXs
                                }
                            }
                        }
                    }
                }
            }

            // Who works on it, and the public status page.
            MembersSection { width: parent.width }
            StatusPageSection {
                width: parent.width
                visible: ProjectMembers.ownRole === "owner" || ProjectMembers.ownRole === "editor"
            }
            ProjectTimeSection { width: parent.width }
        }
    }

    component FieldLabel: Text {
        color: Theme.colorTextSecondary
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
    }

    component Figure: Rectangle {
        property string label
        property string value
        property bool highlight: false
        height: 72
        radius: Theme.radiusMd
        color: Theme.colorSurfaceDefault
        border.width: 1
        border.color: highlight ? Theme.colorStatusDanger : Theme.colorBorderSubtle
        Accessible.role: Accessible.StaticText
        Accessible.name: label + ": " + value
        Column {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: Theme.space3
            spacing: 2
            Text {
                text: parent.parent.label
                color: Theme.colorTextMuted
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeXs
            }
            Text {
                text: parent.parent.value
                color: parent.parent.highlight ? Theme.colorStatusDanger : Theme.colorTextPrimary
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeXl
                font.weight: Theme.fontWeightSemibold
            }
        }
    }

    component CheckBox: Rectangle {
        id: box
        property bool ticked: false
        property string name
        signal toggled()
        width: Theme.sizeCheckbox
        height: Theme.sizeCheckbox
        radius: Theme.radiusXs
        color: ticked ? Theme.colorAccentDefault : "transparent"
        border.width: ticked ? 0 : 1.5
        border.color: activeFocus ? Theme.colorAccentSoft : Theme.colorBorderDefault
        opacity: enabled ? 1 : 0.45
        activeFocusOnTab: true
        Accessible.role: Accessible.CheckBox
        Accessible.name: name
        Accessible.checkable: true
        Accessible.checked: ticked
        Accessible.onToggleAction: box.toggled()
        Accessible.onPressAction: box.toggled()
        Keys.onSpacePressed: box.toggled()
        Image {
            anchors.centerIn: parent
            visible: box.ticked
            width: 12
            height: 12
            sourceSize: Qt.size(24, 24)
            source: "qrc:/kelu/ui/icons/check-on-accent.svg"
        }
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                box.forceActiveFocus()
                box.toggled()
            }
        }
    }
}

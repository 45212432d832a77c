import QtQuick
import QtQuick.Controls.Basic
import Kelu.I18n
import Kelu.Sharing
import Kelu.Tasks
import Kelu.Theme

// The tasks view: the list tabs, the composer, the shown list with its done section, and the
// toast. Tasks (the view model) and TaskInputs (its inputs) decide; this lays them out.
FocusScope {
    id: page
    objectName: "tasks"
    readonly property var texts: I18n.panel
    readonly property var composer: Tasks.composer
    // The panel is wide; the frame sets it.
    property bool focusMode: false
    readonly property bool showMatrix: focusMode && Tasks.matrixChosen
    // The matrix was asked for outside focus mode: the frame enters it.
    signal focusModeRequested()

    // The frame calls this on each show of the panel.
    function takeKeyboard() { titleField.focusInput() }
    Component.onCompleted: takeKeyboard()

    // Ctrl+Z outside the inputs undoes the newest action; inputs keep their own undo.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Z && (event.modifiers & Qt.ControlModifier) && !(event.modifiers & Qt.ShiftModifier)) {
            Tasks.undoShortcut()
            event.accepted = true
        }
    }

    Column {
        id: top
        width: parent.width
        spacing: Theme.space4
        visible: !TaskDetail.isOpen

        // In focus mode the list or the matrix; outside it, a way to the matrix.
        Row {
            objectName: "tasks-views"
            visible: page.focusMode
            spacing: Theme.space1
            Accessible.role: Accessible.Grouping
            Accessible.name: page.texts.t("tasks.matrix.views")
            ChoiceButton {
                objectName: "tasks-view-list"
                radio: true
                text: page.texts.t("tasks.matrix.list")
                checked: !Tasks.matrixChosen
                onActivated: Tasks.matrixChosen = false
            }
            ChoiceButton {
                objectName: "tasks-view-matrix"
                radio: true
                text: page.texts.t("tasks.matrix.matrix")
                checked: Tasks.matrixChosen
                onActivated: Tasks.matrixChosen = true
            }
        }

        Column {
            width: parent.width
            spacing: Theme.space4
            visible: !page.showMatrix

            // Notifications, here until the home view holds them.
            NotificationsSection {
                width: parent.width
            }

            // The tabs: smart lists, custom lists, then the button for a new list.
            Item {
                width: parent.width
                height: Theme.sizeControlHeightSm

                ListView {
                    id: tabs
                    objectName: "tasks-tabs"
                    anchors.left: parent.left
                    anchors.right: newListButton.left
                    anchors.rightMargin: Theme.space2
                    height: parent.height
                    orientation: ListView.Horizontal
                    spacing: Theme.space1
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: Tasks.tabs
                    Accessible.role: Accessible.PageTabList
                    Accessible.name: page.texts.t("tasks.lists")

                    delegate: Rectangle {
                        id: tab
                        required property int index
                        required property string listKey
                        required property string label
                        required property int taskCount
                        required property bool selected

                        property bool dropOk: false
                        objectName: "tasks-tab-" + listKey
                        height: tabs.height
                        width: tabRow.implicitWidth + 2 * Theme.space3
                        radius: Theme.radiusSm
                        color: dropOk ? Theme.colorAccentSoft
                             : selected ? Theme.colorDockItemActive
                             : tabMouse.containsMouse ? Theme.colorDockItemHover : "transparent"
                        border.width: activeFocus || dropOk ? 1 : 0
                        border.color: Theme.colorBorderAccent
                        activeFocusOnTab: true
                        Accessible.role: Accessible.PageTab
                        Accessible.name: label + " " + taskCount
                        Accessible.selected: selected
                        Accessible.onPressAction: Tasks.selectList(listKey)

                        Row {
                            id: tabRow
                            anchors.centerIn: parent
                            spacing: Theme.space2
                            Text {
                                text: tab.label
                                color: tab.dropOk ? Theme.colorTextOnAccent
                                     : tab.selected ? Theme.colorTextPrimary : Theme.colorTextSecondary
                                font.family: Theme.fontFamilySans
                                font.pixelSize: Theme.fontSizeSm
                                font.weight: tab.selected ? Theme.fontWeightSemibold : Theme.fontWeightMedium
                            }
                            Text {
                                text: tab.taskCount
                                color: Theme.colorTextSubtle
                                font.family: Theme.fontFamilySans
                                font.pixelSize: Theme.fontSizeXs
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        MouseArea {
                            id: tabMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: Tasks.selectList(tab.listKey)
                        }
                        // The tab with the keyboard, or the one chosen, scrolls into view.
                        onActiveFocusChanged: if (activeFocus) tabs.positionViewAtIndex(index, ListView.Contain)
                        onSelectedChanged: if (selected) tabs.positionViewAtIndex(index, ListView.Contain)
                        Keys.onReturnPressed: Tasks.selectList(listKey)
                        Keys.onSpacePressed: Tasks.selectList(listKey)

                        // A task dragged here moves to this list when the list would take it.
                        DropArea {
                            anchors.fill: parent
                            keys: ["kelu-task"]
                            onEntered: drag => { tab.dropOk = Tasks.canDropOnTab(drag.source.dragTaskId, tab.listKey) }
                            onExited: tab.dropOk = false
                            onDropped: drop => {
                                Tasks.moveTo(drop.source.dragTaskId, tab.listKey)
                                tab.dropOk = false
                            }
                        }
                    }
                }
                // More tabs than room: the strip scrolls, and fades out where it goes on.
                Rectangle {
                    anchors.right: tabs.right
                    width: 24
                    height: tabs.height
                    visible: !tabs.atXEnd
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "transparent" }
                        GradientStop { position: 1; color: Theme.colorPanelBg }
                    }
                }
                ChoiceButton {
                    id: newListButton
                    objectName: "tasks-new-list"
                    anchors.right: parent.right
                    visible: !newListForm.visible
                    text: "+ " + page.texts.t("tasks.customList.add")
                    name: page.texts.t("tasks.customList.addLabel")
                    onActivated: { newListForm.visible = true; newListForm.focusName() }
                }
            }

            NameForm {
                id: newListForm
                width: parent.width
                visible: false
                submitText: page.texts.t("tasks.customList.create")
                onSubmitted: name => { if (Tasks.createList(name)) visible = false }
                onCancelled: visible = false
            }

            // The composer: the title with its chips, "Anlegen", and the three pills.
            Column {
                id: composerForm
                objectName: "tasks-composer"
                width: parent.width
                spacing: Theme.space3
                Accessible.role: Accessible.Form
                Accessible.name: page.texts.t("tasks.composer.label")

                Row {
                    width: parent.width
                    spacing: Theme.space2
                    TokenField {
                        id: titleField
                        width: parent.width - createButton.width - Theme.space2
                        field: TaskInputs.title
                        placeholder: page.texts.t("tasks.composer.placeholder")
                        accessibleName: page.texts.t("tasks.composer.label")
                        onSubmitted: TaskInputs.submit()
                    }
                    ChoiceButton {
                        id: createButton
                        objectName: "tasks-create"
                        primary: true
                        height: titleField.height
                        enabled: TaskInputs.canSubmit
                        text: page.texts.t("tasks.composer.create")
                        onActivated: { TaskInputs.submit(); titleField.focusInput() }
                    }
                }
                Connections {
                    target: TaskInputs.title
                    function onPickDateRequested() { tokenPicker.open() }
                }
                Row {
                    spacing: Theme.space2
                    ChoiceButton {
                        id: datePill
                        objectName: "tasks-date-pill"
                        text: page.composer.dateLabel
                        checked: page.composer.hasDate
                        onActivated: { TaskInputs.openDatePicker(); datePopup.open() }
                    }
                    ChoiceButton {
                        id: projectPill
                        text: page.composer.projectName
                        checked: page.composer.projectId.length > 0
                        onActivated: projectPopup.open()
                    }
                    ChoiceButton {
                        id: priorityPill
                        text: page.composer.priorityLabel
                        checked: page.composer.priority > 0
                        onActivated: priorityPopup.open()
                    }
                }
            }

            // The section header: the list's name and count, and for a custom list its menu.
            Item {
                width: parent.width
                height: Theme.sizeControlHeightMd
                visible: !renameForm.visible

                Row {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.space3
                    Text {
                        objectName: "tasks-list-name"
                        text: Tasks.listName
                        color: Theme.colorTextPrimary
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeBase
                        font.weight: Theme.fontWeightSemibold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        anchors.baseline: parent.children[0].baseline
                        text: Tasks.countText
                        color: Theme.colorTextMuted
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeSm
                    }
                }
                ChoiceButton {
                    objectName: "tasks-matrix-open"
                    visible: !page.focusMode
                    anchors.right: listMenuButton.visible ? listMenuButton.left : parent.right
                    anchors.rightMargin: listMenuButton.visible ? Theme.space2 : 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.texts.t("tasks.matrix.open")
                    ToolTip.visible: hovered
                    ToolTip.text: page.texts.t("tasks.matrix.inFocus")
                    ToolTip.delay: 500
                    property bool hovered: false
                    HoverHandler { onHoveredChanged: parent.hovered = hovered }
                    onActivated: {
                        Tasks.matrixChosen = true
                        page.focusModeRequested()
                    }
                }
                IconButton {
                    id: listMenuButton
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: Tasks.customList
                    icon: "more"
                    iconSize: 16
                    name: page.texts.t("tasks.customList.menu", { name: Tasks.listName })
                    onActivated: listMenu.open()

                    Popup {
                        id: listMenu
                        x: listMenuButton.width - width
                        y: listMenuButton.height + Theme.space1
                        padding: Theme.space2
                        focus: true
                        background: MenuBackground {}
                        contentItem: Column {
                            spacing: 2
                            MenuEntry {
                                text: page.texts.t("tasks.customList.rename")
                                onActivated: { listMenu.close(); renameForm.visible = true; renameForm.start(Tasks.listName) }
                            }
                            MenuEntry {
                                text: page.texts.t("tasks.customList.moveLeft")
                                enabled: Tasks.canMoveListLeft
                                onActivated: { listMenu.close(); Tasks.moveListLeft(Tasks.listId) }
                            }
                            MenuEntry {
                                text: page.texts.t("tasks.customList.moveRight")
                                enabled: Tasks.canMoveListRight
                                onActivated: { listMenu.close(); Tasks.moveListRight(Tasks.listId) }
                            }
                            MenuEntry {
                                text: page.texts.t("tasks.customList.delete")
                                onActivated: { listMenu.close(); Tasks.deleteList(Tasks.listId) }
                            }
                        }
                    }
                }
            }
            NameForm {
                id: renameForm
                width: parent.width
                visible: false
                submitText: page.texts.t("tasks.customList.save")
                onSubmitted: name => { if (Tasks.renameList(Tasks.listId, name)) visible = false }
                onCancelled: visible = false
            }
        }
    }

    // The shown list; the done section follows it.
    // One task open in place of the list.
    TaskDetailView {
        id: detail
        anchors.fill: parent
        visible: TaskDetail.isOpen
        onDueClicked: anchor => page.openRowPicker(TaskDetail.taskId, anchor)
    }
    // The matrix, in place of the list while the panel is wide.
    MatrixView {
        id: matrix
        visible: page.showMatrix && !TaskDetail.isOpen
        anchors.top: top.bottom
        anchors.topMargin: Theme.space4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        onOpenTask: taskId => TaskDetail.open(taskId)
    }
    // Back on the list the keyboard stays with the view, so Ctrl+Z undoes the last edit.
    Connections {
        target: TaskDetail
        function onOpenChanged() {
            if (!TaskDetail.isOpen)
                Qt.callLater(() => list.forceActiveFocus())
        }
    }

    ListView {
        id: list
        objectName: "tasks-list"
        visible: !TaskDetail.isOpen && !page.showMatrix
        anchors.top: top.bottom
        anchors.topMargin: Theme.space2
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        spacing: 0
        boundsBehavior: Flickable.StopAtBounds
        model: Tasks.rows
        reuseItems: true
        Accessible.role: Accessible.List
        Accessible.name: Tasks.listName

        delegate: TaskRow {
            id: taskRow
            onDueClicked: anchor => page.openRowPicker(taskRow.taskId, anchor)
            onOpenClicked: TaskDetail.open(taskRow.taskId)
            DropArea {
                anchors.fill: parent
                keys: ["kelu-task"]
                onPositionChanged: drag => {
                    taskRow.dropMarker = drag.source.dragTaskId === taskRow.taskId ? ""
                                       : drag.y > height / 2 ? "after" : "before"
                }
                onExited: taskRow.dropMarker = ""
                onDropped: drop => {
                    Tasks.dropOnRow(drop.source.dragTaskId, taskRow.index, drop.y > height / 2)
                    taskRow.dropMarker = ""
                }
            }
        }

        Text {
            objectName: "tasks-empty"
            visible: list.count === 0 && Tasks.ready
            anchors.horizontalCenter: parent.horizontalCenter
            y: Theme.space8
            width: parent.width - 2 * Theme.space6
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: Tasks.emptyText
            color: Theme.colorTextMuted
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeMd
        }

        footer: Column {
            width: list.width
            visible: Tasks.doneSectionVisible
            topPadding: Theme.space4

            Rectangle {
                objectName: "tasks-done-toggle"
                width: doneRow.implicitWidth + 2 * Theme.space3
                height: Theme.sizeControlHeightSm
                radius: Theme.radiusSm
                color: doneMouse.containsMouse || activeFocus ? Theme.colorDockItemHover : "transparent"
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: Tasks.doneSectionText
                Accessible.checkable: true
                Accessible.checked: Tasks.doneExpanded
                Accessible.onPressAction: Tasks.doneExpanded = !Tasks.doneExpanded
                Row {
                    id: doneRow
                    anchors.centerIn: parent
                    spacing: Theme.space2
                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        sourceSize: Qt.size(28, 28)
                        source: Tasks.doneExpanded ? "qrc:/kelu/ui/icons/chevron-down.svg" : "qrc:/kelu/ui/icons/chevron-right.svg"
                    }
                    Text {
                        text: Tasks.doneSectionText
                        color: Theme.colorTextSecondary
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeSm
                        font.weight: Theme.fontWeightMedium
                    }
                }
                MouseArea {
                    id: doneMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Tasks.doneExpanded = !Tasks.doneExpanded
                }
                Keys.onReturnPressed: Tasks.doneExpanded = !Tasks.doneExpanded
                Keys.onSpacePressed: Tasks.doneExpanded = !Tasks.doneExpanded
            }
            Repeater {
                model: Tasks.doneExpanded ? Tasks.doneRows : null
                delegate: TaskRow {
                    id: doneTask
                    width: list.width
                    onDueClicked: anchor => page.openRowPicker(doneTask.taskId, anchor)
                }
            }
        }
    }

    // The toast: one message at a time, with undo where the action can be undone.
    UndoToast {
        id: toastEntry
        name: "tasks-toast"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width
        visible: Tasks.toastVisible
        text: Tasks.toastText
        canUndo: Tasks.toastCanUndo
        undoText: page.texts.t("common.undo")
        closeText: page.texts.t("common.close")
        onUndo: Tasks.undoToast()
        onDismissed: Tasks.closeToast()
        Connections {
            target: Tasks
            function onToastChanged() { if (Tasks.toastVisible) toastEntry.play() }
        }
    }

    // --- Popovers ---------------------------------------------------------------------------

    function openRowPicker(taskId, anchor) {
        if (!TaskInputs.openRowPicker(taskId))
            return
        const at = anchor.mapToItem(page, 0, anchor.height)
        rowPopup.x = Math.max(0, Math.min(at.x, page.width - rowPopup.width))
        rowPopup.y = Math.min(at.y + Theme.space1, page.height - rowPopup.implicitHeight)
        rowPopup.open()
    }

    PickerPopup {
        id: datePopup
        parent: datePill
        y: datePill.height + Theme.space1
        picker: TaskInputs.datePicker
        onDone: titleField.focusInput()
    }
    PickerPopup {
        id: tokenPicker
        parent: titleField
        y: titleField.height + Theme.space1
        picker: TaskInputs.title.picker
        onDone: titleField.focusInput()
    }
    PickerPopup {
        id: rowPopup
        picker: TaskInputs.rowPicker
    }

    Popup {
        id: projectPopup
        parent: projectPill
        y: projectPill.height + Theme.space1
        padding: Theme.space2
        focus: true
        background: MenuBackground {}
        onClosed: titleField.focusInput()
        contentItem: Column {
            spacing: 2
            SectionLabel { text: page.texts.t("tasks.composer.assignProject"); leftPadding: Theme.space3; bottomPadding: Theme.space1 }
            MenuEntry {
                text: page.texts.t("tasks.composer.noProject")
                checked: page.composer.projectId.length === 0
                onActivated: { page.composer.setProject(""); projectPopup.close() }
            }
            Repeater {
                model: page.composer.projectChoices
                MenuEntry {
                    required property var modelData
                    text: modelData.name
                    checked: page.composer.projectId === modelData.id
                    onActivated: { page.composer.setProject(modelData.id); projectPopup.close() }
                }
            }
        }
    }
    Popup {
        id: priorityPopup
        parent: priorityPill
        y: priorityPill.height + Theme.space1
        padding: Theme.space2
        focus: true
        background: MenuBackground {}
        onClosed: titleField.focusInput()
        contentItem: Column {
            spacing: 2
            SectionLabel { text: page.texts.t("tasks.composer.priority"); leftPadding: Theme.space3; bottomPadding: Theme.space1 }
            Repeater {
                model: page.composer.priorityChoices
                MenuEntry {
                    required property var modelData
                    text: modelData.label
                    checked: page.composer.priority === modelData.value
                    onActivated: { page.composer.setPriority(modelData.value); priorityPopup.close() }
                }
            }
        }
    }

    component MenuBackground: Rectangle {
        color: Theme.colorSurfaceRaised
        radius: Theme.radiusSm
        border.width: 1
        border.color: Theme.colorBorderDefault
    }
}

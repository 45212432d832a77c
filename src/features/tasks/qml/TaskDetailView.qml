import QtQuick
import QtQuick.Controls.Basic
import Kelu.I18n
import Kelu.Tasks
import Kelu.Theme

// The task detail in place of the list: back, title, status, priority, due, project, list,
// assignee, notes, subtasks and the history. TaskDetail (the view model) decides what each
// edit dispatches; Escape and the back button save the notes and close.
FocusScope {
    id: view
    objectName: "task-detail"
    readonly property var texts: I18n.panel
    readonly property var task: TaskDetail.task
    // The due button asks the page for its picker.
    signal dueClicked(Item anchor)

    Binding {
        target: TaskDetail
        property: "language"
        value: view.texts.language
    }

    function takeKeyboard() { titleInput.forceActiveFocus() }
    Connections {
        target: TaskDetail
        function onOpenChanged() { if (TaskDetail.isOpen) view.takeKeyboard() }
    }

    // Escape goes back to the list before it would close the panel.
    Keys.onShortcutOverride: event => { if (event.key === Qt.Key_Escape) event.accepted = true }
    Keys.onEscapePressed: TaskDetail.close()

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: fields.implicitHeight + Theme.space6
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: fields
            width: flick.width
            spacing: Theme.space4

            ChoiceButton {
                objectName: "task-detail-back"
                text: "‹ " + view.texts.t("tasks.detail.back")
                name: view.texts.t("tasks.detail.back")
                onActivated: TaskDetail.close()
            }

            // Title: one line; Enter or leaving the field commits.
            Field {
                label: view.texts.t("tasks.detail.title")
                Rectangle {
                    width: parent.width
                    height: Math.max(Theme.sizeControlHeightMd, titleInput.contentHeight + 2 * Theme.space2)
                    radius: Theme.radiusSm
                    color: Theme.colorSurfaceSunken
                    border.width: 1
                    border.color: titleInput.activeFocus ? Theme.colorBorderAccent : Theme.colorBorderDefault
                    TextInput {
                        id: titleInput
                        objectName: "task-detail-title"
                        activeFocusOnTab: true
                        anchors.fill: parent
                        anchors.leftMargin: Theme.space4
                        anchors.rightMargin: Theme.space4
                        verticalAlignment: TextInput.AlignVCenter
                        maximumLength: TaskDetail.titleMaxLength
                        clip: true
                        text: view.task.title || ""
                        color: Theme.colorTextPrimary
                        selectionColor: Theme.colorAccentDefault
                        selectedTextColor: Theme.colorTextOnAccent
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeLg
                        Accessible.role: Accessible.EditableText
                        Accessible.name: view.texts.t("tasks.detail.title")
                        onEditingFinished: {
                            TaskDetail.commitTitle(text)
                            text = Qt.binding(() => view.task.title || "")
                        }
                    }
                }
            }

            Field {
                label: view.texts.t("tasks.detail.status")
                Row {
                    spacing: Theme.space1
                    Repeater {
                        model: ["todo", "doing", "done"]
                        ChoiceButton {
                            required property string modelData
                            objectName: "task-detail-status-" + modelData
                            radio: true
                            checked: view.task.status === modelData
                            text: view.texts.t("tasks.detail.statusValue." + modelData)
                            onActivated: TaskDetail.setStatus(modelData)
                        }
                    }
                }
            }

            Field {
                label: view.texts.t("tasks.composer.priority")
                Row {
                    spacing: Theme.space1
                    Repeater {
                        model: [0, 1, 2, 3]
                        ChoiceButton {
                            required property int modelData
                            radio: true
                            checked: view.task.priority === modelData
                            text: view.texts.t("tasks.priority." + modelData)
                            onActivated: TaskDetail.setPriority(modelData)
                        }
                    }
                }
            }

            Field {
                label: view.texts.t("tasks.detail.due")
                ChoiceButton {
                    id: dueButton
                    objectName: "task-detail-due"
                    text: view.task.dueLabel || ""
                    name: view.texts.t("tasks.detail.due") + ": " + text
                    onActivated: view.dueClicked(dueButton)
                }
            }

            Field {
                visible: !view.task.isSubtask
                label: view.texts.t("tasks.detail.repeat")
                Select {
                    objectName: "task-detail-repeat"
                    name: view.texts.t("tasks.detail.repeat")
                    enabled: TaskDetail.repeatEnabled
                    choices: TaskDetail.repeatOptions
                    value: TaskDetail.repeatValue
                    onChosen: id => TaskDetail.setRepeat(id)
                }
                Text {
                    visible: !TaskDetail.repeatEnabled
                    text: view.texts.t("tasks.repeat.needsDate")
                    color: Theme.colorTextMuted
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeSm
                }
            }

            Field {
                visible: !view.task.isSubtask
                label: view.texts.t("tasks.detail.project")
                Select {
                    objectName: "task-detail-project"
                    name: view.texts.t("tasks.detail.project")
                    choices: TaskDetail.projects
                    value: view.task.projectId || ""
                    onChosen: id => TaskDetail.setProject(id)
                }
            }

            Field {
                visible: !view.task.isSubtask
                label: view.texts.t("tasks.detail.list")
                Select {
                    name: view.texts.t("tasks.detail.list")
                    choices: TaskDetail.lists
                    value: view.task.listId || ""
                    onChosen: id => TaskDetail.setList(id)
                }
            }

            Field {
                visible: view.task.hasProject === true
                label: view.texts.t("tasks.detail.assignee")
                Select {
                    name: view.texts.t("tasks.detail.assignee")
                    choices: TaskDetail.assignees
                    value: view.task.responsible || ""
                    onChosen: id => TaskDetail.setAssignee(id)
                }
            }

            Field {
                label: view.texts.t("tasks.detail.notes")
                Rectangle {
                    width: parent.width
                    height: Math.max(96, notesInput.implicitHeight + 2 * Theme.space3)
                    radius: Theme.radiusSm
                    color: Theme.colorSurfaceSunken
                    border.width: 1
                    border.color: notesInput.activeFocus ? Theme.colorBorderAccent : Theme.colorBorderDefault
                    TextEdit {
                        id: notesInput
                        objectName: "task-detail-notes"
                        activeFocusOnTab: true
                        anchors.fill: parent
                        anchors.margins: Theme.space3
                        wrapMode: TextEdit.Wrap
                        text: view.task.notes || ""
                        color: Theme.colorTextPrimary
                        selectionColor: Theme.colorAccentDefault
                        selectedTextColor: Theme.colorTextOnAccent
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeMd
                        Accessible.role: Accessible.EditableText
                        Accessible.name: view.texts.t("tasks.detail.notes")
                        Text {
                            visible: notesInput.text.length === 0
                            text: view.texts.t("tasks.detail.notesPlaceholder")
                            color: Theme.colorTextPlaceholder
                            font: notesInput.font
                        }
                        onTextChanged: {
                            if (activeFocus) {
                                if (length > TaskDetail.notesMaxLength)
                                    remove(TaskDetail.notesMaxLength, length)
                                TaskDetail.editNotes(text)
                            }
                        }
                        onActiveFocusChanged: if (!activeFocus) TaskDetail.commitNotes()
                        // Tab leaves the notes like any other field.
                        Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus()
                        Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus()
                    }
                }
            }

            Field {
                visible: !view.task.isSubtask
                label: view.texts.t("tasks.detail.subtasks")
                Repeater {
                    model: TaskDetail.subtasks
                    Row {
                        required property var modelData
                        spacing: Theme.space3
                        Rectangle {
                            id: box
                            width: 16
                            height: 16
                            anchors.verticalCenter: parent.verticalCenter
                            radius: 4
                            color: modelData.done ? Theme.colorAccentDefault : "transparent"
                            border.width: 1
                            border.color: activeFocus ? Theme.colorBorderAccent : Theme.colorBorderDefault
                            activeFocusOnTab: true
                            Accessible.role: Accessible.CheckBox
                            Accessible.name: modelData.label
                            Accessible.checked: modelData.done
                            Accessible.onPressAction: TaskDetail.toggleSubtask(modelData.id)
                            Keys.onSpacePressed: TaskDetail.toggleSubtask(modelData.id)
                            Image {
                                anchors.centerIn: parent
                                visible: modelData.done
                                width: 12
                                height: 12
                                sourceSize: Qt.size(24, 24)
                                source: "qrc:/kelu/ui/icons/check-on-accent.svg"
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: TaskDetail.toggleSubtask(modelData.id)
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.title
                            color: modelData.done ? Theme.colorTextMuted : Theme.colorTextPrimary
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeMd
                            font.strikeout: modelData.done
                        }
                    }
                }
                Rectangle {
                    width: parent.width
                    height: Theme.sizeControlHeightMd
                    radius: Theme.radiusSm
                    color: Theme.colorSurfaceSunken
                    border.width: 1
                    border.color: subtaskInput.activeFocus ? Theme.colorBorderAccent : Theme.colorBorderDefault
                    TextInput {
                        id: subtaskInput
                        objectName: "task-detail-subtask"
                        activeFocusOnTab: true
                        anchors.fill: parent
                        anchors.leftMargin: Theme.space4
                        anchors.rightMargin: Theme.space4
                        verticalAlignment: TextInput.AlignVCenter
                        maximumLength: TaskDetail.titleMaxLength
                        clip: true
                        color: Theme.colorTextPrimary
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeMd
                        Accessible.role: Accessible.EditableText
                        Accessible.name: view.texts.t("tasks.detail.subtaskAdd")
                        Text {
                            anchors.fill: parent
                            verticalAlignment: Text.AlignVCenter
                            visible: subtaskInput.text.length === 0
                            text: view.texts.t("tasks.detail.subtaskPlaceholder")
                            color: Theme.colorTextPlaceholder
                            font: subtaskInput.font
                        }
                        onAccepted: if (TaskDetail.addSubtask(text)) text = ""
                    }
                }
            }

            TaskTimeSection { width: fields.width }

            Field {
                label: view.texts.t("tasks.detail.history")
                Text {
                    visible: TaskDetail.historyState === "error" || TaskDetail.historyState === "empty"
                    text: TaskDetail.historyState === "error" ? view.texts.t("tasks.detail.historyError")
                                                              : view.texts.t("tasks.detail.historyEmpty")
                    color: Theme.colorTextMuted
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeSm
                }
                Repeater {
                    model: TaskDetail.historyState === "ready" ? TaskDetail.history : []
                    Item {
                        required property var modelData
                        width: parent.width
                        height: entryText.implicitHeight + Theme.space1
                        Accessible.role: Accessible.ListItem
                        Accessible.name: modelData.text + ", " + modelData.time
                        Text {
                            id: entryText
                            anchors.left: parent.left
                            anchors.right: entryTime.left
                            anchors.rightMargin: Theme.space3
                            elide: Text.ElideRight
                            text: modelData.text
                            color: modelData.undone ? Theme.colorTextMuted : Theme.colorTextSecondary
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeSm
                            font.italic: modelData.undone
                        }
                        Text {
                            id: entryTime
                            anchors.right: parent.right
                            text: modelData.time
                            color: Theme.colorTextSubtle
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeXs
                        }
                    }
                }
            }
        }
    }

    // A labelled field: its label, then what it holds, one below the other.
    component Field: Column {
        property string label
        width: fields.width
        spacing: Theme.space2
        SectionLabel { text: parent.label }
    }
}

import QtQuick
import QtQuick.Controls.Basic
import Kelu.I18n
import Kelu.Tasks
import Kelu.Theme

// The matrix: the hint, then the four quadrants two by two. A row can be ticked, opened, dragged
// to another quadrant or moved there from its menu; Tasks decides what each move changes.
Item {
    id: view
    objectName: "tasks-matrix"
    readonly property var texts: I18n.panel
    // The row being dragged, for the quadrants' highlight.
    property string dragTaskId: ""
    signal openTask(string taskId)

    Text {
        id: hint
        objectName: "matrix-hint"
        width: parent.width
        wrapMode: Text.WordWrap
        text: view.texts.t("tasks.matrix.hint")
        color: Theme.colorTextMuted
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeSm
    }

    Grid {
        id: grid
        anchors.top: hint.bottom
        anchors.topMargin: Theme.space4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        columns: 2
        spacing: Theme.space4
        readonly property real cellWidth: (width - spacing) / 2
        readonly property real cellHeight: (height - spacing) / 2

        Repeater {
            model: Tasks.matrix
            delegate: Rectangle {
                id: quadrant
                required property var modelData
                required property int index
                readonly property string key: modelData.key
                readonly property bool dropOk: view.dragTaskId.length > 0
                                               && Tasks.canMatrixMove(view.dragTaskId, key)
                objectName: "matrix-" + key
                width: grid.cellWidth
                height: grid.cellHeight
                radius: Theme.radiusMd
                color: dropOk && drop.containsDrag ? Theme.colorSurfaceAccentTint : Theme.colorSurfaceSunken
                border.width: dropOk ? 1 : 0
                border.color: Theme.colorBorderAccent
                Accessible.role: Accessible.Grouping
                Accessible.name: modelData.label

                Column {
                    id: head
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: Theme.space4
                    spacing: 2
                    Row {
                        spacing: Theme.space2
                        Text {
                            text: quadrant.modelData.title
                            color: Theme.colorTextPrimary
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeMd
                            font.weight: Theme.fontWeightSemibold
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            anchors.baseline: parent.children[0].baseline
                            text: quadrant.modelData.count
                            color: Theme.colorTextSubtle
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeSm
                        }
                    }
                    Text {
                        text: quadrant.modelData.description
                        color: Theme.colorTextMuted
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeXs
                    }
                }

                Text {
                    visible: quadrant.modelData.rows.length === 0
                    anchors.top: head.bottom
                    anchors.left: head.left
                    anchors.topMargin: Theme.space4
                    text: view.texts.t("tasks.matrix.empty")
                    color: Theme.colorTextSubtle
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeSm
                }

                ListView {
                    id: rows
                    anchors.top: head.bottom
                    anchors.topMargin: Theme.space3
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: Theme.space2
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: quadrant.modelData.rows
                    delegate: MatrixRow {}
                }

                DropArea {
                    id: drop
                    anchors.fill: parent
                    keys: ["kelu-matrix"]
                    onDropped: dropEvent => {
                        if (quadrant.dropOk)
                            Tasks.matrixMove(dropEvent.source.dragTaskId, quadrant.key)
                    }
                }
            }
        }
    }

    // One task in a quadrant: checkbox, title (opens the detail), meta line, move menu.
    component MatrixRow: HeldRowFade {
        id: row
        required property var modelData
        readonly property string taskId: modelData.id
        leaving: modelData.leaving
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 48
        objectName: "matrix-row"
        Accessible.role: Accessible.ListItem
        Accessible.name: modelData.title

        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusSm
            color: rowMouse.containsMouse || dragHandler.active ? Theme.colorSurfaceDefault : "transparent"
        }
        MouseArea {
            id: rowMouse
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
        }
        Item {
            id: dragProxy
            width: row.width
            height: row.height
            z: 10
            property string dragTaskId: row.taskId
            Drag.active: dragHandler.active
            Drag.keys: ["kelu-matrix"]
            Drag.hotSpot.x: 24
            Drag.hotSpot.y: height / 2
            Rectangle {
                anchors.fill: parent
                visible: dragHandler.active
                radius: Theme.radiusSm
                color: Theme.colorSurfaceRaised
                border.width: 1
                border.color: Theme.colorBorderAccent
                opacity: 0.92
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.space3 + Theme.sizeCheckbox + Theme.space4
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.title
                    color: Theme.colorTextPrimary
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeMd
                }
            }
        }
        DragHandler {
            id: dragHandler
            enabled: row.modelData.movable
            target: dragProxy
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            onActiveChanged: {
                if (active) {
                    view.dragTaskId = row.taskId
                    return
                }
                dragProxy.Drag.drop()
                dragProxy.x = 0
                dragProxy.y = 0
                view.dragTaskId = ""
            }
        }

        Rectangle {
            id: checkbox
            objectName: "matrix-checkbox"
            anchors.left: parent.left
            anchors.leftMargin: Theme.space3
            anchors.top: parent.top
            anchors.topMargin: 8
            width: Theme.sizeCheckbox
            height: Theme.sizeCheckbox
            radius: Theme.radiusXs
            readonly property bool ticked: row.modelData.done || row.leaving
            color: ticked ? Theme.colorAccentDefault : "transparent"
            border.width: ticked ? 0 : 1.5
            border.color: activeFocus ? Theme.colorAccentSoft : Theme.colorBorderDefault
            activeFocusOnTab: true
            Accessible.role: Accessible.CheckBox
            Accessible.name: view.texts.t("tasks.complete", { title: row.modelData.title })
            Accessible.checkable: true
            Accessible.checked: ticked
            Accessible.onToggleAction: toggle()
            Accessible.onPressAction: toggle()
            function toggle() { Tasks.toggleDone(row.taskId) }
            Image {
                anchors.centerIn: parent
                visible: checkbox.ticked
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
                    checkbox.forceActiveFocus()
                    checkbox.toggle()
                }
            }
            Keys.onSpacePressed: toggle()
        }

        Text {
            id: titleText
            anchors.left: checkbox.right
            anchors.leftMargin: Theme.space4
            anchors.right: menuButton.left
            anchors.rightMargin: Theme.space2
            anchors.top: parent.top
            anchors.topMargin: 6
            text: row.modelData.title
            elide: Text.ElideRight
            color: row.modelData.done ? Theme.colorTextMuted : Theme.colorTextPrimary
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeMd
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: row.modelData.title
            Accessible.onPressAction: view.openTask(row.taskId)
            Keys.onReturnPressed: view.openTask(row.taskId)
            Keys.onEnterPressed: view.openTask(row.taskId)
            Rectangle {
                anchors.fill: parent
                anchors.margins: -2
                visible: titleText.activeFocus
                color: "transparent"
                radius: Theme.radiusXs
                border.width: 1
                border.color: Theme.colorBorderAccent
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: view.openTask(row.taskId)
            }
        }
        Text {
            objectName: "matrix-meta"
            anchors.left: titleText.left
            anchors.right: titleText.right
            anchors.top: titleText.bottom
            anchors.topMargin: 2
            elide: Text.ElideRight
            text: row.modelData.meta
            color: row.modelData.overdue ? Theme.colorStatusDanger : Theme.colorTextSubtle
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeXs
        }

        IconButton {
            id: menuButton
            anchors.right: parent.right
            anchors.rightMargin: Theme.space1
            anchors.top: parent.top
            anchors.topMargin: 4
            implicitWidth: 28
            implicitHeight: 28
            iconSize: 16
            icon: "more"
            visible: row.modelData.movable
            name: view.texts.t("tasks.matrix.moveMenu", { title: row.modelData.title })
            onActivated: moveMenu.open()

            Popup {
                id: moveMenu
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
                    SectionLabel {
                        text: view.texts.t("tasks.move.to")
                        leftPadding: Theme.space3
                    }
                    Repeater {
                        model: Tasks.matrix
                        MenuEntry {
                            required property var modelData
                            required property int index
                            text: modelData.title
                            enabled: row.modelData.targets[index]
                            onActivated: {
                                moveMenu.close()
                                Tasks.matrixMove(row.taskId, modelData.key)
                            }
                        }
                    }
                }
            }
        }
    }
}

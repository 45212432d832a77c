import QtQuick
import QtQuick.Controls.Basic
import Kelu.I18n
import Kelu.Tasks
import Kelu.Theme

// One task line: checkbox, title, meta line (project, due label, repeat mark, overdue), the
// "Neu" badge and the move menu. The row reports what the pointer does; Tasks decides.
HeldRowFade {
    id: row

    required property int index
    required property string taskId
    required property string title
    required property string projectName
    required property string projectColor
    required property bool hasProject
    required property string dueLabel
    required property bool hasDate
    required property bool repeats
    required property bool overdue
    required property bool done
    required property bool fresh
    required property bool draggable
    required property bool hasMenu
    required property bool canMoveUp
    required property bool canMoveDown
    required property var moveTargets

    property var texts: I18n.panel
    // Drag feedback from the list: "before", "after" or "".
    property string dropMarker: ""
    signal dueClicked(Item anchor)
    // The title was clicked: the task opens in the detail.
    signal openClicked()

    required leaving
    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: 52
    objectName: "task-row"
    Accessible.role: Accessible.ListItem
    Accessible.name: title


    Rectangle {
        anchors.fill: parent
        radius: Theme.radiusSm
        color: rowMouse.containsMouse || dragHandler.active ? Theme.colorSurfaceDefault : "transparent"
        border.width: dragHandler.active ? 1 : 0
        border.color: Theme.colorBorderAccent
    }
    Rectangle {
        visible: row.dropMarker.length > 0
        x: 0
        width: parent.width
        height: 2
        y: row.dropMarker === "before" ? 0 : parent.height - 2
        color: Theme.colorAccentDefault
    }
    MouseArea {
        id: rowMouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }
    // Dragging moves a copy of the row; rows and tabs under it decide what a drop does, from
    // the task's id the copy carries.
    Item {
        id: dragProxy
        width: row.width
        height: row.height
        z: 10
        property string dragTaskId: row.taskId
        Drag.active: dragHandler.active
        Drag.keys: ["kelu-task"]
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
                text: row.title
                color: Theme.colorTextPrimary
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeMd
            }
        }
    }
    DragHandler {
        id: dragHandler
        enabled: row.draggable
        target: dragProxy
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: {
            if (active)
                return
            dragProxy.Drag.drop()
            dragProxy.x = 0
            dragProxy.y = 0
        }
    }

    Rectangle {
        id: checkbox
        objectName: "task-checkbox"
        anchors.left: parent.left
        anchors.leftMargin: Theme.space3
        anchors.top: parent.top
        anchors.topMargin: 10
        width: Theme.sizeCheckbox
        height: Theme.sizeCheckbox
        radius: Theme.radiusXs
        readonly property bool ticked: row.done || row.leaving
        color: ticked ? Theme.colorAccentDefault : "transparent"
        border.width: ticked ? 0 : 1.5
        border.color: activeFocus ? Theme.colorAccentSoft : Theme.colorBorderDefault
        activeFocusOnTab: true
        Accessible.role: Accessible.CheckBox
        Accessible.name: row.texts.t("tasks.complete", { title: row.title })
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
                // A click gives the checkbox the keyboard, as a button would, so Ctrl+Z
                // reaches the view instead of the title input.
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
        anchors.right: badge.visible ? badge.left : menuButton.left
        anchors.rightMargin: Theme.space3
        anchors.top: parent.top
        anchors.topMargin: 8
        text: row.title
        elide: Text.ElideRight
        color: row.done ? Theme.colorTextMuted : Theme.colorTextPrimary
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeMd
        Accessible.role: Accessible.Button
        Accessible.name: row.title
        Accessible.onPressAction: row.openClicked()
        activeFocusOnTab: true
        Keys.onReturnPressed: row.openClicked()
        Keys.onEnterPressed: row.openClicked()

        Rectangle {
            // Where the keyboard is.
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
            onClicked: row.openClicked()
        }

        Rectangle {
            // The strike-through of a completed task, faded in while it is held.
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(parent.paintedWidth, parent.width)
            height: 1
            color: Theme.colorTextMuted
            opacity: row.done ? 1 : row.strikeOpacity
        }
    }

    Row {
        id: meta
        objectName: "task-meta"
        anchors.left: titleText.left
        anchors.right: titleText.right
        anchors.top: titleText.bottom
        anchors.topMargin: 3
        spacing: Theme.space1
        clip: true
        property color tone: row.overdue ? Theme.colorStatusDanger : Theme.colorTextSubtle

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.hasProject
            width: 6
            height: 6
            radius: 3
            color: row.projectColor.length > 0 ? row.projectColor : Theme.colorTextMuted
        }
        MetaText { text: row.projectName; color: meta.tone }
        MetaText { visible: row.hasDate; text: "·"; color: meta.tone }
        Rectangle {
            id: dueButton
            objectName: "task-due"
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: row.hasDate ? dueText.implicitWidth + 6 : 18
            implicitHeight: 16
            radius: Theme.radiusXs
            color: dueMouse.containsMouse ? Theme.colorDockItemHover : "transparent"
            border.width: activeFocus ? 1 : 0
            border.color: Theme.colorBorderAccent
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: row.hasDate ? row.dueLabel : row.texts.t("date.pickDate")
            Accessible.onPressAction: row.dueClicked(dueButton)
            MetaText {
                id: dueText
                anchors.centerIn: parent
                visible: row.hasDate
                text: row.dueLabel
                color: meta.tone
            }
            Image {
                anchors.centerIn: parent
                visible: !row.hasDate
                width: 12
                height: 12
                sourceSize: Qt.size(24, 24)
                source: "qrc:/kelu/ui/icons/calendar.svg"
            }
            MouseArea {
                id: dueMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: row.dueClicked(dueButton)
            }
            Keys.onReturnPressed: row.dueClicked(dueButton)
            Keys.onSpacePressed: row.dueClicked(dueButton)
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.repeats
            width: 12
            height: 12
            sourceSize: Qt.size(24, 24)
            source: "qrc:/kelu/ui/icons/repeat.svg"
            Accessible.role: Accessible.Graphic
            Accessible.name: row.texts.t("tasks.repeat.icon")
        }
        MetaText { visible: row.overdue; text: "· " + row.texts.t("tasks.overdue"); color: meta.tone }
    }

    Rectangle {
        id: badge
        visible: row.fresh
        anchors.right: menuButton.left
        anchors.rightMargin: Theme.space2
        anchors.top: parent.top
        anchors.topMargin: 9
        width: badgeText.implicitWidth + 10
        height: 18
        radius: Theme.radiusPill
        color: Theme.colorSurfaceAccentTint
        border.width: 1
        border.color: Theme.colorBorderAccent
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: row.texts.t("tasks.new")
            color: Theme.colorAccentSoft
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeXs
            font.weight: Theme.fontWeightMedium
        }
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
        visible: row.hasMenu
        name: row.texts.t("tasks.move.menu", { title: row.title })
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
                MenuEntry {
                    text: row.texts.t("tasks.move.up")
                    enabled: row.canMoveUp
                    onActivated: { moveMenu.close(); Tasks.moveUp(row.taskId) }
                }
                MenuEntry {
                    text: row.texts.t("tasks.move.down")
                    enabled: row.canMoveDown
                    onActivated: { moveMenu.close(); Tasks.moveDown(row.taskId) }
                }
                SectionLabel { text: row.texts.t("tasks.move.to"); topPadding: Theme.space2; leftPadding: Theme.space3 }
                Repeater {
                    model: row.moveTargets
                    MenuEntry {
                        required property var modelData
                        text: modelData.label
                        enabled: modelData.enabled
                        onActivated: { moveMenu.close(); Tasks.moveTo(row.taskId, modelData.key) }
                    }
                }
            }
        }
    }

    component MetaText: Text {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeXs
    }
}

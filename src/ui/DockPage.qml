import QtQuick
import Kelu.I18n
import Kelu.Theme
import Kelu.Ui

// The dock window: a thin tab at the screen edge, or the strip with the grip, the view
// buttons and the collapse button. What happens on input is DockModel's.
Item {
    id: page
    readonly property var texts: I18n.dock

    Connections {
        target: DockModel
        function onFrameWanted() { page.Window.window.requestUpdate() }
        function onWiggle() { gameWiggle.play() }
    }
    Connections {
        target: page.Window.window
        function onFrameSwapped() { DockModel.frameDrawn() }
    }

    // Tab mode: the whole window is one button.
    Rectangle {
        id: tab
        objectName: "dock-tab"
        property string side: DockModel.side
        visible: DockModel.tab
        anchors.fill: parent
        color: tabMouse.containsMouse ? Theme.colorDockItemHover : Theme.colorDockBg
        border.color: Theme.colorDockBorder
        border.width: 1
        radius: width / 2
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: page.texts.t("dock.expand")
        Accessible.onPressAction: DockModel.activateTab()
        Keys.onReturnPressed: DockModel.activateTab()
        Keys.onSpacePressed: DockModel.activateTab()

        MouseArea {
            id: tabMouse
            anchors.fill: parent
            hoverEnabled: true
            onContainsMouseChanged: DockModel.tabHovered(containsMouse)
            onClicked: DockModel.activateTab()
        }
    }

    // Normal mode: the strip.
    Rectangle {
        id: strip
        objectName: "dock"
        property string side: DockModel.side
        visible: !DockModel.tab
        anchors.fill: parent
        color: Theme.colorDockBg
        border.color: Theme.colorDockBorder
        border.width: 1
        radius: Theme.radiusPanel
        Accessible.role: Accessible.ToolBar
        Accessible.name: page.texts.t("dock.label")

        HoverHandler {
            onHoveredChanged: DockModel.stripHovered(hovered)
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            IconButton {
                id: grip
                objectName: "dock-grip"
                icon: "grip"
                name: page.texts.t("dock.move")
                width: Theme.sizeDockItem
                height: 28
                iconSize: 16

                property real pressY: 0
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.SizeVerCursor
                    preventStealing: true
                    onPressed: mouse => DockModel.gripPressed(mapToGlobal(mouse.x, mouse.y).y)
                    onPositionChanged: mouse => DockModel.gripMoved(mapToGlobal(mouse.x, mouse.y).y)
                    onReleased: mouse => DockModel.gripReleased(mapToGlobal(mouse.x, mouse.y).y)
                    onCanceled: DockModel.gripReleased(mapToGlobal(mouseX, mouseY).y)
                }
                Keys.onUpPressed: event => DockModel.gripKey(true, (event.modifiers & Qt.ShiftModifier) !== 0)
                Keys.onDownPressed: event => DockModel.gripKey(false, (event.modifiers & Qt.ShiftModifier) !== 0)
            }

            Repeater {
                model: DockModel.views
                delegate: Item {
                    id: slot
                    required property string modelData
                    readonly property bool available: DockModel.isAvailable(modelData)
                    readonly property string label: page.texts.t("nav." + modelData)
                    width: Theme.sizeDockItem
                    height: Theme.sizeDockItem

                    DockWiggle {
                        id: wiggleBox
                        anchors.fill: parent
                        Component.onCompleted: if (slot.modelData === "game") gameWiggle.target = wiggleBox

                        IconButton {
                            objectName: "dock-view-" + slot.modelData
                            anchors.fill: parent
                            icon: slot.modelData
                            iconSize: 20
                            radius: Theme.radiusMd
                            enabled: slot.available
                            current: DockModel.currentView === slot.modelData
                            name: !slot.available ? page.texts.t("dock.soon", { label: slot.label })
                                  : (slot.modelData === "game" && DockModel.gameUnlocked)
                                    ? page.texts.t("dock.gameUnlocked", { label: slot.label }) : slot.label
                            onActivated: DockModel.activateView(slot.modelData)
                        }
                        Rectangle {
                            visible: slot.modelData === "game" && DockModel.gameUnlocked
                            width: 8
                            height: 8
                            radius: 4
                            color: Theme.colorGameGold
                            anchors.top: parent.top
                            anchors.right: parent.right
                            anchors.margins: 7
                        }
                    }
                }
            }

            IconButton {
                objectName: "dock-collapse"
                icon: DockModel.side === "left" ? "collapse-left" : "collapse-right"
                name: page.texts.t("dock.collapse")
                width: Theme.sizeDockItem
                height: 32
                iconSize: 16
                onActivated: DockModel.collapse()
            }
        }
    }

    // The game button's wiggle, found when its delegate is made.
    QtObject {
        id: gameWiggle
        property var target: null
        function play() { if (target) target.play() }
    }
}

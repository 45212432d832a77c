import QtQuick
import QtQuick.Controls.Basic
import Kelu.I18n
import Kelu.Projects
import Kelu.Tasks
import Kelu.Theme

// The project overview in the wide panel: key figures and the portfolio table with its
// four-month timeline, or the board of one project. ProjectOverview decides; this lays it out.
FocusScope {
    id: view
    objectName: "project-overview"
    readonly property var texts: I18n.panel
    readonly property string boardTab: "board"
    // A card being dragged, and the column it left.
    property string dragTaskId: ""
    property string dragFrom: ""
    signal narrowRequested()

    function t(key, values) { return view.texts.t("projects.overview." + key, values) }
    function start() {
        if (ProjectOverview.tab === view.boardTab)
            boardTab.forceActiveFocus()
        else
            portfolioTab.forceActiveFocus()
    }

    Binding {
        target: ProjectOverview
        property: "language"
        value: view.texts.language
    }

    // Heading with "Projekt" and "Schmal".
    Item {
        id: head
        width: parent.width
        height: Theme.sizeControlHeightMd
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: view.t("title")
            color: Theme.colorTextPrimary
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeBase
            font.weight: Theme.fontWeightSemibold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.space2
            ChoiceButton {
                objectName: "overview-narrow"
                anchors.verticalCenter: parent.verticalCenter
                text: view.t("narrow")
                name: view.t("narrowLabel")
                onActivated: view.narrowRequested()
            }
            ChoiceButton {
                objectName: "overview-add"
                primary: true
                text: "+ " + view.texts.t("projects.add")
                name: view.texts.t("projects.addLabel")
                onActivated: Projects.openCreate("")
            }
        }
    }

    Row {
        id: tabs
        anchors.top: head.bottom
        anchors.topMargin: Theme.space4
        spacing: Theme.space1
        Accessible.role: Accessible.PageTabList
        Accessible.name: view.t("tabs")
        ChoiceButton {
            id: portfolioTab
            objectName: "overview-tab-portfolio"
            radio: true
            checked: ProjectOverview.tab === "portfolio"
            text: view.t("portfolio")
            onActivated: ProjectOverview.tab = "portfolio"
            KeyNavigation.right: boardTab
        }
        ChoiceButton {
            id: boardTab
            objectName: "overview-tab-board"
            radio: true
            checked: ProjectOverview.tab === "board"
            text: view.t("board")
            onActivated: ProjectOverview.tab = "board"
            KeyNavigation.left: portfolioTab
        }
    }

    // --- Portfolio ---------------------------------------------------------------------------
    Item {
        id: portfolio
        objectName: "overview-portfolio"
        anchors.top: tabs.bottom
        anchors.topMargin: Theme.space4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: ProjectOverview.tab === "portfolio"

        readonly property real projectWidth: width * 0.3
        readonly property real statusWidth: 112
        readonly property real progressWidth: 112
        readonly property real openWidth: 56
        readonly property real timelineWidth: width - projectWidth - statusWidth - progressWidth - openWidth
                                              - 4 * Theme.space3

        Row {
            id: figures
            width: parent.width
            spacing: Theme.space3
            Repeater {
                model: ProjectOverview.figures
                Rectangle {
                    required property var modelData
                    width: (figures.width - 3 * figures.spacing) / 4
                    height: 64
                    radius: Theme.radiusMd
                    color: Theme.colorSurfaceDefault
                    border.width: 1
                    border.color: modelData.tone === "danger" ? Theme.colorStatusDanger
                                : modelData.tone === "warning" ? Theme.colorStatusWarning : Theme.colorBorderSubtle
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label + ": " + modelData.value
                    Column {
                        anchors.left: parent.left
                        anchors.top: parent.top
                        anchors.margins: Theme.space3
                        spacing: 2
                        Text {
                            text: modelData.label
                            color: Theme.colorTextMuted
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeXs
                        }
                        Text {
                            text: modelData.value
                            color: modelData.tone === "danger" ? Theme.colorStatusDanger
                                 : modelData.tone === "warning" ? Theme.colorStatusWarning : Theme.colorTextPrimary
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeXl
                            font.weight: Theme.fontWeightSemibold
                        }
                    }
                }
            }
        }

        Text {
            objectName: "overview-empty"
            anchors.top: figures.bottom
            anchors.topMargin: Theme.space6
            visible: ProjectOverview.empty
            text: view.t("empty")
            color: Theme.colorTextMuted
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeMd
        }

        // Column heads; the timeline's are the months.
        Item {
            id: tableHead
            anchors.top: figures.bottom
            anchors.topMargin: Theme.space5
            width: parent.width
            height: 24
            visible: !ProjectOverview.empty
            Row {
                spacing: Theme.space3
                HeadCell { width: portfolio.projectWidth; text: view.t("table.project") }
                HeadCell { width: portfolio.statusWidth; text: view.t("table.status") }
                HeadCell { width: portfolio.progressWidth; text: view.t("table.progress") }
                HeadCell { width: portfolio.openWidth; text: view.t("table.open") }
                Item {
                    width: portfolio.timelineWidth
                    height: 24
                    Accessible.role: Accessible.ColumnHeader
                    Accessible.name: view.t("table.timeline")
                    Repeater {
                        model: ProjectOverview.months
                        HeadCell {
                            required property var modelData
                            x: modelData.start * portfolio.timelineWidth + Theme.space1
                            text: modelData.label
                        }
                    }
                }
            }
        }

        ListView {
            id: rows
            objectName: "overview-rows"
            anchors.top: tableHead.bottom
            anchors.topMargin: Theme.space2
            anchors.bottom: parent.bottom
            width: parent.width
            visible: !ProjectOverview.empty
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            model: ProjectOverview.rows
            Accessible.role: Accessible.Table
            Accessible.name: view.t("title")
            Keys.onReturnPressed: if (currentItem) ProjectOverview.openOnBoard(currentItem.projectId)
            Keys.onEnterPressed: if (currentItem) ProjectOverview.openOnBoard(currentItem.projectId)
            Keys.onSpacePressed: if (currentItem) ProjectOverview.openOnBoard(currentItem.projectId)
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                readonly property string projectId: modelData.id
                width: rows.width
                height: 52
                radius: Theme.radiusSm
                color: rowMouse.containsMouse ? Theme.colorSurfaceDefault : "transparent"
                border.width: rows.activeFocus && ListView.isCurrentItem ? 1 : 0
                border.color: Theme.colorBorderAccent
                objectName: "overview-row"
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.onPressAction: ProjectOverview.openOnBoard(row.projectId)
                MouseArea {
                    id: rowMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        rows.currentIndex = row.index
                        ProjectOverview.openOnBoard(row.projectId)
                    }
                }
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Theme.space3
                    Item {
                        width: portfolio.projectWidth
                        height: 40
                        Rectangle {
                            id: rowDot
                            x: Theme.space2
                            y: 6
                            width: 8
                            height: 8
                            radius: 4
                            color: row.modelData.color
                        }
                        Column {
                            anchors.left: rowDot.right
                            anchors.leftMargin: Theme.space2
                            anchors.right: parent.right
                            spacing: 2
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                text: row.modelData.name
                                color: Theme.colorTextPrimary
                                font.family: Theme.fontFamilySans
                                font.pixelSize: Theme.fontSizeMd
                                font.weight: Theme.fontWeightMedium
                            }
                            Text {
                                width: parent.width
                                elide: Text.ElideRight
                                text: row.modelData.subline
                                color: Theme.colorTextMuted
                                font.family: Theme.fontFamilySans
                                font.pixelSize: Theme.fontSizeXs
                            }
                        }
                    }
                    Item {
                        width: portfolio.statusWidth
                        height: 40
                        StatusBadge {
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.statusText
                            tone: row.modelData.statusTone
                        }
                    }
                    Row {
                        width: portfolio.progressWidth
                        height: 40
                        spacing: Theme.space2
                        ProgressBar {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - percent.width - parent.spacing
                            value: row.modelData.progress
                            fill: row.modelData.color
                            name: view.t("table.progress")
                            valueText: row.modelData.percentText
                        }
                        Text {
                            id: percent
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.percentText
                            color: Theme.colorTextSecondary
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeXs
                        }
                    }
                    Text {
                        width: portfolio.openWidth
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.open
                        color: Theme.colorTextSecondary
                        font.family: Theme.fontFamilySans
                        font.pixelSize: Theme.fontSizeSm
                    }
                    // The timeline: month lines, today, the target date.
                    Item {
                        width: portfolio.timelineWidth
                        height: 40
                        Accessible.role: Accessible.Cell
                        Accessible.name: row.modelData.targetLabel
                        Repeater {
                            model: ProjectOverview.months
                            Rectangle {
                                required property var modelData
                                x: modelData.start * portfolio.timelineWidth
                                width: 1
                                height: parent.height
                                color: Theme.colorBorderSubtle
                            }
                        }
                        Rectangle {
                            x: ProjectOverview.todayPosition * portfolio.timelineWidth
                            width: 1
                            height: parent.height
                            color: Theme.colorAccentDefault
                            opacity: 0.7
                        }
                        Rectangle {
                            objectName: "overview-target"
                            visible: row.modelData.targetPosition >= 0
                            x: row.modelData.targetPosition * portfolio.timelineWidth - width / 2
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            rotation: 45
                            color: row.modelData.color
                            ToolTip.visible: targetMouse.containsMouse
                            ToolTip.text: row.modelData.targetLabel
                            MouseArea {
                                id: targetMouse
                                anchors.fill: parent
                                anchors.margins: -4
                                hoverEnabled: true
                                acceptedButtons: Qt.NoButton
                            }
                        }
                    }
                }
            }
        }
    }

    // --- Board -------------------------------------------------------------------------------
    Item {
        id: board
        objectName: "overview-board"
        anchors.top: tabs.bottom
        anchors.topMargin: Theme.space4
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: ProjectOverview.tab === "board"

        Text {
            visible: ProjectOverview.empty
            text: view.t("boardEmpty")
            color: Theme.colorTextMuted
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeMd
        }

        Flow {
            id: chips
            width: parent.width
            spacing: Theme.space2
            visible: !ProjectOverview.empty
            Accessible.role: Accessible.Grouping
            Accessible.name: view.t("boardProjects")
            Repeater {
                model: ProjectOverview.boardProjects
                ChoiceButton {
                    required property var modelData
                    objectName: "board-project"
                    radio: true
                    checked: modelData.chosen
                    // Room for the colour dot before the centred name.
                    text: "    " + modelData.name
                    name: modelData.name
                    onActivated: ProjectOverview.chooseBoardProject(modelData.id)
                    Rectangle {
                        x: Theme.space4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8
                        height: 8
                        radius: 4
                        color: modelData.color
                    }
                }
            }
        }

        Row {
            id: columnsRow
            anchors.top: chips.bottom
            anchors.topMargin: Theme.space4
            anchors.bottom: parent.bottom
            width: parent.width
            spacing: Theme.space3
            visible: !ProjectOverview.empty
            Repeater {
                model: ProjectOverview.columns
                Rectangle {
                    id: boardColumn
                    required property var modelData
                    required property int index
                    readonly property string status: modelData.status
                    readonly property bool dropOk: view.dragTaskId.length > 0 && view.dragFrom !== status
                    objectName: "board-" + status
                    width: (columnsRow.width - 2 * columnsRow.spacing) / 3
                    height: columnsRow.height
                    radius: Theme.radiusMd
                    color: dropOk && drop.containsDrag ? Theme.colorSurfaceAccentTint : Theme.colorSurfaceSunken
                    border.width: dropOk && drop.containsDrag ? 1 : 0
                    border.color: Theme.colorBorderAccent
                    Accessible.role: Accessible.Grouping
                    Accessible.name: modelData.name

                    Row {
                        id: columnHead
                        x: Theme.space3
                        y: Theme.space3
                        spacing: Theme.space2
                        Text {
                            text: boardColumn.modelData.name
                            color: Theme.colorTextPrimary
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeSm
                            font.weight: Theme.fontWeightSemibold
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            text: boardColumn.modelData.count
                            color: Theme.colorTextSubtle
                            font.family: Theme.fontFamilySans
                            font.pixelSize: Theme.fontSizeSm
                        }
                    }

                    Flickable {
                        anchors.top: columnHead.bottom
                        anchors.topMargin: Theme.space3
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: Theme.space2
                        contentHeight: cards.implicitHeight
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        Column {
                            id: cards
                            width: parent.width
                            spacing: Theme.space2
                            Text {
                                visible: boardColumn.modelData.cards.length === 0 && boardColumn.status !== "todo"
                                text: boardColumn.modelData.emptyText
                                color: Theme.colorTextMuted
                                font.family: Theme.fontFamilySans
                                font.pixelSize: Theme.fontSizeSm
                            }
                            Repeater {
                                model: boardColumn.modelData.cards
                                BoardCard { from: boardColumn.status }
                            }
                            // A new card, at the end of the first column.
                            ChoiceButton {
                                id: addCard
                                objectName: "board-add-card"
                                visible: boardColumn.status === "todo" && !cardForm.visible
                                text: "+ " + view.t("addCard")
                                name: ProjectOverview.addCardLabel
                                onActivated: {
                                    cardForm.visible = true
                                    cardForm.start("")
                                }
                            }
                            LineForm {
                                id: cardForm
                                objectName: "board-card-form"
                                width: parent.width
                                visible: false
                                label: ProjectOverview.addCardLabel
                                placeholder: view.t("cardPlaceholder")
                                maxLength: ProjectOverview.cardMaxLength
                                submitText: view.texts.t("projects.clients.create")
                                onSubmitted: text => { if (ProjectOverview.addCard(text)) cardForm.start("") }
                                onCancelled: { cardForm.visible = false; addCard.forceActiveFocus() }
                            }
                        }
                    }

                    DropArea {
                        id: drop
                        anchors.fill: parent
                        keys: ["kelu-board"]
                        onDropped: dropEvent => {
                            if (boardColumn.dropOk)
                                ProjectOverview.moveCard(dropEvent.source.dragTaskId, boardColumn.status)
                        }
                    }
                }
            }
        }
    }

    // One card: title, meta line, the buttons that move it one column; dragged to any column.
    component BoardCard: HeldRowFade {
        id: card
        required property var modelData
        property string from
        readonly property string taskId: modelData.id
        leaving: modelData.held
        width: parent ? parent.width : 200
        implicitHeight: cardBody.implicitHeight + 2 * Theme.space3
        objectName: "board-card"
        Accessible.role: Accessible.ListItem
        Accessible.name: modelData.title + (modelData.metaText ? ", " + modelData.metaText : "")

        // A moved card, held in its former place, is marked until it goes.
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusSm
            color: card.leaving ? Theme.colorSurfaceAccentTint : Theme.colorSurfaceDefault
            border.width: 1
            border.color: card.leaving ? Theme.colorBorderAccent : Theme.colorBorderSubtle
        }
        Item {
            id: dragProxy
            width: card.width
            height: card.height
            z: 10
            property string dragTaskId: card.taskId
            Drag.active: dragHandler.active
            Drag.keys: ["kelu-board"]
            Drag.hotSpot.x: width / 2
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
                    anchors.fill: parent
                    anchors.margins: Theme.space3
                    elide: Text.ElideRight
                    text: card.modelData.title
                    color: Theme.colorTextPrimary
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeMd
                }
            }
        }
        DragHandler {
            id: dragHandler
            target: dragProxy
            grabPermissions: PointerHandler.CanTakeOverFromAnything
            onActiveChanged: {
                if (active) {
                    view.dragTaskId = card.taskId
                    view.dragFrom = card.from
                    return
                }
                dragProxy.Drag.drop()
                dragProxy.x = 0
                dragProxy.y = 0
                view.dragTaskId = ""
                view.dragFrom = ""
            }
        }
        Column {
            id: cardBody
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: Theme.space3
            spacing: Theme.space1
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                text: card.modelData.title
                color: card.modelData.metaTone === "done" ? Theme.colorTextMuted : Theme.colorTextPrimary
                font.family: Theme.fontFamilySans
                font.pixelSize: Theme.fontSizeMd
            }
            Item {
                width: parent.width
                height: Math.max(meta.implicitHeight, moves.implicitHeight)
                Text {
                    id: meta
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.modelData.metaText
                    color: card.modelData.metaTone === "overdue" ? Theme.colorStatusDanger
                         : card.modelData.metaTone === "today" ? Theme.colorAccentDefault : Theme.colorTextSubtle
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeXs
                }
                Row {
                    id: moves
                    anchors.right: parent.right
                    spacing: Theme.space1
                    Repeater {
                        model: card.modelData.moves
                        ChoiceButton {
                            required property var modelData
                            objectName: "board-move-" + modelData.status
                            text: modelData.direction === "left" ? "‹" : "›"
                            name: modelData.label
                            onActivated: ProjectOverview.moveCard(card.taskId, modelData.status)
                        }
                    }
                }
            }
        }
    }

    component HeadCell: Text {
        color: Theme.colorTextMuted
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeXs
        font.weight: Theme.fontWeightSemibold
        font.capitalization: Font.AllUppercase
        Accessible.role: Accessible.ColumnHeader
        Accessible.name: text
    }
}

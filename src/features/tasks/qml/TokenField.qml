import QtQuick
import QtQuick.Controls.Basic
import Kelu.Theme

// The title input with its date and project chips and the suggestion list of the token at
// the caret. `field` (an InlineTokenField) decides everything; this lays it out and passes
// the input's text, cursor and keys on.
Rectangle {
    id: root

    required property var field
    property string placeholder
    property string accessibleName: placeholder
    // Enter with nothing else to do: the owner submits.
    signal submitted()

    function focusInput() { input.forceActiveFocus() }
    function clearInput() { root.field.clear() }

    implicitHeight: Theme.sizeControlHeightMd
    radius: Theme.radiusSm
    color: Theme.colorSurfaceSunken
    border.width: 1
    border.color: input.activeFocus ? Theme.colorBorderAccent : Theme.colorBorderDefault

    Connections {
        target: root.field
        function onInputReplaced(text, caret) {
            input.replacing = true
            input.text = text
            input.cursorPosition = caret
            input.replacing = false
        }
        function onFocusInputRequested() { input.forceActiveFocus() }
    }

    Row {
        id: chips
        anchors.left: parent.left
        anchors.leftMargin: Theme.space3
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.space2

        Chip {
            visible: root.field.hasDateChip
            icon: "calendar"
            text: root.field.dateChipLabel
            removeName: root.field.removeDateLabel
            onRemove: root.field.removeDateChip()
        }
        Chip {
            visible: root.field.hasProjectChip
            dotColor: root.field.projectColor
            text: root.field.projectName
            removeName: root.field.removeProjectLabel
            onRemove: root.field.removeProjectChip()
        }
    }

    TextInput {
        id: input
        objectName: "token-input"
        property bool replacing: false

        anchors.left: chips.right
        anchors.leftMargin: chips.width > 0 ? Theme.space2 : Theme.space2
        anchors.right: parent.right
        anchors.rightMargin: Theme.space4
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        maximumLength: root.field.maxLength
        color: Theme.colorTextPrimary
        selectionColor: Theme.colorAccentDefault
        selectedTextColor: Theme.colorTextOnAccent
        font.family: Theme.fontFamilySans
        font.pixelSize: Theme.fontSizeMd
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: root.accessibleName

        Text {
            anchors.fill: parent
            visible: input.text.length === 0 && !input.inputMethodComposing
            text: root.placeholder
            color: Theme.colorTextPlaceholder
            font: input.font
            elide: Text.ElideRight
        }

        onTextEdited: if (!replacing) root.field.edit(text, cursorPosition)
        onCursorPositionChanged: if (!replacing) root.field.edit(text, cursorPosition)

        // An Escape the list takes must not close the panel.
        Keys.onShortcutOverride: event => {
            if (event.key === Qt.Key_Escape && root.field.suggestionsOpen)
                event.accepted = true
        }
        Keys.onPressed: event => {
            if (root.field.key(event.key, event.modifiers, input.selectedText.length > 0)) {
                event.accepted = true
                return
            }
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                root.submitted()
                event.accepted = true
            }
        }
    }

    Popup {
        id: list
        y: root.height + Theme.space1
        width: root.width
        padding: Theme.space1
        visible: root.field.suggestionsOpen && input.activeFocus
        closePolicy: Popup.NoAutoClose
        focus: false
        background: Rectangle {
            color: Theme.colorSurfaceRaised
            radius: Theme.radiusSm
            border.width: 1
            border.color: Theme.colorBorderDefault
        }

        contentItem: ListView {
            implicitHeight: contentHeight
            interactive: false
            model: root.field.suggestions
            Accessible.role: Accessible.List
            Accessible.name: root.field.listLabel

            delegate: Rectangle {
                id: entry
                required property int index
                required property string label
                required property string secondary
                required property bool selectable
                required property string kind
                required property string dotColor
                required property bool active

                width: ListView.view.width
                height: Theme.sizeControlHeightMd
                radius: Theme.radiusXs
                color: active ? Theme.colorDockItemActive : "transparent"
                opacity: selectable ? 1 : 0.6
                Accessible.role: Accessible.ListItem
                Accessible.name: label
                Accessible.selected: active

                Rectangle {
                    id: dot
                    visible: entry.kind === "project"
                    anchors.left: parent.left
                    anchors.leftMargin: Theme.space3
                    anchors.verticalCenter: parent.verticalCenter
                    width: 8
                    height: 8
                    radius: 4
                    color: entry.dotColor.length > 0 ? entry.dotColor : Theme.colorTextMuted
                }
                Text {
                    anchors.left: dot.visible ? dot.right : parent.left
                    anchors.leftMargin: Theme.space3
                    anchors.right: second.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.label
                    elide: Text.ElideRight
                    color: entry.selectable ? Theme.colorTextPrimary : Theme.colorTextMuted
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeSm
                }
                Text {
                    id: second
                    anchors.right: parent.right
                    anchors.rightMargin: Theme.space3
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.secondary
                    color: Theme.colorTextMuted
                    font.family: Theme.fontFamilySans
                    font.pixelSize: Theme.fontSizeXs
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    onEntered: root.field.hoverEntry(entry.index)
                    onClicked: root.field.pickEntry(entry.index)
                }
            }
        }
    }
}

import QtQuick
import Kelu.I18n
import Kelu.Tasks
import Kelu.Theme

// The name form of a custom list (new or renamed): a one-line input as long as a list name
// may be, with its submit and cancel buttons. Escape cancels; the submit button waits for a
// name the list would take (Tasks.isListName).
Row {
    id: form

    property string submitText
    readonly property var texts: I18n.panel
    signal submitted(string name)
    signal cancelled()

    function focusName() { input.forceActiveFocus() }
    // Prefilled and selected, for renaming.
    function start(name) {
        input.text = name
        input.forceActiveFocus()
        input.selectAll()
    }

    spacing: Theme.space2
    onVisibleChanged: if (!visible) input.text = ""

    Rectangle {
        width: form.width - submit.width - cancel.width - 2 * form.spacing
        height: Theme.sizeControlHeightMd
        radius: Theme.radiusSm
        color: Theme.colorSurfaceSunken
        border.width: 1
        border.color: input.activeFocus ? Theme.colorBorderAccent : Theme.colorBorderDefault

        TextInput {
            id: input
            activeFocusOnTab: true
            anchors.fill: parent
            anchors.leftMargin: Theme.space4
            anchors.rightMargin: Theme.space4
            verticalAlignment: TextInput.AlignVCenter
            maximumLength: Tasks.listNameMaxLength
            clip: true
            color: Theme.colorTextPrimary
            selectionColor: Theme.colorAccentDefault
            selectedTextColor: Theme.colorTextOnAccent
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeMd
            Accessible.role: Accessible.EditableText
            Accessible.name: form.texts.t("tasks.customList.name")

            Text {
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                visible: input.text.length === 0
                text: form.texts.t("tasks.customList.namePlaceholder")
                color: Theme.colorTextPlaceholder
                font: input.font
            }
            Keys.onShortcutOverride: event => { if (event.key === Qt.Key_Escape) event.accepted = true }
            Keys.onEscapePressed: form.cancelled()
            onAccepted: if (Tasks.isListName(input.text)) form.submitted(input.text)
        }
    }
    ChoiceButton {
        id: submit
        height: Theme.sizeControlHeightMd
        primary: true
        enabled: Tasks.isListName(input.text)
        text: form.submitText
        onActivated: form.submitted(input.text)
    }
    ChoiceButton {
        id: cancel
        height: Theme.sizeControlHeightMd
        text: form.texts.t("tasks.customList.cancel")
        onActivated: form.cancelled()
    }
}

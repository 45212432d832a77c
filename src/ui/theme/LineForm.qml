import QtQuick
import Kelu.Theme

// A one-line form: the input (labelled, with its placeholder and length limit), the submit
// button and, when `cancelText` is set, a cancel button. Enter submits a text `accepts`
// allows; Escape cancels (or clears the input when there is no cancel button).
Row {
    id: form

    property string label
    property string placeholder
    property int maxLength: 500
    property string submitText
    property string cancelText
    property alias text: input.text
    // Whether the text may be submitted; by default any text that is not blank.
    property var accepts: value => value.trim().length > 0
    signal submitted(string text)
    signal cancelled()

    function focusInput() { input.forceActiveFocus() }
    function start(value) {
        input.text = value
        input.forceActiveFocus()
        input.selectAll()
    }
    function submit() {
        if (form.enabled && form.accepts(input.text))
            form.submitted(input.text)
    }

    spacing: Theme.space2
    Accessible.role: Accessible.Form
    Accessible.name: label

    Rectangle {
        width: form.width - submit.width - (cancel.visible ? cancel.width + form.spacing : 0) - form.spacing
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
            maximumLength: form.maxLength
            clip: true
            color: Theme.colorTextPrimary
            selectionColor: Theme.colorAccentDefault
            selectedTextColor: Theme.colorTextOnAccent
            font.family: Theme.fontFamilySans
            font.pixelSize: Theme.fontSizeMd
            Accessible.role: Accessible.EditableText
            Accessible.name: form.label

            Text {
                anchors.fill: parent
                verticalAlignment: Text.AlignVCenter
                visible: input.text.length === 0
                text: form.placeholder
                elide: Text.ElideRight
                color: Theme.colorTextPlaceholder
                font: input.font
            }
            Keys.onShortcutOverride: event => { if (event.key === Qt.Key_Escape) event.accepted = true }
            Keys.onEscapePressed: {
                if (cancel.visible)
                    form.cancelled()
                else
                    input.text = ""
            }
            onAccepted: form.submit()
        }
    }
    ChoiceButton {
        id: submit
        height: Theme.sizeControlHeightMd
        primary: true
        enabled: form.accepts(input.text)
        text: form.submitText
        onActivated: form.submit()
    }
    ChoiceButton {
        id: cancel
        visible: form.cancelText.length > 0
        height: Theme.sizeControlHeightMd
        text: form.cancelText
        onActivated: form.cancelled()
    }
}
